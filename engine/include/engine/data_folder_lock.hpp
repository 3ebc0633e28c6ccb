#pragma once
// One game owns a data folder: two on the same folder would each write their own progress over the
// other's. The owner holds a lock on "hushvale.lock" in the folder, which names its process id; the
// kernel drops the lock when the process ends, however it ends, so a killed game's lock is taken over
// by the next start without anyone having to clean up.
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

// Thrown when another live process holds the folder.
class DataFolderInUse : public std::runtime_error {
public:
    DataFolderInUse(std::string folder, long holder);
    const std::string& Folder() const { return folder_; }
    long Holder() const { return holder_; }  // its process id; 0 when it could not be read

private:
    std::string folder_;
    long holder_;
};

class DataFolderLock {
public:
    static constexpr const char* kFileName = "hushvale.lock";

    // Takes the folder (which must exist). Throws DataFolderInUse when another process holds it. When the
    // lock file cannot be made at all (a read-only folder) returns null: nothing can be written there
    // anyway, so there is nothing two games could lose.
    static std::unique_ptr<DataFolderLock> Acquire(const std::string& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace engine

#include "engine/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace engine {

DataFolderInUse::DataFolderInUse(std::string folder, long holder)
    : std::runtime_error("another Hushvale is running with this data folder (" +
                         (holder > 0 ? "pid " + std::to_string(holder) : std::string("pid unknown")) + ")"),
      folder_(std::move(folder)),
      holder_(holder) {}

namespace {

long ReadHolder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 ? pid : 0;
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const std::string& folder) {
    const std::string path = (std::filesystem::path(folder) / kFileName).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // The holder writes its id right after it takes the lock; a start racing it may read nothing yet.
        long holder = ReadHolder(fd);
        for (int i = 0; i < 50 && holder == 0; ++i) {
            ::usleep(2000);
            holder = ReadHolder(fd);
        }
        ::close(fd);
        throw DataFolderInUse(folder, holder);
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // A full disk may refuse the id; the lock holds all the same.
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
    // The file stays: removing it would let a third start lock a new file while a second still holds
    // the old one.
    (void)!::ftruncate(fd_, 0);
    ::close(fd_);
}

}  // namespace engine

#pragma once
// The files a preference store is made of (the store, its WAL and index, copies made for salvage, files
// moved aside) as the store's code sees them: on disk, or in this process's memory for runs that must not
// touch the disk (fuzzing). The memory side comes with an SQLite file system of its own, so SQLite reads and
// writes the very same bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace engine::detail {

class StoreFiles {
public:
    virtual ~StoreFiles() = default;
    // The SQLite file system to open stores with; null: SQLite's own.
    virtual const char* Vfs() const = 0;
    // Whether what is written can be lost by a crash of the machine, so how often SQLite syncs matters.
    virtual bool Durable() const { return true; }
    virtual bool Exists(const std::string& path) = 0;
    virtual bool IsRegularFile(const std::string& path) = 0;
    // A regular file's size; nothing when there is none.
    virtual std::optional<std::uintmax_t> Size(const std::string& path) = 0;
    // At most `max` bytes from the start; empty when it cannot be read.
    virtual std::string Read(const std::string& path, std::uintmax_t max) = 0;
    // Creates or replaces the file (or adds to its end); false when it cannot be written whole.
    virtual bool Write(const std::string& path, const std::string& bytes, bool append) = 0;
    virtual void Rename(const std::string& from, const std::string& to, std::error_code& ec) = 0;
    // True when the file is gone (or never was).
    virtual bool Remove(const std::string& path) = 0;
    virtual void CreateFolders(const std::string& folder, std::error_code& ec) = 0;
    // Whether the folder's file system is mounted read-only.
    virtual bool ReadOnlyFileSystem(const std::string& folder) = 0;
};

StoreFiles& DiskFiles();
// The memory file system; its SQLite side is registered on first use.
StoreFiles& MemoryFiles();

}  // namespace engine::detail

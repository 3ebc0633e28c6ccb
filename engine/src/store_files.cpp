/*
 * Gives stores their file access through one interface with two implementations: the real disk,
 * and a process-wide map from path to bytes. The memory one also registers an SQLite VFS whose
 * callbacks work on the same map, so a database connection and a plain Read or Write see the same
 * files. An open SQLite handle shares ownership of its bytes and outlives the removal of the name.
 * MemoryFiles must be called before a connection asks for the VFS by name, because its first call
 * does the registering.
 */
#include "store_files.hpp"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/preferences.hpp"

namespace engine::detail {
namespace {

namespace fs = std::filesystem;

class Disk final : public StoreFiles {
public:
    // A null name makes SQLite use its default VFS.
    const char* Vfs() const override { return nullptr; }
    bool Exists(const std::string& path) override {
        std::error_code ec;
        return fs::exists(path, ec);
    }
    bool IsRegularFile(const std::string& path) override {
        std::error_code ec;
        return fs::is_regular_file(path, ec);
    }
    std::optional<std::uintmax_t> Size(const std::string& path) override {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec) return std::nullopt;
        return size;
    }
    // Reads in chunks of at most 64 KiB and trims the last to the limit: with max 100000 it asks
    // for 65536, then 34464 bytes. A file that cannot be opened gives an empty string.
    std::string Read(const std::string& path, std::uintmax_t max) override {
        std::ifstream in(path, std::ios::binary);
        std::string bytes;
        std::array<char, 1 << 16> buf{};
        while (in && bytes.size() < max) {
            in.read(buf.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(max - bytes.size(), buf.size())));
            bytes.append(buf.data(), static_cast<std::size_t>(in.gcount()));
        }
        return bytes;
    }
    bool Write(const std::string& path, const std::string& bytes, bool append) override {
        std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the check, so an error in writing the last buffered bytes shows in
        // good(). A failed open shows there too.
        out.flush();
        return out.good();
    }
    void Rename(const std::string& from, const std::string& to, std::error_code& ec) override {
        fs::rename(from, to, ec);
    }
    // Removing a path that does not exist counts as success; only an error gives false.
    bool Remove(const std::string& path) override {
        std::error_code ec;
        fs::remove(path, ec);
        return !ec;
    }
    void CreateFolders(const std::string& folder, std::error_code& ec) override { fs::create_directories(folder, ec); }
    // A failed statvfs, as for a missing folder, gives false.
    bool ReadOnlyFileSystem(const std::string& folder) override {
        struct statvfs info {};
        return ::statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
    }
};

// ---- memory ----

// Every file by path, and every store's shared-memory index by the store's path. One frame thread uses
// the stores; the mutex only keeps a second thread from tearing the maps.
struct Memory {
    std::mutex mutex;
    // Shared, because an open handle keeps the bytes after the name is deleted or renamed.
    std::map<std::string, std::shared_ptr<std::string>> files;
    // Each region is its own allocation, so the addresses given to SQLite stay valid while the
    // vector grows.
    std::map<std::string, std::vector<std::unique_ptr<char[]>>> index;
    int anonymous = 0;
};

Memory& Mem() {
    static Memory memory;
    return memory;
}

// Built with placement new in the szOsFile bytes SQLite reserves, so Close must call the
// destructor by hand to release data and path.
struct Handle {
    sqlite3_file base;  // first: SQLite sees only this
    std::shared_ptr<std::string> data;
    std::string path;
    bool deleteOnClose;
};

Handle& Of(sqlite3_file* file) { return *reinterpret_cast<Handle*>(file); }

int Close(sqlite3_file* file) {
    Handle& h = Of(file);
    if (h.deleteOnClose) {
        std::lock_guard lock(Mem().mutex);
        Mem().files.erase(h.path);
    }
    h.~Handle();
    return SQLITE_OK;
}

// SQLite requires a short read to zero the rest of the buffer: with 100 bytes stored, 16 wanted at
// offset 96 copies 4, zeroes 12 and returns SQLITE_IOERR_SHORT_READ.
int ReadAt(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    const std::string& data = *Of(file).data;
    const auto at = static_cast<std::size_t>(offset);
    const auto wanted = static_cast<std::size_t>(amount);
    const std::size_t got = at >= data.size() ? 0 : std::min(wanted, data.size() - at);
    if (got > 0) std::memcpy(out, data.data() + at, got);
    if (got == wanted) return SQLITE_OK;
    std::memset(static_cast<char*>(out) + got, 0, wanted - got);
    return SQLITE_IOERR_SHORT_READ;
}

int WriteAt(sqlite3_file* file, const void* in, int amount, sqlite3_int64 offset) {
    std::string& data = *Of(file).data;
    const auto at = static_cast<std::size_t>(offset);
    // Writing past the end fills the gap with zeros: 10 bytes at offset 200 in a file of 100 make
    // it 210 long.
    if (data.size() < at + static_cast<std::size_t>(amount)) data.resize(at + static_cast<std::size_t>(amount));
    std::memcpy(data.data() + at, in, static_cast<std::size_t>(amount));
    return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    Of(file).data->resize(static_cast<std::size_t>(size));
    return SQLITE_OK;
}

int Sync(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    *size = static_cast<sqlite3_int64>(Of(file).data->size());
    return SQLITE_OK;
}

// One process, one thread: every lock is granted.
int Lock(sqlite3_file*, int) { return SQLITE_OK; }
int CheckReservedLock(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
// Tells SQLite that the request is not handled here, so it falls back to its own behaviour.
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return 4096; }
int DeviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; }

// SQLite asks for its index in regions of this size (its WAL-index page).
constexpr std::size_t kRegionSize = 32768;

// Connections to the same path get the same blocks, which is how they share the index. Region 2 of
// an empty index needs 3 blocks; they are added zeroed if extend is set, otherwise the answer is
// null with SQLITE_OK, which SQLite takes as not there yet.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    if (static_cast<std::size_t>(size) != kRegionSize) return SQLITE_IOERR_SHMMAP;
    std::lock_guard lock(Mem().mutex);
    auto& regions = Mem().index[Of(file).path];
    const auto wanted = static_cast<std::size_t>(region) + 1;
    if (regions.size() < wanted) {
        if (extend == 0) {
            *out = nullptr;
            return SQLITE_OK;
        }
        while (regions.size() < wanted) {
            regions.push_back(std::make_unique<char[]>(static_cast<std::size_t>(size)));
            std::memset(regions.back().get(), 0, static_cast<std::size_t>(size));
        }
    }
    *out = regions[static_cast<std::size_t>(region)].get();
    return SQLITE_OK;
}
int ShmLock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void ShmBarrier(sqlite3_file*) {}
// A deleted index is zeroed, not freed: the next connection to the store asks for the same regions.
void ZeroIndex(std::vector<std::unique_ptr<char[]>>& regions, std::size_t size) {
    for (auto& region : regions) std::memset(region.get(), 0, size);
}

// Without the flag the index keeps its content for other connections.
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    if (deleteFlag != 0) {
        std::lock_guard lock(Mem().mutex);
        if (auto it = Mem().index.find(Of(file).path); it != Mem().index.end()) ZeroIndex(it->second, kRegionSize);
    }
    return SQLITE_OK;
}

// Version 2 adds the shared-memory methods that WAL mode needs. The last two entries belong to
// version 3 and stay null.
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     ReadAt,
                                     WriteAt,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Lock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // SQLite calls xClose only if pMethods is set, so a failed open must leave it null: no Handle
    // exists yet.
    file->pMethods = nullptr;
    Memory& m = Mem();
    std::lock_guard lock(m.mutex);
    // SQLite passes no name for temporary files; each gets its own, such as anonymous-1, and is
    // erased on close.
    std::string path = name != nullptr ? std::string(name) : "anonymous-" + std::to_string(++m.anonymous);
    auto it = m.files.find(path);
    if (it == m.files.end()) {
        if ((flags & SQLITE_OPEN_CREATE) == 0) return SQLITE_CANTOPEN;
        it = m.files.emplace(path, std::make_shared<std::string>()).first;
    }
    new (file) Handle{{&kMethods}, it->second, path, name == nullptr || (flags & SQLITE_OPEN_DELETEONCLOSE) != 0};
    if (outFlags != nullptr) *outFlags = flags;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int) {
    std::lock_guard lock(Mem().mutex);
    // A missing name is no error, and handles still open keep their bytes.
    Mem().files.erase(name);
    return SQLITE_OK;
}

// The kind of access asked for is ignored; the answer is only whether the name exists.
int Access(sqlite3_vfs*, const char* name, int, int* out) {
    std::lock_guard lock(Mem().mutex);
    *out = Mem().files.count(name) != 0 ? 1 : 0;
    return SQLITE_OK;
}

// Names are used as given, so a.db and ./a.db are two different files.
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

// RegisterVfs does not make the memory VFS the default, so this still finds the one that already
// was; otherwise the forwarding calls below would call themselves.
sqlite3_vfs* Host() { return sqlite3_vfs_find(nullptr); }
int Randomness(sqlite3_vfs*, int n, char* out) { return Host()->xRandomness(Host(), n, out); }
int Sleep(sqlite3_vfs*, int micro) { return Host()->xSleep(Host(), micro); }
int CurrentTime(sqlite3_vfs*, double* now) { return Host()->xCurrentTime(Host(), now); }
int LastError(sqlite3_vfs*, int, char*) { return 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return Host()->xCurrentTimeInt64(Host(), now); }

constexpr const char* kVfsName = "hushvale-memory";

void RegisterVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, since SQLite keeps the pointer after registration.
        static sqlite3_vfs vfs{};
        vfs.iVersion = 2;
        vfs.szOsFile = static_cast<int>(sizeof(Handle));
        vfs.mxPathname = 1024;
        vfs.zName = kVfsName;
        vfs.xOpen = Open;
        vfs.xDelete = Delete;
        vfs.xAccess = Access;
        vfs.xFullPathname = FullPathname;
        vfs.xRandomness = Randomness;
        vfs.xSleep = Sleep;
        vfs.xCurrentTime = CurrentTime;
        vfs.xGetLastError = LastError;
        vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        sqlite3_vfs_register(&vfs, 0);
    });
}

class MemoryFileSystem final : public StoreFiles {
public:
    MemoryFileSystem() { RegisterVfs(); }
    const char* Vfs() const override { return kVfsName; }
    bool Durable() const override { return false; }
    bool Exists(const std::string& path) override { return Find(path) != nullptr; }
    bool IsRegularFile(const std::string& path) override { return Find(path) != nullptr; }
    std::optional<std::uintmax_t> Size(const std::string& path) override {
        auto data = Find(path);
        if (!data) return std::nullopt;
        return data->size();
    }
    std::string Read(const std::string& path, std::uintmax_t max) override {
        auto data = Find(path);
        if (!data) return {};
        return data->substr(0, static_cast<std::size_t>(std::min<std::uintmax_t>(max, data->size())));
    }
    bool Write(const std::string& path, const std::string& bytes, bool append) override {
        std::lock_guard lock(Mem().mutex);
        // Overwriting changes the existing string, so handles already open on the path see the new
        // bytes.
        auto& data = Mem().files[path];
        if (!data) data = std::make_shared<std::string>();
        if (append) *data += bytes;
        else *data = bytes;
        return true;
    }
    void Rename(const std::string& from, const std::string& to, std::error_code& ec) override {
        std::lock_guard lock(Mem().mutex);
        auto it = Mem().files.find(from);
        if (it == Mem().files.end()) {
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
            return;
        }
        // Handles open on a replaced target keep its old bytes. The iterator stays valid, because
        // inserting into a map moves no entries.
        Mem().files[to] = std::move(it->second);
        Mem().files.erase(from);
        ec.clear();
    }
    bool Remove(const std::string& path) override {
        std::lock_guard lock(Mem().mutex);
        Mem().files.erase(path);
        return true;
    }
    void CreateFolders(const std::string&, std::error_code& ec) override { ec.clear(); }
    bool ReadOnlyFileSystem(const std::string&) override { return false; }

private:
    // The copied pointer keeps the bytes alive after the lock is released, even if the file is
    // removed meanwhile.
    std::shared_ptr<std::string> Find(const std::string& path) {
        std::lock_guard lock(Mem().mutex);
        auto it = Mem().files.find(path);
        return it == Mem().files.end() ? nullptr : it->second;
    }
};

}  // namespace

StoreFiles& DiskFiles() {
    static Disk disk;
    return disk;
}

StoreFiles& MemoryFiles() {
    static MemoryFileSystem memory;
    return memory;
}

}  // namespace engine::detail

namespace engine::memory_files {

void Write(const std::string& path, std::string bytes) {
    // Makes sure the VFS is registered before a store is opened on these bytes.
    detail::MemoryFiles();
    std::lock_guard lock(detail::Mem().mutex);
    auto& data = detail::Mem().files[path];
    if (data) *data = std::move(bytes);
    else data = std::make_shared<std::string>(std::move(bytes));
}

std::optional<std::string> Read(const std::string& path) {
    auto& files = detail::MemoryFiles();
    // Tells a missing file from an empty one; the class's Read returns an empty string for both.
    if (!files.Exists(path)) return std::nullopt;
    return files.Read(path, UINTMAX_MAX);
}

// The names go away, but open handles keep their bytes. The index blocks are only zeroed, because
// SQLite may still hold their addresses.
void Clear() {
    detail::MemoryFiles();
    std::lock_guard lock(detail::Mem().mutex);
    detail::Mem().files.clear();
    for (auto& [path, regions] : detail::Mem().index) detail::ZeroIndex(regions, detail::kRegionSize);
}

}  // namespace engine::memory_files

#pragma once
// Typed key-value preference store. A key holds one value of one kind; reading a key as another kind
// (or a missing key) returns the caller's default.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class PrefKind { Int = 0, Float = 1, String = 2, Bool = 3, Long = 4 };

// Why changes do not reach the disk.
enum class SaveProblem { None, DiskFull, ReadOnly, Permission, Damaged, Unavailable };
// The cause in a few words for people: "the disk is full", "the disk is read-only", ...
std::string_view Describe(SaveProblem problem);

struct SaveHealth {
    SaveProblem problem = SaveProblem::None;
    std::string detail;       // what the file system or SQLite said, for the log
    std::size_t unsaved = 0;  // changed keys held only in memory so far
    bool Ok() const { return problem == SaveProblem::None && unsaved == 0; }
};

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool HasKey(std::string_view key) const = 0;
    virtual int32_t GetInt(std::string_view key, int32_t def = 0) const = 0;
    virtual float GetFloat(std::string_view key, float def = 0.0f) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view def = "") const = 0;
    virtual bool GetBool(std::string_view key, bool def = false) const = 0;
    virtual int64_t GetLong(std::string_view key, int64_t def = 0) const = 0;

    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual void SetBool(std::string_view key, bool value) = 0;
    virtual void SetLong(std::string_view key, int64_t value) = 0;

    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;

    // Whether what was set is stored. A memory store is meant to forget and always reports Ok.
    virtual SaveHealth Health() const { return {}; }
    // Tries again to store the changes earlier writes could not; true when nothing is left unsaved.
    virtual bool Flush() { return true; }

    // Between the two, every set and delete goes into one commit: a process killed before EndBatch stores
    // none of them, and a refused commit keeps all of them for the next try together. Pairs nest; the
    // outermost pair commits. Use PreferenceBatch rather than calling these.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}
};

// Groups the store's changes made while it lives into one commit (see BeginBatch).
class PreferenceBatch {
public:
    explicit PreferenceBatch(PreferenceStore& store) : store_(store) { store_.BeginBatch(); }
    ~PreferenceBatch() { store_.EndBatch(); }
    PreferenceBatch(const PreferenceBatch&) = delete;
    PreferenceBatch& operator=(const PreferenceBatch&) = delete;

private:
    PreferenceStore& store_;
};

// In-memory store for unit tests.
std::unique_ptr<PreferenceStore> MakeMemoryPreferenceStore();

// SQLite file store, written through on every set. Never returns null.
// - One game owns a data folder (the application locks it), but another program may still write the
//   file at the same moment: its commits only make a write or the open wait (a busy time-out, then a
//   few retries); they are never taken for damage.
// - A damaged file, an empty one included, keeps every row that still reads: those go into a fresh store
//   and the damaged file is moved aside (one warning line names both paths). A file that is not our
//   store is moved aside and nothing is taken from it.
// - A file or folder that may not be written, or a full disk at the start, gives its values read-only:
//   an error names the cause and says changes will not be saved; they are kept for the session.
// - A write the disk refuses later (full, read-only) is logged once with its cause and kept in memory;
//   every later write or Flush tries it again, so once there is room nothing is lost. Health() tells.
// - When the file cannot be opened at all it logs an error and falls back to a memory store.
// A failed open leaves behind nothing it created, and leftovers of one (an empty WAL or index) never
// keep a later open from reading the store.
// Where a store's files are: on disk, or in this process's memory (see memory_files). The memory side
// runs the very same code and SQLite store, journal and all, without a single file operation: for
// fuzzing, where the disk would make each open a thousand times slower.
enum class StoreMedium { Disk, Memory };
std::unique_ptr<PreferenceStore> OpenPreferenceFile(const std::string& path, StoreMedium medium = StoreMedium::Disk);

// The memory medium's files, by path: put bytes there before an open, read what a store left after it.
namespace memory_files {
void Write(const std::string& path, std::string bytes);
std::optional<std::string> Read(const std::string& path);
void Clear();
}  // namespace memory_files

}  // namespace engine

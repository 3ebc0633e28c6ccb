#include "engine/preferences.hpp"
// Sections:
//   values and caches      a stored value; the cached store every kind shares; memory and detached stores
//   the SQLite file store  statements, binding, reading and writing through, save problems by cause
//   opening                outcomes, classifying errors, the table's shape, salvaging rows from a damaged file
//   files                  copying a readable prefix, URIs, patient attempts, moving a damaged file aside
//   OpenPreferenceFile     the one entry point: open, salvage or start fresh, with its one warning line

#include <fmt/format.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/log.hpp"
#include "store_files.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Another game on the same data folder holds SQLite's lock only for the few milliseconds of a commit,
// so a statement waits this long for it before it reports busy.
constexpr int kBusyTimeoutMs = 300;
// A write that is still busy after that is tried this many more times before the change is kept for
// the session only.
constexpr int kBusyRetries = 3;
// Opening, which may wait behind another game's start-up, gives up after this long.
constexpr auto kOpenPatience = std::chrono::seconds(3);

bool IsBusy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Text from a file (keys, SQLite's reports about damage) made fit for one log line: control and
// non-ASCII bytes are written as \xNN and long texts are cut.
std::string Printable(std::string_view text, size_t max = 120) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= max) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("\\x{:02x}", c);
        }
    }
    return out;
}

// One stored value. Int, Bool and Long share `i` (that is also how they are written to the file).
struct Value {
    PrefKind kind = PrefKind::Int;
    int64_t i = 0;
    float f = 0.0f;
    std::string s;
};

using Values = std::map<std::string, Value, std::less<>>;

// All reads come from the map; subclasses mirror every change somewhere durable.
class CachedStore : public PreferenceStore {
public:
    CachedStore() = default;
    explicit CachedStore(Values values) : values_(std::move(values)) {}

    bool HasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }

    int32_t GetInt(std::string_view key, int32_t def) const override {
        const Value* v = Find(key, PrefKind::Int);
        return v != nullptr ? static_cast<int32_t>(v->i) : def;
    }
    float GetFloat(std::string_view key, float def) const override {
        const Value* v = Find(key, PrefKind::Float);
        return v != nullptr ? v->f : def;
    }
    std::string GetString(std::string_view key, std::string_view def) const override {
        const Value* v = Find(key, PrefKind::String);
        return v != nullptr ? v->s : std::string(def);
    }
    bool GetBool(std::string_view key, bool def) const override {
        const Value* v = Find(key, PrefKind::Bool);
        return v != nullptr ? v->i != 0 : def;
    }
    int64_t GetLong(std::string_view key, int64_t def) const override {
        const Value* v = Find(key, PrefKind::Long);
        return v != nullptr ? v->i : def;
    }

    void SetInt(std::string_view key, int32_t value) override { Put(key, Value{PrefKind::Int, value, 0.0f, {}}); }
    void SetFloat(std::string_view key, float value) override { Put(key, Value{PrefKind::Float, 0, value, {}}); }
    void SetString(std::string_view key, std::string_view value) override {
        Put(key, Value{PrefKind::String, 0, 0.0f, std::string(value)});
    }
    void SetBool(std::string_view key, bool value) override {
        Put(key, Value{PrefKind::Bool, value ? 1 : 0, 0.0f, {}});
    }
    void SetLong(std::string_view key, int64_t value) override { Put(key, Value{PrefKind::Long, value, 0.0f, {}}); }

    void DeleteKey(std::string_view key) override {
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
        Erased(key);
    }
    void DeleteAll() override {
        values_.clear();
        ErasedAll();
    }

protected:
    virtual void Stored(std::string_view /*key*/, const Value& /*value*/) {}
    virtual void Erased(std::string_view /*key*/) {}
    virtual void ErasedAll() {}

    // The value of any kind under a key, or null.
    const Value* Peek(std::string_view key) const {
        auto it = values_.find(key);
        return it != values_.end() ? &it->second : nullptr;
    }
    const Values& All() const { return values_; }

private:
    const Value* Find(std::string_view key, PrefKind kind) const {
        auto it = values_.find(key);
        return it != values_.end() && it->second.kind == kind ? &it->second : nullptr;
    }

    void Put(std::string_view key, Value value) {
        auto it = values_.find(key);
        if (it == values_.end()) {
            it = values_.emplace(std::string(key), std::move(value)).first;
        } else {
            it->second = std::move(value);
        }
        // The map is updated first so that a failed write still leaves the game seeing the new value.
        Stored(key, it->second);
    }

    Values values_;
};

class MemoryStore final : public CachedStore {
public:
    using CachedStore::CachedStore;
};

// The values of a file that cannot be written, for this session only; it says why and how much it holds.
class DetachedStore final : public CachedStore {
public:
    DetachedStore(Values values, SaveProblem problem, std::string detail)
        : CachedStore(std::move(values)), problem_(problem), detail_(std::move(detail)) {}
    SaveHealth Health() const override { return {problem_, detail_, changed_.size()}; }
    bool Flush() override { return changed_.empty(); }

private:
    void Stored(std::string_view key, const Value&) override { changed_.emplace(key); }
    void Erased(std::string_view key) override { changed_.emplace(key); }
    void ErasedAll() override { changed_.emplace(); }

    SaveProblem problem_;
    std::string detail_;
    std::set<std::string, std::less<>> changed_;
};

// What a refused write or open tells about its cause.
SaveProblem ProblemOf(int rc, int err) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL || err == ENOSPC || err == EDQUOT || err == EFBIG) return SaveProblem::DiskFull;
    if (err == EROFS) return SaveProblem::ReadOnly;
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH || err == EACCES || err == EPERM)
        return SaveProblem::Permission;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT) return SaveProblem::Damaged;
    return SaveProblem::Unavailable;
}

// Why a file that opened only for reading may not be written: the file system, else this user's rights.
SaveProblem ReadOnlyCause(detail::StoreFiles& files, const std::string& path) {
    const std::string folder = fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string();
    return files.ReadOnlyFileSystem(folder) ? SaveProblem::ReadOnly : SaveProblem::Permission;
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// sqlite3_bind_text treats a null pointer as SQL NULL; an empty view may carry one.
int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

class FileStore final : public CachedStore {
public:
    FileStore(std::string path, Db db, Values values)
        : CachedStore(std::move(values)), path_(std::move(path)), db_(std::move(db)) {}

    SaveHealth Health() const override { return {problem_, detail_, unsaved_.size() + (unsavedAll_ ? 1 : 0)}; }

    bool Flush() override {
        if (depth_ == 0 && Pending()) {
            BeginBatch();
            EndBatch();
        }
        return !Pending();
    }

    void BeginBatch() override {
        if (depth_++ > 0) return;
        batch_.clear();
        batchAll_ = false;
        failure_.reset();
        const int rc = Step(begin_);
        if (rc != SQLITE_DONE) Failed(rc, "begin a transaction");
        // What earlier writes could not store goes into this commit with the rest, so it stays one step.
        if (unsavedAll_) InBatch(nullptr);
        for (const std::string& key : unsaved_) InBatch(&key);
    }

    void EndBatch() override {
        if (depth_ == 0 || --depth_ > 0) return;
        if (!failure_) {
            const int rc = Step(commit_);
            if (rc != SQLITE_DONE) Failed(rc, "commit");
        }
        if (failure_) {
            if (sqlite3_get_autocommit(db_.get()) == 0) Step(rollback_);
            unsavedAll_ = unsavedAll_ || batchAll_;
            unsaved_.insert(batch_.begin(), batch_.end());
            Refused(*failure_);
        } else {
            unsavedAll_ = false;
            unsaved_.clear();
            Recovered();
            Persist();
        }
        batch_.clear();
    }

private:
    struct Failure {
        int rc;
        int err;
        std::string message;
        std::string what;
    };

    bool Pending() const { return unsavedAll_ || !unsaved_.empty(); }

    // A browser's files live in memory until the page syncs them to its storage (IndexedDB).
    static void Persist() {
#ifdef __EMSCRIPTEN__
        EM_ASM({
            if (Module.persistFiles) Module.persistFiles();
        });
#endif
    }

    void Stored(std::string_view key, const Value&) override { Change(std::string(key)); }
    void Erased(std::string_view key) override { Change(std::string(key)); }
    void ErasedAll() override { Change(std::nullopt); }

    // One change (a key's current value, or every key when none is named) on its way to the file.
    void Change(const std::optional<std::string>& key) {
        if (depth_ == 0 && !Pending()) {
            // The common case: one statement in autocommit mode, committed once step returns.
            failure_.reset();
            const int rc = key ? WriteKey(*key) : Step(eraseAll_);
            if (rc == SQLITE_DONE) return Persist();
            Failed(rc, What(key ? &*key : nullptr));
            if (key) unsaved_.insert(*key);
            else unsavedAll_ = true;
            Refused(*failure_);
            return;
        }
        const bool own = depth_ == 0;
        if (own) BeginBatch();
        InBatch(key ? &*key : nullptr);
        if (own) EndBatch();
    }

    // Inside the open transaction; once one statement failed the rest are only remembered.
    void InBatch(const std::string* key) {
        if (key != nullptr) batch_.insert(*key);
        else batchAll_ = true;
        if (failure_) return;
        int rc = SQLITE_DONE;
        if (key != nullptr) {
            rc = WriteKey(*key);
        } else {
            rc = Step(eraseAll_);
            // After a delete of everything, the file must get every key set since.
            for (const auto& [k, v] : All())
                if (rc == SQLITE_DONE) rc = WriteKey(k);
        }
        if (rc != SQLITE_DONE) Failed(rc, What(key));
    }

    static std::string What(const std::string* key) {
        return key != nullptr ? fmt::format("save '{}'", Printable(*key)) : std::string("delete all keys");
    }

    // The key's value as the map holds it, or its deletion.
    int WriteKey(const std::string& key) {
        const Value* value = Peek(key);
        int rc = SQLITE_OK;
        if (value == nullptr) {
            sqlite3_stmt* st = Ready(erase_, rc);
            if (st == nullptr) return rc;
            BindText(st, 1, key);
            return Step(erase_);
        }
        sqlite3_stmt* st = Ready(upsert_, rc);
        if (st == nullptr) return rc;
        BindText(st, 1, key);
        sqlite3_bind_int(st, 2, static_cast<int>(value->kind));
        switch (value->kind) {
            case PrefKind::Float:
                // Every float is exactly representable as a double, so this reads back bit for bit.
                // SQLite keeps no NaN: it stores NULL, which loading turns back into NaN.
                sqlite3_bind_double(st, 3, static_cast<double>(value->f));
                break;
            case PrefKind::String: BindText(st, 3, value->s); break;
            case PrefKind::Int:
            case PrefKind::Bool:
            case PrefKind::Long: sqlite3_bind_int64(st, 3, value->i); break;
        }
        return Step(upsert_);
    }

    // Prepared on first use: most opens only read.
    struct Statement {
        const char* sql;
        Stmt stmt;
    };
    sqlite3_stmt* Ready(Statement& s, int& rc) {
        if (!s.stmt) {
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v3(db_.get(), s.sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            s.stmt.reset(st);
        }
        return s.stmt.get();
    }

    // Busy means another program on this store was committing for longer than the busy time-out: try
    // again a few times.
    int Step(Statement& s) {
        int rc = SQLITE_OK;
        sqlite3_stmt* st = Ready(s, rc);
        if (st == nullptr) return rc == SQLITE_OK ? SQLITE_ERROR : rc;
        for (int attempt = 0; attempt <= kBusyRetries; ++attempt) {
            rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (!IsBusy(rc)) break;
        }
        return rc;
    }

    void Failed(int rc, std::string what) {
        if (failure_) return;
        failure_ = Failure{rc, sqlite3_system_errno(db_.get()), Printable(sqlite3_errmsg(db_.get())), std::move(what)};
    }

    // Logged once for each new cause: a full disk refuses every write until there is room again.
    void Refused(const Failure& failure) {
        const SaveProblem problem = ProblemOf(failure.rc, failure.err);
        const bool news = problem != problem_;
        problem_ = problem;
        detail_ = failure.message;
        if (!news) return;
        Log::Error(
            fmt::format("Preferences: could not {} in {} ({}: {}); changes are kept in memory and saved "
                        "once it can be written again",
                        failure.what, path_, Describe(problem), failure.message));
    }

    void Recovered() {
        if (problem_ == SaveProblem::None) return;
        problem_ = SaveProblem::None;
        detail_.clear();
        Log::Info(fmt::format("Preferences: {} can be written again; the changes kept in memory are saved", path_));
    }

    std::string path_;
    Db db_;  // declared before the statements so it is closed after they are finalised
    Statement upsert_{
        "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
        nullptr};
    Statement erase_{"DELETE FROM prefs WHERE key = ?1", nullptr};
    Statement eraseAll_{"DELETE FROM prefs", nullptr};
    Statement begin_{"BEGIN IMMEDIATE", nullptr};
    Statement commit_{"COMMIT", nullptr};
    Statement rollback_{"ROLLBACK", nullptr};
    int depth_ = 0;
    std::set<std::string, std::less<>> batch_;  // keys changed in the open batch
    bool batchAll_ = false;
    std::optional<Failure> failure_;              // of the open batch or the last write
    std::set<std::string, std::less<>> unsaved_;  // keys whose file value is behind the map's
    bool unsavedAll_ = false;                     // a delete of every key is still to reach the file
    SaveProblem problem_ = SaveProblem::None;
    std::string detail_;
};

// NotAStore: the bytes are damaged or are not our store; the file is moved aside. Busy: another
// process holds the lock for longer than we wait. CannotOpen: anything else (permissions, a directory,
// I/O), and the file is left where it is.
enum class OpenStatus { Ok, NotAStore, Busy, CannotOpen };

// How the file is opened: normally; read-only (it or its folder may not be written); or read-only and
// immutable, for a WAL store in a folder where SQLite cannot even create its shared-memory index.
enum class Access { ReadWrite, ReadOnly, Immutable };

struct Opened {
    OpenStatus status = OpenStatus::CannotOpen;
    std::string reason;
    SaveProblem problem = SaveProblem::Unavailable;  // CannotOpen: what kept it from opening
    std::unique_ptr<PreferenceStore> store;          // Ok and writable
    bool readOnly = false;
    Values values;         // Ok and read-only: what it holds
    bool damaged = false;  // NotAStore because of damage, not because the file is someone else's
    Values salvaged;       // NotAStore: the rows that still read
};

Opened Fail(OpenStatus status, std::string reason, SaveProblem problem = SaveProblem::Unavailable) {
    Opened out;
    out.status = status;
    out.reason = std::move(reason);
    out.problem = problem;
    return out;
}

Opened Success(std::unique_ptr<PreferenceStore> store) {
    Opened out;
    out.status = OpenStatus::Ok;
    out.store = std::move(store);
    return out;
}

Opened ReadOnlySuccess(Values values) {
    Opened out;
    out.status = OpenStatus::Ok;
    out.readOnly = true;
    out.values = std::move(values);
    return out;
}

OpenStatus Classify(int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT) return OpenStatus::NotAStore;
    return IsBusy(rc) ? OpenStatus::Busy : OpenStatus::CannotOpen;
}

Opened SqlFailure(sqlite3* db, int rc) {
    return Fail(Classify(rc), Printable(sqlite3_errmsg(db)), ProblemOf(rc, sqlite3_system_errno(db)));
}

// Runs a statement that returns at most one interesting row; `first` receives column 0 of the first row.
int Exec(sqlite3* db, const char* sql, std::string* first = nullptr) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Stmt st(raw);
    if (rc != SQLITE_OK) return rc;
    bool seen = false;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (first != nullptr && !seen) {
            const auto* text = sqlite3_column_text(st.get(), 0);
            *first = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        seen = true;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Our table's shape as its rows statement sees it (every column, in order, with its declared type),
// with each column's part in the primary key from the schema SQLite already holds: no statement of its own.
bool ShapeOk(sqlite3* db, sqlite3_stmt* rows) {
    struct Column {
        std::string_view name;
        std::string_view type;
        int pk;
    };
    static constexpr Column kExpected[] = {{"key", "TEXT", 1}, {"kind", "INTEGER", 0}, {"value", "", 0}};
    if (sqlite3_column_count(rows) != static_cast<int>(std::size(kExpected))) return false;
    for (int i = 0; i < sqlite3_column_count(rows); ++i) {
        const char* name = sqlite3_column_name(rows, i);
        const char* type = sqlite3_column_decltype(rows, i);
        int pk = 0;
        if (name == nullptr || sqlite3_table_column_metadata(db, "main", "prefs", name, nullptr, nullptr, nullptr, &pk,
                                                             nullptr) != SQLITE_OK) {
            return false;
        }
        const Column& want = kExpected[static_cast<size_t>(i)];
        if (!SameWord(name, want.name) || !SameWord(type != nullptr ? type : "", want.type) ||
            (pk != 0) != (want.pk != 0))
            return false;
    }
    return true;
}

// Whether the file holds tables that are not ours; counted without prefs itself, as another game may
// create prefs in the meantime.
int OtherTables(sqlite3* db, bool& other_tables) {
    std::string count;
    const int rc = Exec(db,
                        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                        "ESCAPE '\\' AND lower(name) <> 'prefs'",
                        &count);
    other_tables = count != "0";
    return rc;
}

// Turns one row into a value, or returns false when the row does not hold what its kind says.
bool ReadRow(sqlite3_stmt* st, Value& out) {
    int kind = sqlite3_column_int(st, 1);
    int type = sqlite3_column_type(st, 2);
    switch (kind) {
        case static_cast<int>(PrefKind::Int): {
            if (type != SQLITE_INTEGER) return false;
            int64_t v = sqlite3_column_int64(st, 2);
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
            out = Value{PrefKind::Int, v, 0.0f, {}};
            return true;
        }
        case static_cast<int>(PrefKind::Bool): {
            if (type != SQLITE_INTEGER) return false;
            int64_t v = sqlite3_column_int64(st, 2);
            if (v != 0 && v != 1) return false;
            out = Value{PrefKind::Bool, v, 0.0f, {}};
            return true;
        }
        case static_cast<int>(PrefKind::Long):
            if (type != SQLITE_INTEGER) return false;
            out = Value{PrefKind::Long, sqlite3_column_int64(st, 2), 0.0f, {}};
            return true;
        case static_cast<int>(PrefKind::Float):
            if (type == SQLITE_NULL) {
                out = Value{PrefKind::Float, 0, std::numeric_limits<float>::quiet_NaN(), {}};
                return true;
            }
            if (type != SQLITE_FLOAT) return false;
            out = Value{PrefKind::Float, 0, static_cast<float>(sqlite3_column_double(st, 2)), {}};
            return true;
        case static_cast<int>(PrefKind::String): {
            if (type != SQLITE_TEXT) return false;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            auto size = static_cast<size_t>(sqlite3_column_bytes(st, 2));
            out = Value{PrefKind::String, 0, 0.0f, std::string(text != nullptr ? text : "", size)};
            return true;
        }
        default: return false;
    }
}

// Reads the current row (key, kind, value) into `values`; false when it does not hold a valid value.
bool TakeRow(sqlite3_stmt* st, Values& values) {
    Value value;
    if (sqlite3_column_type(st, 0) != SQLITE_TEXT || !ReadRow(st, value)) return false;
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    values.insert_or_assign(std::string(key != nullptr ? key : "", static_cast<size_t>(sqlite3_column_bytes(st, 0))),
                            std::move(value));
    return true;
}

std::string KeyText(sqlite3_stmt* st) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    return key != nullptr ? std::string(key, static_cast<size_t>(sqlite3_column_bytes(st, 0))) : std::string();
}

// Every row of a damaged store that still reads. The table is walked in rowid order; where a page
// cannot be read the walk looks for the first rowid past the damage that can (doubling the jump, then
// narrowing it down) and goes on from there, so one bad page costs only the rows on it.
Values Salvage(sqlite3* db) {
    Values values;
    // A file shorter than its header says is refused outright unless the schema is writable; with it
    // the missing pages read as empty and count as damaged like any other. Nothing here writes.
    Exec(db, "PRAGMA writable_schema=ON");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, kind, value, rowid FROM prefs NOT INDEXED WHERE rowid >= ?1 ORDER BY rowid",
                           -1, &raw, nullptr) != SQLITE_OK) {
        return values;  // not even the table's description reads
    }
    Stmt st(raw);
    auto readable = [&](int64_t from) {
        sqlite3_reset(st.get());
        sqlite3_bind_int64(st.get(), 1, from);
        const int rc = sqlite3_step(st.get());
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
    int64_t from = 0;  // SQLite numbers rows from 1 up
    for (int walks = 0; walks < 10000; ++walks) {
        sqlite3_reset(st.get());
        sqlite3_bind_int64(st.get(), 1, from);
        int rc;
        int64_t bad = from;  // the first rowid the walk could not get past
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            const int64_t rowid = sqlite3_column_int64(st.get(), 3);
            // A damaged page may hand back rows out of order: each walk must start past the last, or the
            // same rows would be read again on every walk.
            if (rowid < from) continue;
            TakeRow(st.get(), values);
            if (rowid == kLast) return values;
            bad = std::max(bad, rowid + 1);
        }
        if (rc == SQLITE_DONE) break;
        int64_t good = 0;
        bool found = false;
        for (int64_t jump = 1; jump > 0 && bad <= kLast - jump; jump *= 2) {
            if (readable(bad + jump)) {
                good = bad + jump;
                found = true;
                break;
            }
            if (jump > kLast / 2) break;
        }
        if (!found) break;
        while (good - bad > 1) {
            const int64_t mid = bad + (good - bad) / 2;
            (readable(mid) ? good : bad) = mid;
        }
        from = good;
    }
    return values;
}

// The page size a store file's header (its first 100 bytes) names, or 0 when it does not read as one.
uint32_t PageSizeOf(const std::string& bytes) {
    if (bytes.size() < 100) return 0;
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    static constexpr char kMagic[] = "SQLite format 3";
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return 0;
    uint32_t size = (static_cast<uint32_t>(header[16]) << 8) | header[17];
    if (size == 1) size = 65536;
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0 ? size : 0;
}

// Copies at most `bytes` bytes of a file.
bool CopyPrefix(detail::StoreFiles& files, const std::string& from, const std::string& to, std::uintmax_t bytes) {
    if (!files.IsRegularFile(from)) return false;
    return files.Write(to, files.Read(from, bytes), false);
}

// A file cut off inside a page reads the missing part as zeros, and SQLite would hand back rows with
// zeros in place of their last bytes. Such a file is salvaged from a copy (its WAL beside it) whose cut
// page is all zeros, which reads as a damaged page and is skipped like any other.
Values SalvageFile(detail::StoreFiles& files, const std::string& path, const std::string& header, sqlite3* db) {
    // Without SQLite's header nothing in the file can be read as a store.
    static constexpr char kMagic[] = "SQLite format 3";
    if (header.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) return {};
    const std::optional<std::uintmax_t> size = files.Size(path);
    const uint32_t page = PageSizeOf(header);
    if (!size || page == 0 || *size % page == 0) return Salvage(db);
    const std::string copy = path + ".salvage";
    auto remove_copy = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files.Remove(copy + suffix);
    };
    remove_copy();
    bool copied = CopyPrefix(files, path, copy, *size / page * page);
    if (copied) copied = files.Write(copy, std::string(page, '\0'), true);
    if (copied && files.Exists(path + "-wal")) copied = CopyPrefix(files, path + "-wal", copy + "-wal", UINTMAX_MAX);
    if (!copied) {
        remove_copy();
        return Salvage(db);  // no room for a copy (a read-only folder): the file as it is
    }
    Values values;
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, files.Vfs());
        Db copy_db(raw);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(copy_db.get(), kBusyTimeoutMs);
            sqlite3_db_config(copy_db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            values = Salvage(copy_db.get());
        }
    }
    remove_copy();
    return values;
}

// SQLite's URI form of a path, for the read-only modes.
std::string FileUri(const std::string& path, std::string_view query) {
    std::string out = "file:";
    for (char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '.' || c == '_' || c == '-' || c == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    out.push_back('?');
    out += query;
    return out;
}

Opened Attempt(detail::StoreFiles& files, const std::string& path, Access access) {
    // SQLite takes an empty file for an empty store, but a store is never empty once opened: the file is
    // all that is left of one (or was never ours), and the player must hear of it like any other damage.
    const bool empty = files.IsRegularFile(path) && files.Size(path) == std::uintmax_t{0};
    // A store this open creates has nothing to look at or read.
    const bool fresh = access == Access::ReadWrite && !files.Exists(path);
    // Read before SQLite opens the file: closing any descriptor of a file drops every lock this process
    // holds on it, SQLite's too, and another program would then take the WAL away from under us.
    const std::string header = files.Read(path, 100);
    sqlite3* raw = nullptr;
    // The store is used from one thread, so SQLite's own connection mutex buys nothing.
    int rc = access == Access::ReadWrite
                 ? sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   files.Vfs())
                 : sqlite3_open_v2(FileUri(path, access == Access::ReadOnly ? "mode=ro" : "immutable=1").c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, files.Vfs());
    Db db(raw);
    if (rc != SQLITE_OK) {
        return db ? SqlFailure(db.get(), rc) : Fail(Classify(rc), "out of memory");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // If we reject the file, closing must not checkpoint a WAL into it: the moved-aside copy keeps its bytes.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    auto damaged = [&](std::string reason) {
        Opened out = Fail(OpenStatus::NotAStore, std::move(reason));
        out.damaged = true;
        out.readOnly = access != Access::ReadWrite || sqlite3_db_readonly(db.get(), "main") == 1;
        out.salvaged = SalvageFile(files, path, header, db.get());
        return out;
    };
    auto failure = [&](int code) {
        return Classify(code) == OpenStatus::NotAStore ? damaged(Printable(sqlite3_errmsg(db.get())))
                                                       : SqlFailure(db.get(), code);
    };

    if (empty) return damaged("the file is empty");
    // Look before writing anything, so a rejected file keeps the bytes we found (switching a rollback-mode
    // file to WAL would already rewrite its header).
    bool exists = false;
    bool shape_ok = true;
    Stmt rows;
    bool other_tables = false;
    if (!fresh) {
        std::string check;
        if ((rc = Exec(db.get(), "PRAGMA quick_check", &check)) != SQLITE_OK) return failure(rc);
        if (check != "ok") return damaged("integrity check: " + Printable(check));
        // The schema is read by now: whether our table is there costs no statement.
        exists = sqlite3_table_column_metadata(db.get(), "main", "prefs", nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr) == SQLITE_OK;
        if (exists) {
            // The statement that reads the rows below shows the columns too.
            sqlite3_stmt* st_raw = nullptr;
            rc = sqlite3_prepare_v2(db.get(), "SELECT * FROM prefs", -1, &st_raw, nullptr);
            rows.reset(st_raw);
            if (rc != SQLITE_OK) return failure(rc);
            shape_ok = ShapeOk(db.get(), rows.get());
        }
        if ((rc = OtherTables(db.get(), other_tables)) != SQLITE_OK) return failure(rc);
    }
    if (exists && !shape_ok) return Fail(OpenStatus::NotAStore, "table prefs has the wrong columns");
    if (other_tables) return Fail(OpenStatus::NotAStore, "holds tables that are not ours");

    const bool read_only = access != Access::ReadWrite || sqlite3_db_readonly(db.get(), "main") == 1;
    if (!read_only) {
        // WAL + synchronous=NORMAL: a commit returns once its frames are written to the WAL with write(),
        // i.e. handed to the OS. A killed process loses nothing the OS already has; only power loss or an
        // OS crash could drop the last commits, and even then the file stays consistent. FULL would add an
        // fsync per write, which buys power-loss durability we do not need for preferences. WAL also lets
        // a second game read while the first commits.
        // WAL mode is kept in the file's header (bytes 18 and 19 are 2): a store that has it needs no asking.
        if (header.size() < 20 || header[18] != 2 || header[19] != 2) {
            std::string mode;
            if ((rc = Exec(db.get(), "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return failure(rc);
            if (mode != "wal") {
                // Rollback journals with synchronous=NORMAL still write the file before each commit returns.
                Log::Warning(fmt::format("Preferences: {} stays in journal mode '{}' (WAL not available)", path, mode));
            }
        }
        // Memory files are never synced: there the statement would only cost its compiling.
        if (files.Durable() && (rc = Exec(db.get(), "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return failure(rc);
        if (!exists) {
            // IF NOT EXISTS: another program starting at the same moment may have created it since we looked.
            rc = Exec(db.get(),
                      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                      "value)");
            if (rc != SQLITE_OK) return failure(rc);
        }
    }

    Values values;
    if (exists || (!read_only && !fresh)) {
        if (!rows) {
            // Created just now, by us or by another game in the meantime.
            sqlite3_stmt* st_raw = nullptr;
            rc = sqlite3_prepare_v2(db.get(), "SELECT key, kind, value FROM prefs", -1, &st_raw, nullptr);
            rows.reset(st_raw);
            if (rc != SQLITE_OK) return failure(rc);
        }
        sqlite3_stmt* st = rows.get();
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!TakeRow(st, values)) {
                Log::Warning(
                    fmt::format("Preferences: ignored unreadable key '{}' in {}", Printable(KeyText(st)), path));
            }
        }
        if (rc != SQLITE_DONE) return failure(rc);
    }

    if (read_only) return ReadOnlySuccess(std::move(values));

    // Accepted: closing may fold the WAL back into the file again.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return Success(std::make_unique<FileStore>(path, std::move(db), std::move(values)));
}

// Busy is a lock, not damage: another game may be creating or committing to the same store. Wait for it
// (each statement already waits kBusyTimeoutMs) until kOpenPatience has passed.
Opened AttemptPatiently(detail::StoreFiles& files, const std::string& path, Access access) {
    const auto give_up = std::chrono::steady_clock::now() + kOpenPatience;
    for (;;) {
        Opened opened = Attempt(files, path, access);
        if (opened.status != OpenStatus::Busy || std::chrono::steady_clock::now() >= give_up) return opened;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PutValue(PreferenceStore& store, const std::string& key, const Value& value) {
    switch (value.kind) {
        case PrefKind::Int: store.SetInt(key, static_cast<int32_t>(value.i)); break;
        case PrefKind::Float: store.SetFloat(key, value.f); break;
        case PrefKind::String: store.SetString(key, value.s); break;
        case PrefKind::Bool: store.SetBool(key, value.i != 0); break;
        case PrefKind::Long: store.SetLong(key, value.i); break;
    }
}

// Moves the damaged file (and its WAL, which belongs to it) to the first free "<path>.corrupt-<N>".
// Returns the new name, or an empty string with `ec` set.
std::string MoveAside(detail::StoreFiles& files, const std::string& path, std::error_code& ec) {
    for (unsigned n = 1;; ++n) {
        std::string aside = fmt::format("{}.corrupt-{}", path, n);
        if (files.Exists(aside) || files.Exists(aside + "-wal")) continue;
        files.Rename(path, aside, ec);
        if (ec) return {};
        // A WAL with frames belongs to the damaged store and goes with it; an empty one is only what our
        // look created. Either way none may stay: SQLite would replay it into the fresh file.
        const std::string wal = path + "-wal";
        if (auto size = files.Size(wal)) {
            std::error_code wal_ec;
            if (*size > 0) files.Rename(wal, aside + "-wal", wal_ec);
            if ((*size == 0 || wal_ec) && !files.Remove(wal) && !wal_ec) {
                wal_ec = std::make_error_code(std::errc::permission_denied);
            }
            if (wal_ec && files.Exists(wal)) {
                ec = wal_ec;
                return {};
            }
        }
        files.Remove(path + "-shm");  // only an index into the WAL; rebuilt on open
        return aside;
    }
}

}  // namespace

std::string_view Describe(SaveProblem problem) {
    switch (problem) {
        case SaveProblem::None: return "nothing is wrong";
        case SaveProblem::DiskFull: return "the disk is full";
        case SaveProblem::ReadOnly: return "the disk is read-only";
        case SaveProblem::Permission: return "the saved data is read-only for this user";
        case SaveProblem::Damaged: return "the saved data is damaged";
        case SaveProblem::Unavailable: return "the saved data cannot be opened";
    }
    return "the saved data cannot be written";
}

std::unique_ptr<PreferenceStore> MakeMemoryPreferenceStore() { return std::make_unique<MemoryStore>(); }

std::unique_ptr<PreferenceStore> OpenPreferenceFile(const std::string& path, StoreMedium medium) {
    detail::StoreFiles& files = medium == StoreMedium::Memory ? detail::MemoryFiles() : detail::DiskFiles();
    std::error_code ec;
    // What a failed open created holds nothing and goes again, so a later open finds what was there.
    const char* const kSuffixes[] = {"", "-wal", "-shm"};
    bool existed[3] = {};
    for (int i = 0; i < 3; ++i) existed[i] = !path.empty() && files.Exists(path + kSuffixes[i]);
    auto tidy = [&] {
        if (!existed[0] && files.IsRegularFile(path) && files.Size(path) == std::uintmax_t{0}) files.Remove(path);
        for (int i = 1; i < 3; ++i)
            if (!existed[i]) files.Remove(path + kSuffixes[i]);
    };
    // Without a usable file the game still runs, on a memory store holding whatever could be read.
    auto fallback = [&](std::string_view reason, SaveProblem problem,
                        Values values = {}) -> std::unique_ptr<PreferenceStore> {
        Log::Error(fmt::format("Preferences: cannot open {} ({}: {}); using a memory store, changes will not be saved",
                               path, Describe(problem), reason));
        tidy();
        return std::make_unique<DetachedStore>(std::move(values), problem, std::string(reason));
    };
    if (path.empty()) return fallback("empty path", SaveProblem::Unavailable);

    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) files.CreateFolders(parent.string(), ec);
    if (ec) {
        return fallback(fmt::format("cannot create {}: {}", parent.string(), ec.message()),
                        ProblemOf(SQLITE_CANTOPEN, ec.value()));
    }

    Opened opened = AttemptPatiently(files, path, Access::ReadWrite);
    // Why the file may only be read, when it comes to that.
    SaveProblem readOnlyCause = SaveProblem::None;
    // Only a file that was there before: one the failed open just created holds nothing.
    if (opened.status == OpenStatus::CannotOpen && existed[0] && files.IsRegularFile(path)) {
        // A file we may not write (or a disk with no room for its journal) still holds the player's values:
        // read them without writing.
        const SaveProblem why = opened.problem;
        Opened read = AttemptPatiently(files, path, Access::ReadOnly);
        if (read.status == OpenStatus::CannotOpen) read = AttemptPatiently(files, path, Access::Immutable);
        if (read.status != OpenStatus::CannotOpen) {
            opened = std::move(read);
            readOnlyCause =
                why == SaveProblem::DiskFull || why == SaveProblem::ReadOnly ? why : ReadOnlyCause(files, path);
        }
    }
    if (opened.readOnly && readOnlyCause == SaveProblem::None) readOnlyCause = ReadOnlyCause(files, path);
    if (opened.status == OpenStatus::Busy) {
        return fallback(fmt::format("{}: another program holds its lock", opened.reason), SaveProblem::Unavailable);
    }

    if (opened.status == OpenStatus::NotAStore) {
        const std::string what = opened.damaged ? "is damaged" : "is not a valid preference store";
        Values kept = std::move(opened.salvaged);
        const size_t count = kept.size();
        if (opened.readOnly) {
            Log::Error(
                fmt::format("Preferences: {} {} ({}) and cannot be written ({}); using the {} keys that still read, "
                            "changes will not be saved",
                            path, what, opened.reason, Describe(readOnlyCause), count));
            tidy();
            return std::make_unique<DetachedStore>(std::move(kept), readOnlyCause, opened.reason);
        }
        std::string aside = MoveAside(files, path, ec);
        if (aside.empty()) {
            return fallback(fmt::format("{} ({}) and moving it aside failed: {}", what, opened.reason, ec.message()),
                            SaveProblem::Damaged, std::move(kept));
        }
        Log::Warning(fmt::format("Preferences: {} {} ({}); moved it to {} and started a fresh store{}", path, what,
                                 opened.reason, aside,
                                 opened.damaged ? fmt::format(" with the {} keys that still read", count) : ""));
        // The moved file took its journal along: what is there now is ours to tidy if this open fails.
        for (bool& e : existed) e = false;
        opened = AttemptPatiently(files, path, Access::ReadWrite);
        if (opened.status != OpenStatus::Ok || opened.readOnly) {
            return fallback(opened.reason,
                            opened.status == OpenStatus::Ok ? ReadOnlyCause(files, path) : opened.problem,
                            std::move(kept));
        }
        if (!kept.empty()) {
            PreferenceBatch batch(*opened.store);
            for (const auto& [key, value] : kept) PutValue(*opened.store, key, value);
        }
    }
    if (opened.status != OpenStatus::Ok) return fallback(opened.reason, opened.problem);
    if (opened.readOnly) {
        Log::Error(fmt::format("Preferences: {} cannot be written ({}); using its values, changes will not be saved",
                               path, Describe(readOnlyCause)));
        tidy();
        return std::make_unique<DetachedStore>(std::move(opened.values), readOnlyCause, "");
    }
    return std::move(opened.store);
}

}  // namespace engine

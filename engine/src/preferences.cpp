#include "engine/preferences.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/log.hpp"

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
    FileStore(std::string path, Db db, Stmt upsert, Stmt erase, Stmt erase_all, Values values)
        : CachedStore(std::move(values)),
          path_(std::move(path)),
          db_(std::move(db)),
          upsert_(std::move(upsert)),
          erase_(std::move(erase)),
          erase_all_(std::move(erase_all)) {}

private:
    void Stored(std::string_view key, const Value& value) override {
        sqlite3_stmt* st = upsert_.get();
        BindText(st, 1, key);
        sqlite3_bind_int(st, 2, static_cast<int>(value.kind));
        switch (value.kind) {
            case PrefKind::Float:
                // Every float is exactly representable as a double, so this reads back bit for bit.
                // SQLite keeps no NaN: it stores NULL, which loading turns back into NaN.
                sqlite3_bind_double(st, 3, static_cast<double>(value.f));
                break;
            case PrefKind::String: BindText(st, 3, value.s); break;
            case PrefKind::Int:
            case PrefKind::Bool:
            case PrefKind::Long: sqlite3_bind_int64(st, 3, value.i); break;
        }
        Run(st, fmt::format("save '{}'", Printable(key)));
    }

    void Erased(std::string_view key) override {
        BindText(erase_.get(), 1, key);
        Run(erase_.get(), fmt::format("delete '{}'", Printable(key)));
    }

    void ErasedAll() override { Run(erase_all_.get(), "delete all keys"); }

    // Each statement runs in autocommit mode, so it is committed once step returns. Busy means another
    // game on this store was committing for longer than the busy time-out: try again a few times.
    void Run(sqlite3_stmt* st, std::string_view what) {
        int rc = SQLITE_OK;
        for (int attempt = 0; attempt <= kBusyRetries; ++attempt) {
            rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (!IsBusy(rc)) break;
        }
        if (rc != SQLITE_DONE) {
            Log::Error(fmt::format("Preferences: could not {} in {} ({}); the change is kept for this session only",
                                   what, path_, sqlite3_errmsg(db_.get())));
        }
    }

    std::string path_;
    Db db_;  // declared before the statements so it is closed after they are finalised
    Stmt upsert_;
    Stmt erase_;
    Stmt erase_all_;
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
    std::unique_ptr<PreferenceStore> store;
    bool readOnly = false;
    bool damaged = false;  // NotAStore because of damage, not because the file is someone else's
    Values salvaged;       // NotAStore: the rows that still read
};

Opened Fail(OpenStatus status, std::string reason) {
    Opened out;
    out.status = status;
    out.reason = std::move(reason);
    return out;
}

Opened Success(std::unique_ptr<PreferenceStore> store, bool read_only) {
    Opened out;
    out.status = OpenStatus::Ok;
    out.store = std::move(store);
    out.readOnly = read_only;
    return out;
}

OpenStatus Classify(int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT) return OpenStatus::NotAStore;
    return IsBusy(rc) ? OpenStatus::Busy : OpenStatus::CannotOpen;
}

Opened SqlFailure(sqlite3* db, int rc) { return Fail(Classify(rc), Printable(sqlite3_errmsg(db))); }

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

// Returns SQLITE_OK with what it found (our table present, its columns right, anyone else's tables
// present), or the error that stopped the look.
int CheckShape(sqlite3* db, bool& exists, bool& shape_ok, bool& other_tables) {
    struct Column {
        std::string_view name;
        std::string_view type;
        int pk;
    };
    static constexpr Column kExpected[] = {{"key", "TEXT", 1}, {"kind", "INTEGER", 0}, {"value", "", 0}};

    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &raw, nullptr);
    Stmt st(raw);
    if (rc != SQLITE_OK) return rc;
    size_t n = 0;
    shape_ok = true;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        auto text = [&](int col) {
            const auto* t = sqlite3_column_text(st.get(), col);
            return std::string(t != nullptr ? reinterpret_cast<const char*>(t) : "");
        };
        if (n >= std::size(kExpected) || !SameWord(text(1), kExpected[n].name) ||
            !SameWord(text(2), kExpected[n].type) || sqlite3_column_int(st.get(), 5) != kExpected[n].pk) {
            shape_ok = false;
        }
        ++n;
    }
    if (rc != SQLITE_DONE) return rc;
    exists = n > 0;
    if (exists && n != std::size(kExpected)) shape_ok = false;

    // Counted without prefs itself: another game may create prefs between these two looks.
    std::string count;
    rc = Exec(db,
              "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
              "AND lower(name) <> 'prefs'",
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
            TakeRow(st.get(), values);
            if (rowid == kLast) return values;
            bad = rowid + 1;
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

// The page size a store file's header names, or 0 when the header does not read as one.
uint32_t PageSizeOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 100> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return 0;
    static constexpr char kMagic[] = "SQLite format 3";
    if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return 0;
    uint32_t size = (static_cast<uint32_t>(header[16]) << 8) | header[17];
    if (size == 1) size = 65536;
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0 ? size : 0;
}

// Copies at most `bytes` bytes of a file.
bool CopyPrefix(const std::string& from, const std::string& to, std::uintmax_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    std::array<char, 1 << 16> buf{};
    while (bytes > 0) {
        in.read(buf.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(bytes, buf.size())));
        const auto got = static_cast<std::uintmax_t>(in.gcount());
        if (got == 0) break;
        out.write(buf.data(), static_cast<std::streamsize>(got));
        bytes -= got;
    }
    out.flush();
    return !in.bad() && out.good();
}

// A file cut off inside a page reads the missing part as zeros, and SQLite would hand back rows with
// zeros in place of their last bytes. Such a file is salvaged from a copy (its WAL beside it) whose cut
// page is all zeros, which reads as a damaged page and is skipped like any other.
Values SalvageFile(const std::string& path, sqlite3* db) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    const uint32_t page = PageSizeOf(path);
    if (ec || page == 0 || size % page == 0) return Salvage(db);
    const std::string copy = path + ".salvage";
    auto remove_copy = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(copy + suffix, ec);
    };
    remove_copy();
    bool copied = CopyPrefix(path, copy, size / page * page);
    if (copied) {
        std::ofstream pad(copy, std::ios::binary | std::ios::app);
        const std::string zeros(page, '\0');
        copied = static_cast<bool>(pad.write(zeros.data(), static_cast<std::streamsize>(zeros.size())).flush());
    }
    if (copied && fs::exists(path + "-wal", ec)) copied = CopyPrefix(path + "-wal", copy + "-wal", UINTMAX_MAX);
    if (!copied) {
        remove_copy();
        return Salvage(db);  // no room for a copy (a read-only folder): the file as it is
    }
    Values values;
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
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

Opened Attempt(const std::string& path, Access access) {
    sqlite3* raw = nullptr;
    // The store is used from one thread, so SQLite's own connection mutex buys nothing.
    int rc = access == Access::ReadWrite
                 ? sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr)
                 : sqlite3_open_v2(FileUri(path, access == Access::ReadOnly ? "mode=ro" : "immutable=1").c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        return Fail(Classify(rc), db ? Printable(sqlite3_errmsg(db.get())) : "out of memory");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // If we reject the file, closing must not checkpoint a WAL into it: the moved-aside copy keeps its bytes.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    auto damaged = [&](std::string reason) {
        Opened out = Fail(OpenStatus::NotAStore, std::move(reason));
        out.damaged = true;
        out.readOnly = access != Access::ReadWrite || sqlite3_db_readonly(db.get(), "main") == 1;
        out.salvaged = SalvageFile(path, db.get());
        return out;
    };
    auto failure = [&](int code) {
        return Classify(code) == OpenStatus::NotAStore ? damaged(Printable(sqlite3_errmsg(db.get())))
                                                       : SqlFailure(db.get(), code);
    };

    // Look before writing anything, so a rejected file keeps the bytes we found (switching a rollback-mode
    // file to WAL would already rewrite its header).
    std::string check;
    if ((rc = Exec(db.get(), "PRAGMA quick_check", &check)) != SQLITE_OK) return failure(rc);
    if (check != "ok") return damaged("integrity check: " + Printable(check));

    bool exists = false;
    bool shape_ok = false;
    bool other_tables = false;
    if ((rc = CheckShape(db.get(), exists, shape_ok, other_tables)) != SQLITE_OK) return failure(rc);
    if (exists && !shape_ok) return Fail(OpenStatus::NotAStore, "table prefs has the wrong columns");
    if (other_tables) return Fail(OpenStatus::NotAStore, "holds tables that are not ours");

    const bool read_only = access != Access::ReadWrite || sqlite3_db_readonly(db.get(), "main") == 1;
    if (!read_only) {
        // WAL + synchronous=NORMAL: a commit returns once its frames are written to the WAL with write(),
        // i.e. handed to the OS. A killed process loses nothing the OS already has; only power loss or an
        // OS crash could drop the last commits, and even then the file stays consistent. FULL would add an
        // fsync per write, which buys power-loss durability we do not need for preferences. WAL also lets
        // a second game read while the first commits.
        std::string mode;
        if ((rc = Exec(db.get(), "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return failure(rc);
        if (mode != "wal") {
            // Rollback journals with synchronous=NORMAL still write the file before each commit returns.
            Log::Warning(fmt::format("Preferences: {} stays in journal mode '{}' (WAL not available)", path, mode));
        }
        if ((rc = Exec(db.get(), "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return failure(rc);
        // IF NOT EXISTS: a second game starting at the same moment may have created it since we looked.
        rc = Exec(db.get(),
                  "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                  "value)");
        if (rc != SQLITE_OK) return failure(rc);
    }

    Values values;
    if (exists || !read_only) {
        sqlite3_stmt* st_raw = nullptr;
        rc = sqlite3_prepare_v2(db.get(), "SELECT key, kind, value FROM prefs", -1, &st_raw, nullptr);
        Stmt st(st_raw);
        if (rc != SQLITE_OK) return failure(rc);
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            if (!TakeRow(st.get(), values)) {
                Log::Warning(
                    fmt::format("Preferences: ignored unreadable key '{}' in {}", Printable(KeyText(st.get())), path));
            }
        }
        if (rc != SQLITE_DONE) return failure(rc);
    }

    if (read_only) {
        return Success(std::make_unique<MemoryStore>(std::move(values)), true);
    }

    auto prepare = [&](const char* sql, Stmt& out) {
        sqlite3_stmt* st = nullptr;
        int prc = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        out.reset(st);
        return prc;
    };
    Stmt upsert;
    Stmt erase;
    Stmt erase_all;
    if ((rc = prepare("INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                      upsert)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs WHERE key = ?1", erase)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs", erase_all)) != SQLITE_OK) {
        return failure(rc);
    }
    // Accepted: closing may fold the WAL back into the file again.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return Success(std::make_unique<FileStore>(path, std::move(db), std::move(upsert), std::move(erase),
                                               std::move(erase_all), std::move(values)),
                   false);
}

// Busy is a lock, not damage: another game may be creating or committing to the same store. Wait for it
// (each statement already waits kBusyTimeoutMs) until kOpenPatience has passed.
Opened AttemptPatiently(const std::string& path, Access access) {
    const auto give_up = std::chrono::steady_clock::now() + kOpenPatience;
    for (;;) {
        Opened opened = Attempt(path, access);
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
std::string MoveAside(const std::string& path, std::error_code& ec) {
    for (unsigned n = 1;; ++n) {
        std::string aside = fmt::format("{}.corrupt-{}", path, n);
        if (fs::exists(aside, ec) || ec) {
            if (ec) return {};
            continue;
        }
        if (fs::exists(aside + "-wal", ec) || ec) {
            if (ec) return {};
            continue;
        }
        fs::rename(path, aside, ec);
        if (ec) return {};
        // A WAL with frames belongs to the damaged store and goes with it; an empty one is only what our
        // look created. Either way none may stay: SQLite would replay it into the fresh file.
        const std::string wal = path + "-wal";
        std::error_code wal_ec;
        if (auto size = fs::file_size(wal, wal_ec); !wal_ec) {
            if (size > 0) fs::rename(wal, aside + "-wal", wal_ec);
            if (size == 0 || wal_ec) fs::remove(wal, wal_ec);
            if (wal_ec) {
                ec = wal_ec;
                return {};
            }
        }
        std::error_code ignored;
        fs::remove(path + "-shm", ignored);  // only an index into the WAL; rebuilt on open
        return aside;
    }
}

}  // namespace

std::unique_ptr<PreferenceStore> MakeMemoryPreferenceStore() { return std::make_unique<MemoryStore>(); }

std::unique_ptr<PreferenceStore> OpenPreferenceFile(const std::string& path) {
    // Without a usable file the game still runs, on a memory store holding whatever could be read.
    auto fallback = [&](std::string_view reason, Values values = {}) -> std::unique_ptr<PreferenceStore> {
        Log::Error(fmt::format("Preferences: cannot open {} ({}); using a memory store, changes will not be saved",
                               path, reason));
        return std::make_unique<MemoryStore>(std::move(values));
    };
    if (path.empty()) return fallback("empty path");

    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) return fallback(fmt::format("cannot create {}: {}", parent.string(), ec.message()));

    Opened opened = AttemptPatiently(path, Access::ReadWrite);
    if (opened.status == OpenStatus::CannotOpen && fs::is_regular_file(path, ec)) {
        // A file or folder we may not write still holds the player's values: read them without writing.
        Opened read = AttemptPatiently(path, Access::ReadOnly);
        if (read.status == OpenStatus::CannotOpen) read = AttemptPatiently(path, Access::Immutable);
        if (read.status != OpenStatus::CannotOpen) opened = std::move(read);
    }
    if (opened.status == OpenStatus::Busy) {
        return fallback(fmt::format("{}: another program holds its lock", opened.reason));
    }

    if (opened.status == OpenStatus::NotAStore) {
        const std::string what = opened.damaged ? "is damaged" : "is not a valid preference store";
        Values kept = std::move(opened.salvaged);
        const size_t count = kept.size();
        if (opened.readOnly) {
            Log::Error(
                fmt::format("Preferences: {} {} ({}) and read-only; using the {} keys that still read, "
                            "changes will not be saved",
                            path, what, opened.reason, count));
            return std::make_unique<MemoryStore>(std::move(kept));
        }
        std::string aside = MoveAside(path, ec);
        if (aside.empty()) {
            return fallback(fmt::format("{} ({}) and moving it aside failed: {}", what, opened.reason, ec.message()),
                            std::move(kept));
        }
        Log::Warning(fmt::format("Preferences: {} {} ({}); moved it to {} and started a fresh store{}", path, what,
                                 opened.reason, aside,
                                 opened.damaged ? fmt::format(" with the {} keys that still read", count) : ""));
        opened = AttemptPatiently(path, Access::ReadWrite);
        if (opened.status != OpenStatus::Ok) return fallback(opened.reason, std::move(kept));
        for (const auto& [key, value] : kept) PutValue(*opened.store, key, value);
    }
    if (opened.status != OpenStatus::Ok) return fallback(opened.reason);
    if (opened.readOnly) {
        Log::Error(fmt::format("Preferences: {} is read-only; using its values, changes will not be saved", path));
    }
    return std::move(opened.store);
}

}  // namespace engine

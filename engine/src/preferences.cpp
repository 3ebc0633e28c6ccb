#include "engine/preferences.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "engine/log.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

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
        Run(st, fmt::format("save '{}'", key));
    }

    void Erased(std::string_view key) override {
        BindText(erase_.get(), 1, key);
        Run(erase_.get(), fmt::format("delete '{}'", key));
    }

    void ErasedAll() override { Run(erase_all_.get(), "delete all keys"); }

    // Each statement runs in autocommit mode, so it is committed once step returns.
    void Run(sqlite3_stmt* st, std::string_view what) {
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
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

enum class OpenStatus { Ok, NotAStore, CannotOpen };

struct Opened {
    OpenStatus status = OpenStatus::CannotOpen;
    std::string reason;
    std::unique_ptr<PreferenceStore> store;
};

Opened Fail(OpenStatus status, std::string reason) { return Opened{status, std::move(reason), nullptr}; }

// Damage means the bytes are not our store; anything else (permissions, a directory, locks, I/O) means
// we could not look at them, and they must be left where they are.
OpenStatus Classify(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ? OpenStatus::NotAStore
                                                                                             : OpenStatus::CannotOpen;
}

Opened SqlFailure(sqlite3* db, int rc) { return Fail(Classify(rc), sqlite3_errmsg(db)); }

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

    std::string count;
    rc = Exec(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
              &count);
    other_tables = count != (exists ? "1" : "0");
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

Opened Attempt(const std::string& path) {
    sqlite3* raw = nullptr;
    // The store is used from one thread, so SQLite's own connection mutex buys nothing.
    int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        return Fail(OpenStatus::CannotOpen, db ? sqlite3_errmsg(db.get()) : "out of memory");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // If we reject the file, closing must not checkpoint a WAL into it: the moved-aside copy keeps its bytes.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // Look before writing anything, so a rejected file keeps the bytes we found (switching a rollback-mode
    // file to WAL would already rewrite its header).
    std::string check;
    if ((rc = Exec(db.get(), "PRAGMA quick_check", &check)) != SQLITE_OK) return SqlFailure(db.get(), rc);
    if (check != "ok") return Fail(OpenStatus::NotAStore, "integrity check: " + check);

    bool exists = false;
    bool shape_ok = false;
    bool other_tables = false;
    if ((rc = CheckShape(db.get(), exists, shape_ok, other_tables)) != SQLITE_OK) return SqlFailure(db.get(), rc);
    if (exists && !shape_ok) return Fail(OpenStatus::NotAStore, "table prefs has the wrong columns");
    if (other_tables) return Fail(OpenStatus::NotAStore, "holds tables that are not ours");

    // WAL + synchronous=NORMAL: a commit returns once its frames are written to the WAL with write(), i.e.
    // handed to the OS. A killed process loses nothing the OS already has; only power loss or an OS crash
    // could drop the last commits, and even then the file stays consistent. FULL would add an fsync per
    // write, which buys power-loss durability we do not need for preferences.
    std::string mode;
    if ((rc = Exec(db.get(), "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return SqlFailure(db.get(), rc);
    if (mode != "wal") {
        // Rollback journals with synchronous=NORMAL still write the file before each commit returns.
        Log::Warning(fmt::format("Preferences: {} stays in journal mode '{}' (WAL not available)", path, mode));
    }
    if ((rc = Exec(db.get(), "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return SqlFailure(db.get(), rc);

    if (!exists) {
        rc = Exec(db.get(), "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
        if (rc != SQLITE_OK) return SqlFailure(db.get(), rc);
    }

    Values values;
    {
        sqlite3_stmt* st_raw = nullptr;
        rc = sqlite3_prepare_v2(db.get(), "SELECT key, kind, value FROM prefs", -1, &st_raw, nullptr);
        Stmt st(st_raw);
        if (rc != SQLITE_OK) return SqlFailure(db.get(), rc);
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            const auto* key_text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
            std::string key(key_text != nullptr ? key_text : "",
                            static_cast<size_t>(sqlite3_column_bytes(st.get(), 0)));
            Value value;
            if (sqlite3_column_type(st.get(), 0) == SQLITE_TEXT && ReadRow(st.get(), value)) {
                values.emplace(std::move(key), std::move(value));
            } else {
                Log::Warning(fmt::format("Preferences: ignored unreadable key '{}' in {}", key, path));
            }
        }
        if (rc != SQLITE_DONE) return SqlFailure(db.get(), rc);
    }

    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        Log::Error(fmt::format("Preferences: {} is read-only; changes will not be saved", path));
        return Opened{OpenStatus::Ok, {}, std::make_unique<MemoryStore>(std::move(values))};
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
        return SqlFailure(db.get(), rc);
    }
    // Accepted: closing may fold the WAL back into the file again.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return Opened{OpenStatus::Ok,
                  {},
                  std::make_unique<FileStore>(path, std::move(db), std::move(upsert), std::move(erase),
                                              std::move(erase_all), std::move(values))};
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
    auto fallback = [&](std::string_view reason) -> std::unique_ptr<PreferenceStore> {
        Log::Error(fmt::format("Preferences: cannot open {} ({}); using a memory store, changes will not be saved",
                               path, reason));
        return MakeMemoryPreferenceStore();
    };
    if (path.empty()) return fallback("empty path");

    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) return fallback(fmt::format("cannot create {}: {}", parent.string(), ec.message()));

    Opened opened = Attempt(path);
    if (opened.status == OpenStatus::NotAStore) {
        std::string aside = MoveAside(path, ec);
        if (aside.empty()) {
            return fallback(fmt::format("not a valid preference store ({}) and moving it aside failed: {}",
                                        opened.reason, ec.message()));
        }
        Log::Warning(
            fmt::format("Preferences: {} is not a valid preference store ({}); moved it to {} and started "
                        "a fresh store",
                        path, opened.reason, aside));
        opened = Attempt(path);
    }
    if (opened.status != OpenStatus::Ok) return fallback(opened.reason);
    return std::move(opened.store);
}

}  // namespace engine

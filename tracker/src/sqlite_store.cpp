/*
 * Stores tracker data in a SQLite file through one connection that many threads share. Methods
 * that need the database pass a lambda to Write, which wraps it in a Job; Submit gathers the jobs
 * of waiting threads, and RunBatch runs them one after another in a single transaction on one
 * caller's thread. Reads take the same road, so the connection, the cached statements and the id
 * generator are used by one thread at a time without locks of their own. Helpers such as Scalar
 * and Rows do not queue, so they belong inside a job.
 */
#include "tracker/sqlite_store.hpp"

#include <sqlite3.h>

#include <exception>
#include <limits>
#include <optional>
#include <type_traits>

#include "schema.hpp"
#include "summary_sql.hpp"

namespace tracker {
namespace {}  // namespace

// A cached statement in use: bound on creation, reset when it goes out of scope.
class SqliteStore::Statement {
public:
    // The cache hands out one sqlite3_stmt per SQL text, so two live Statements with the same SQL
    // would share it and disturb each other's bindings and position.
    Statement(SqliteStore& store, const char* sql) : _db(store._db), _stmt(store.Prepare(sql)) {}
    ~Statement() {
        // The cache still owns the statement, so it is reset, not finalized. Without the reset the
        // next Bind would fail, because SQLite refuses to bind to a statement that has been
        // stepped.
        sqlite3_reset(_stmt);
        // A reset keeps the old bindings; clearing them turns a parameter that a later use forgets
        // to bind into NULL instead of a stale value.
        sqlite3_clear_bindings(_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter indexes start at 1, while the column indexes of the readers below start at 0.
    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(_stmt, index, value));
        return *this;
    }
    Statement& Bind(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the string may die
        // before Step runs.
        Check(sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, const std::optional<std::string>& value) {
        if (value) return Bind(index, *value);
        Check(sqlite3_bind_null(_stmt, index));
        return *this;
    }
    // True while there is a row to read.
    bool Step() {
        // Any other code, such as a constraint failure or a lock that stayed busy, becomes an
        // exception; inside a job, RunBatch catches it and rolls that job back.
        int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string("database: ") + sqlite3_errmsg(_db));
    }
    void Run() { Step(); }
    // SQLite counts the rows of the connection's last finished write, not of this statement, so
    // read it straight after Run. An insert skipped by OR IGNORE counts 0.
    int Changes() const { return sqlite3_changes(_db); }
    std::int64_t Int(int column) const { return sqlite3_column_int64(_stmt, column); }
    double Real(int column) const { return sqlite3_column_double(_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }
    // The text is copied because SQLite's pointer dies at the next step or reset. The length is
    // asked for after the text, since fetching the text may convert the value and change its size.
    // NULL reads as an empty string.
    std::string Text(int column) const {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
        return text == nullptr ? std::string{}
                               : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column)));
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw StoreError(std::string("database: ") + sqlite3_errmsg(_db));
    }
    sqlite3* _db;
    sqlite3_stmt* _stmt;
};

namespace {

// Rolls back unless committed (the migrations; requests run in the writer's transactions).
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so what is read inside the transaction can't be
    // changed by another process before the commit.
    explicit Transaction(sqlite3* db) : _db(db) { Run("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!_done) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        if (_done) return;
        Run("COMMIT");
        // Set only once COMMIT has worked; if it throws, the destructor still rolls back.
        _done = true;
    }

private:
    void Run(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message != nullptr ? message : "unknown error";
            sqlite3_free(message);
            throw StoreError("database: " + text);
        }
    }
    sqlite3* _db;
    bool _done = false;
};

}  // namespace

SqliteStore::SqliteStore(const std::filesystem::path& file) : _random(std::random_device{}()) {
    // NOMUTEX turns off SQLite's own locking of the connection, so the one-writer rule kept by
    // Submit is what stops threads from using it at once.
    if (sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed; the message must be read before the close. The handle is null only when memory
        // ran out.
        std::string why = _db != nullptr ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw StoreError("cannot open " + file.string() + ": " + why);
    }
    try {
        // Waits up to 5000 ms for another connection's lock before giving up. It comes first so
        // that the journal change and the migrations wait too.
        sqlite3_busy_timeout(_db, 5000);
        // A killed process loses nothing committed under WAL with NORMAL; only a power cut could.
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Migrate();
    } catch (...) {
        sqlite3_close(_db);
        _db = nullptr;
        throw;
    }
}

SqliteStore::~SqliteStore() {
    // Statements go before the connection, because sqlite3_close refuses to close one that still
    // has unfinalized statements.
    for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
    sqlite3_close(_db);
}

// Compiles a query on first use and returns the same statement from then on. A failed compile
// throws before the cache is touched, so the next call tries again.
sqlite3_stmt* SqliteStore::Prepare(const char* sql) {
    auto it = _statements.find(sql);
    if (it != _statements.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw StoreError(std::string("database: ") + sqlite3_errmsg(_db));
    _statements.emplace(sql, stmt);
    return stmt;
}

// Runs one or more statements from a string without caching them and drops any rows. RunBatch
// relies on it throwing when a statement fails.
void SqliteStore::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        throw StoreError("database: " + text);
    }
}

// A request's work for the writer, and how it went.
struct SqliteStore::Job {
    // Refers to locals of the waiting Write call. They stay alive because Submit returns only
    // after the job is done.
    std::function<void()> run;
    // Filled in by the writing thread and rethrown by Submit on the thread that asked.
    std::exception_ptr error;
    // Read and written only under _queueMutex.
    bool done = false;
    std::condition_variable wake;
};

// Runs work as a queued job and returns its result once the batch has committed, or throws its
// error. Work must not call Write again, directly or through another method: the writer would wait
// for itself forever.
template <typename Work>
auto SqliteStore::Write(Work&& work) -> decltype(work()) {
    using Result = decltype(work());
    Job job;
    if constexpr (std::is_void_v<Result>) {
        job.run = [&] { work(); };
        Submit(job);
    } else {
        // Optional lets Result do without a default constructor. It is filled whenever Submit
        // returns normally, since a job that failed or never ran makes Submit throw.
        std::optional<Result> result;
        job.run = [&] { result.emplace(work()); };
        Submit(job);
        return std::move(*result);
    }
}

// The first caller to find nobody writing writes for everyone waiting: its own job and all that came
// while the last batch ran, in one transaction. Alone it writes at once; under load many share a commit.
// Each waiter is woken by itself, when its job is done or it is next to write.
void SqliteStore::Submit(Job& job) {
    std::unique_lock lock(_queueMutex);
    _queue.push_back(&job);
    std::vector<Job*> batch;
    // Say A writes alone while B and C queue up. A finishes and wakes B, which takes both jobs,
    // runs them and wakes C, whose job is then already done. A newcomer may take the queue before
    // B wakes, so a woken thread checks the state again.
    while (!job.done) {
        if (_writing) {
            job.wake.wait(lock);
            continue;
        }
        _writing = true;
        // A job that isn't done while nobody is writing must still be queued, so this batch always
        // includes the caller's own. New arrivals collect in the emptied queue.
        batch.swap(_queue);
        lock.unlock();
        // Runs unlocked so that others can queue meanwhile. RunBatch puts failures into the jobs
        // instead of throwing; an exception here would leave _writing set and the waiters asleep.
        RunBatch(batch);
        lock.lock();
        for (Job* j : batch) {
            j->done = true;
            // Notified while the lock is held: the Job lives on the waiter's stack and may vanish
            // as soon as that thread sees done.
            if (j != &job) j->wake.notify_one();
        }
        batch.clear();
        _writing = false;
        // Waking the first is enough, since whoever writes next takes the whole queue.
        if (!_queue.empty()) _queue.front()->wake.notify_one();
    }
    if (job.error) std::rethrow_exception(job.error);
}

// Leaves an error in each job whose work was not committed. failAll keeps errors already set, so a
// job that failed by itself reports its own cause.
void SqliteStore::RunBatch(const std::vector<Job*>& batch) {
    auto failAll = [&](std::exception_ptr error, std::size_t from) {
        for (std::size_t i = from; i < batch.size(); ++i)
            if (!batch[i]->error) batch[i]->error = error;
    };
    try {
        // Takes the write lock before any job runs, so a wait for another process ends here; if it
        // fails, no job has run and all get the error.
        Exec("BEGIN IMMEDIATE");
    } catch (...) {
        return failAll(std::current_exception(), 0);
    }
    // Each job is a savepoint, so one that fails takes back only its own rows; a lone job needs none.
    const bool alone = batch.size() == 1;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Job& job = *batch[i];
        try {
            if (!alone) Exec("SAVEPOINT job");
            job.run();
            if (!alone) Exec("RELEASE job");
        } catch (...) {
            job.error = std::current_exception();
            // Autocommit is on again when SQLite has ended the transaction by itself, as it can on
            // a full disk. Earlier jobs have then lost their rows too, so in a batch of three
            // where the second fails this way, all three report an error.
            if (alone || sqlite3_get_autocommit(_db) != 0) {
                // The transaction is gone (some errors end it): nothing after this runs outside one.
                sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
                return failAll(job.error, 0);
            }
            // ROLLBACK TO undoes the rows but leaves the savepoint open, so RELEASE must follow.
            // The loop then goes on, and the other jobs can still commit.
            sqlite3_exec(_db, "ROLLBACK TO job; RELEASE job", nullptr, nullptr, nullptr);
        }
    }
    try {
        // Callers wait until this is over, so a result they receive rests on committed rows. If it
        // fails, jobs that seemed to succeed get the error.
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        failAll(std::current_exception(), 0);
    }
}

void SqliteStore::Migrate() {
    // Held from before the version is read: of two processes starting together, the second waits,
    // then sees the first one's versions and skips them.
    Transaction tx(_db);
    Exec(std::string(detail::kVersionTable).c_str());
    const std::int64_t at = Scalar("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    for (const auto& step : detail::kMigrations) {
        // With version 2 stored, steps 1 and 2 are skipped and step 3 runs. A new step therefore
        // needs a number above those already released, or existing databases pass over it.
        if (step.version <= at) continue;
        Exec(std::string(step.sqlite).c_str());
        // Recorded in the same transaction as the step, so a failure undoes both and the next
        // start tries again.
        Statement done(*this, "INSERT INTO schema_version (version) VALUES (?)");
        done.Bind(1, std::int64_t{step.version}).Run();
    }
    tx.Commit();
}

// Returns the first column of the first row, or 0 if there is no row or the value is NULL.
std::int64_t SqliteStore::Scalar(const char* sql) {
    Statement s(*this, sql);
    return s.Step() ? s.Int(0) : 0;
}

Player SqliteStore::Register(const Registration& r, std::int64_t nowMs,
                             const std::function<std::pair<int, int>()>& assign) {
    // Lookup and insert form one job, so two calls for the same new device can't both find
    // nothing. The second takes the update path.
    return Write([&] {
        Player player;
        {
            // The inner block ends the query before the writes begin.
            Statement find(*this,
                           "SELECT id, ab_test_id, ab_test_group FROM players WHERE game_id = ? AND device_id = ?");
            find.Bind(1, r.gameId).Bind(2, r.deviceId);
            if (find.Step()) {
                player.id = find.Int(0);
                player.abTestId = static_cast<int>(find.Int(1));
                player.abTestGroup = static_cast<int>(find.Int(2));
            }
        }
        // Relies on Player starting with id 0 to mean not found; drawn ids lie above 2^53 and
        // can't be 0.
        if (player.id != 0) {
            // first_seen and the test group are left alone, so a returning player stays in their
            // group. A NULL advertiser id keeps the stored one.
            Statement update(*this,
                             "UPDATE players SET last_seen = ?, platform = ?, environment = ?, user_age = ?, lang = ?, "
                             "device_model = ?, device_os = ?, client_version = ?, "
                             "advertiser_id = COALESCE(?, advertiser_id) WHERE id = ?");
            update.Bind(1, nowMs).Bind(2, r.platform).Bind(3, r.environment).Bind(4, r.userAge).Bind(5, r.lang);
            update.Bind(6, r.deviceModel).Bind(7, r.deviceOs).Bind(8, r.clientVersion).Bind(9, r.advertiserId);
            update.Bind(10, player.id).Run();
        } else {
            player.isNew = true;
            // Asked only for new players; without a callback both values are 0. It runs on the
            // writing thread, so it must not call back into methods that queue.
            std::tie(player.abTestId, player.abTestGroup) = assign ? assign() : std::pair{0, 0};
            // Ids above 2^53 on purpose: a client that reads them as doubles breaks here, not in production.
            std::uniform_int_distribution<std::int64_t> ids((std::int64_t{1} << 53) + 1,
                                                            std::numeric_limits<std::int64_t>::max());
            // Draws again while the id is taken in any game, as the check does not filter by game.
            for (;;) {
                player.id = ids(_random);
                Statement taken(*this, "SELECT 1 FROM players WHERE id = ?");
                taken.Bind(1, player.id);
                if (!taken.Step()) break;
            }
            Statement insert(
                *this,
                "INSERT INTO players (id, game_id, device_id, first_seen, last_seen, platform, environment, "
                "user_age, lang, device_model, device_os, client_version, ab_test_id, ab_test_group, "
                "advertiser_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            insert.Bind(1, player.id).Bind(2, r.gameId).Bind(3, r.deviceId).Bind(4, nowMs).Bind(5, nowMs);
            insert.Bind(6, r.platform)
                .Bind(7, r.environment)
                .Bind(8, r.userAge)
                .Bind(9, r.lang)
                .Bind(10, r.deviceModel);
            insert.Bind(11, r.deviceOs).Bind(12, r.clientVersion).Bind(13, std::int64_t{player.abTestId});
            insert.Bind(14, std::int64_t{player.abTestGroup}).Bind(15, r.advertiserId).Run();
        }
        return player;
    });
}

bool SqliteStore::HasPlayer(std::int64_t gameId, std::int64_t playerId) {
    // Players are never removed, so one found once is known for good; another process's new player is
    // looked up the first time.
    {
        std::lock_guard lock(_knownMutex);
        // This lock is released before the query, so a thread waiting in the queue does not hold
        // up those whose player is known.
        if (_known.count({gameId, playerId}) != 0) return true;
    }
    const bool found = Write([&] {
        Statement s(*this, "SELECT 1 FROM players WHERE id = ? AND game_id = ?");
        s.Bind(1, playerId).Bind(2, gameId);
        return s.Step();
    });
    // Only a hit is remembered; a player missing now may be registered later.
    if (found) {
        std::lock_guard lock(_knownMutex);
        _known.insert({gameId, playerId});
    }
    return found;
}

void SqliteStore::SetPlayerText(std::int64_t playerId, PlayerText field, const std::string& value) {
    Write([&] {
        // A column name can't be a bound parameter, hence one fixed statement per field. Whatever
        // is neither of the first two goes to attribution. An unknown player id changes no row and
        // raises no error.
        const char* sql = field == PlayerText::AdvertiserId ? "UPDATE players SET advertiser_id = ? WHERE id = ?"
                          : field == PlayerText::PushToken  ? "UPDATE players SET push_token = ? WHERE id = ?"
                                                            : "UPDATE players SET attribution = ? WHERE id = ?";
        Statement s(*this, sql);
        s.Bind(1, value).Bind(2, playerId).Run();
    });
}

void SqliteStore::SetAbTest(std::int64_t playerId, int testId, int group) {
    Write([&] {
        Statement s(*this, "UPDATE players SET ab_test_id = ?, ab_test_group = ? WHERE id = ?");
        s.Bind(1, std::int64_t{testId}).Bind(2, std::int64_t{group}).Bind(3, playerId).Run();
    });
}

int SqliteStore::AddSessionEntries(std::int64_t playerId, const std::vector<SessionEntry>& entries,
                                   std::int64_t nowMs) {
    return Write([&] {
        int added = 0;
        for (const auto& e : entries) {
            Statement s(*this,
                        "INSERT OR IGNORE INTO sessions (k, player_id, started_at, duration, impressions, received_at) "
                        "VALUES (?, ?, ?, ?, ?, ?)");
            s.Bind(1, e.key).Bind(2, playerId).Bind(3, e.startedAt).Bind(4, e.duration).Bind(5, e.impressions);
            s.Bind(6, nowMs).Run();
            // Adds 1 for a new row and 0 for one skipped by a constraint: three entries with the
            // second skipped give 1 + 0 + 1 = 2.
            added += s.Changes();
        }
        return added;
    });
}

int SqliteStore::ConfirmKeys(const std::vector<std::string>& keys, std::int64_t nowMs) {
    return Write([&] {
        int added = 0;
        for (const auto& key : keys) {
            Statement s(*this, "INSERT OR IGNORE INTO confirmed_keys (k, confirmed_at) VALUES (?, ?)");
            s.Bind(1, key).Bind(2, nowMs).Run();
            added += s.Changes();
        }
        return added;
    });
}

void SqliteStore::AddLegacySession(const LegacySession& l, std::int64_t nowMs) {
    Write([&] {
        Statement s(*this,
                    "INSERT INTO legacy_sessions (player_id, duration, rewarded, interstitial, banner, est_banner, "
                    "est_interstitial, est_rewarded, received_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.Bind(1, l.playerId).Bind(2, l.duration).Bind(3, l.rewarded).Bind(4, l.interstitial).Bind(5, l.banner);
        s.Bind(6, l.estBanner).Bind(7, l.estInterstitial).Bind(8, l.estRewarded).Bind(9, nowMs).Run();
    });
}

void SqliteStore::AddProgress(std::int64_t playerId, const std::vector<ProgressRecord>& records, std::int64_t nowMs) {
    Write([&] {
        // Insert order matters, as kStoppedSql takes the highest id as a player's last record. One
        // failing record takes back the whole list.
        for (const auto& r : records) {
            Statement s(*this,
                        "INSERT INTO progress (player_id, step_name, step_count, step_duration, status, received_at) "
                        "VALUES (?, ?, ?, ?, ?, ?)");
            s.Bind(1, playerId).Bind(2, r.stepName).Bind(3, r.stepCount).Bind(4, r.stepDuration);
            s.Bind(5, std::int64_t{r.status}).Bind(6, nowMs).Run();
        }
    });
}

std::int64_t SqliteStore::AddPayment(const Payment& p, std::int64_t nowMs) {
    return Write([&] {
        Statement s(*this,
                    "INSERT INTO payments (player_id, is_subscription, receipt, price, currency, user_initiated, "
                    "received_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        s.Bind(1, p.playerId).Bind(2, std::int64_t{p.isSubscription}).Bind(3, p.receipt).Bind(4, p.price);
        s.Bind(5, p.currency).Bind(6, std::int64_t{p.userInitiated}).Bind(7, nowMs).Run();
        // The row id belongs to the connection, so it has to be read inside the job, before
        // another job inserts.
        return sqlite3_last_insert_rowid(_db);
    });
}

void SqliteStore::AddPerformance(const PerformanceReport& p, std::int64_t nowMs) {
    Write([&] {
        Statement s(
            *this,
            "INSERT INTO performance (game_id, device_model, device_os, quality_setting, initial_fps, final_fps, "
            "received_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        s.Bind(1, p.gameId).Bind(2, p.deviceModel).Bind(3, p.deviceOs).Bind(4, p.qualitySetting);
        s.Bind(5, p.initialFps).Bind(6, p.finalFps).Bind(7, nowMs).Run();
    });
}

template <typename Row, typename Read>
std::vector<Row> SqliteStore::Rows(const char* sql, const Read& read) {
    // read sees the statement on its current row and must copy what it needs, because the next
    // Step replaces it.
    std::vector<Row> rows;
    Statement s(*this, sql);
    while (s.Step()) rows.push_back(read(s));
    return rows;
}

StoreSummary SqliteStore::Summary() {
    // One job for all queries, so the figures describe the same state of the data; other callers
    // wait until it ends.
    return Write([&] {
        StoreSummary out;
        out.totals.players = Scalar("SELECT COUNT(*) FROM players");
        out.totals.sessionEntries = Scalar("SELECT COUNT(*) FROM sessions");
        out.totals.confirmedKeys = Scalar("SELECT COUNT(*) FROM confirmed_keys");
        out.totals.legacySessions = Scalar("SELECT COUNT(*) FROM legacy_sessions");
        out.totals.progressRecords = Scalar("SELECT COUNT(*) FROM progress");
        out.totals.payments = Scalar("SELECT COUNT(*) FROM payments");
        out.totals.performanceReports = Scalar("SELECT COUNT(*) FROM performance");
        // An empty advertiser id or push token counts as absent, but attribution only has to be
        // non-NULL.
        out.players = Rows<StoreSummary::PlayerRow>(
            "SELECT id, device_id, first_seen, last_seen, platform, client_version, ab_test_id, ab_test_group, "
            "advertiser_id IS NOT NULL AND advertiser_id <> '', attribution IS NOT NULL, "
            "push_token IS NOT NULL AND push_token <> '' FROM players ORDER BY last_seen DESC LIMIT 50",
            [](const Statement& s) {
                return StoreSummary::PlayerRow{s.Int(0),      s.Text(1),     s.Int(2),      s.Int(3),
                                               s.Int(4),      s.Text(5),     s.Int(6),      s.Int(7),
                                               s.Int(8) != 0, s.Int(9) != 0, s.Int(10) != 0};
            });
        // started_at is in seconds and received_at in milliseconds, hence the division: 86400000 /
        // 1000 = 86400, which is 1970-01-02. Legacy sessions count on the day they arrived.
        out.days = Rows<StoreSummary::Day>(
            "SELECT day, COUNT(DISTINCT player_id), COUNT(*), SUM(duration) FROM ("
            "SELECT date(started_at, 'unixepoch') AS day, player_id, duration FROM sessions UNION ALL "
            "SELECT date(received_at / 1000, 'unixepoch'), player_id, duration FROM legacy_sessions) "
            "GROUP BY day ORDER BY day DESC LIMIT 30",
            [](const Statement& s) {
                return StoreSummary::Day{s.Text(0), s.Int(1), s.Int(2), s.Int(3)};
            });
        // A status other than 0 or 1 adds to neither count, yet its duration is summed. GameStart
        // sorts first because its comparison gives 0; ordering by length then puts Level2 before
        // Level10.
        out.funnel = Rows<StoreSummary::Step>(
            "SELECT step_name, COUNT(DISTINCT player_id), "
            "SUM(CASE WHEN status = 1 THEN step_count ELSE 0 END), "
            "SUM(CASE WHEN status = 0 THEN step_count ELSE 0 END), SUM(step_duration) FROM progress "
            "GROUP BY step_name ORDER BY step_name <> 'GameStart', length(step_name), step_name LIMIT 200",
            [](const Statement& s) {
                return StoreSummary::Step{s.Text(0), s.Int(1), s.Int(2), s.Int(3), s.Int(4)};
            });
        out.quality = Rows<StoreSummary::Quality>(
            "SELECT quality_setting, COUNT(*), AVG(initial_fps), AVG(final_fps) FROM performance "
            "GROUP BY quality_setting ORDER BY quality_setting",
            [](const Statement& s) {
                return StoreSummary::Quality{s.Int(0), s.Int(1), s.Real(2), s.Real(3)};
            });
        const auto stopped = Rows<std::pair<std::string, std::int64_t>>(detail::kStoppedSql, [](const Statement& s) {
            return std::pair{s.Text(0), s.Int(1)};
        });
        // Matched by name in memory. A step where nobody stopped finds no match and keeps its
        // initial value.
        for (auto& step : out.funnel)
            for (const auto& [name, count] : stopped)
                if (name == step.stepName) step.stopped = count;
        // A player first seen on day 100 who returns on days 103 and 107 counts in day3 and day7,
        // but not in day1.
        out.cohorts = Rows<StoreSummary::Cohort>(detail::kCohortsSql, [](const Statement& s) {
            return StoreSummary::Cohort{DayText(s.Int(0)), s.Int(1), s.Int(2), s.Int(3), s.Int(4)};
        });
        // The query sums progress and sessions per player before joining, so several rows on one
        // side don't multiply the other. Legacy sessions are not included.
        out.groups = Rows<StoreSummary::Group>(detail::kGroupsSql, [](const Statement& s) {
            return StoreSummary::Group{s.Int(0), s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5), s.Int(6)};
        });
        return out;
    });
}

}  // namespace tracker

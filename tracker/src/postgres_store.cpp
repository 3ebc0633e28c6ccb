/*
 * Stores player, session, payment, progress and performance records in PostgreSQL through libpq,
 * and reads them back as one summary. A fixed set of connections is opened and the schema brought
 * up to date in the constructor; after that, each database method takes a connection by building a
 * Lease, runs its SQL through it, and gives it back when the Lease goes out of scope. The idle
 * list is shared between threads under a mutex, and a caller waits when it is empty. Values travel
 * as text parameters in both directions, and a failed statement surfaces as a StoreError.
 */
#include "tracker/postgres_store.hpp"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "schema.hpp"
#include "summary_sql.hpp"

namespace tracker {
namespace {

using Param = std::optional<std::string>;

// Lets unique_ptr clear a result on every path, including when a failed statement throws.
struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// The text lives in the connection and is replaced by later libpq calls, so it is copied at once.
// Trailing newlines and spaces are dropped to keep it on one line's end.
std::string Why(PGconn* conn) {
    std::string text = PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return "database: " + text;
}

// Results arrive in text format, so the digits are parsed here. NULL becomes 0, which also covers
// a SUM over nothing but NULLs.
std::int64_t Int(PGresult* r, int row, int column) {
    if (PQgetisnull(r, row, column)) return 0;
    return std::strtoll(PQgetvalue(r, row, column), nullptr, 10);
}
double Real(PGresult* r, int row, int column) {
    return PQgetisnull(r, row, column) ? 0.0 : std::strtod(PQgetvalue(r, row, column), nullptr);
}
// Takes the length from libpq instead of searching for a terminator. A NULL column has length 0
// and comes out as an empty string.
std::string Text(PGresult* r, int row, int column) {
    return std::string(PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column)));
}
// The server writes booleans as "t" or "f". NULL reads as an empty string, whose first character
// is the terminator, so it counts as false.
bool Bool(PGresult* r, int row, int column) { return PQgetvalue(r, row, column)[0] == 't'; }

std::string N(std::int64_t v) { return std::to_string(v); }

}  // namespace

// One leased connection: statements with text parameters, errors as StoreError.
class PostgresStore::Lease {
public:
    // Blocks until a connection is idle. A method that already holds a Lease should not build a
    // second one: with a pool of one it would wait for itself forever.
    explicit Lease(PostgresStore& store) : _store(store), _conn(store.Acquire()) {}
    ~Lease() {
        // A connection left inside a failed transaction is rolled back before anyone else takes it.
        if (PQtransactionStatus(_conn) != PQTRANS_IDLE) Result(PQexec(_conn, "ROLLBACK"));
        _store.Release(_conn);
    }
    // A copy would put the same connection into the idle list twice, and two threads could then
    // use it at once.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Sends a single statement with its parameters apart from the SQL, so values need no quoting.
    // An empty optional is sent as SQL NULL, while an empty string stays an empty string.
    Result Run(const std::string& sql, const std::vector<Param>& params = {}) {
        std::vector<const char*> values;
        values.reserve(params.size());
        // These pointers borrow from params, which must stay unchanged until the call below
        // returns.
        for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
        Result r(PQexecParams(_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0));
        // libpq returns a null result when it could not send the command or ran out of memory;
        // that is treated like a fatal error.
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string why = r ? PQresultErrorMessage(r.get()) : Why(_conn);
            // The five-character SQLSTATE is present only when the server reported the error. It
            // is copied into the exception before the result is cleared.
            const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
            while (!why.empty() && why.back() == '\n') why.pop_back();
            throw Failure(why, state != nullptr ? state : "");
        }
        return r;
    }
    // Several statements in one text, without parameters (a schema step).
    void Script(const std::string& sql) {
        // Unlike PQexecParams, PQexec accepts several statements and returns the result of the
        // last one, stopping at the first error. The check below accepts only a command status, so
        // a script must not end in a SELECT.
        Result r(PQexec(_conn, sql.c_str()));
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw StoreError(Why(_conn));
    }
    // Rows affected by an INSERT or UPDATE; rows skipped by ON CONFLICT DO NOTHING are not
    // counted.
    int Changed(const Result& r) const { return std::atoi(PQcmdTuples(r.get())); }

    // Carries the SQLSTATE beside the message so that Register can tell a unique violation from
    // other errors. Other callers can catch it as a plain StoreError.
    struct Failure : StoreError {
        Failure(const std::string& why, std::string sqlState)
            : StoreError("database: " + why), state(std::move(sqlState)) {}
        std::string state;
    };

private:
    PostgresStore& _store;
    PGconn* _conn;
};

// Searching backwards from position 0 can match only at the start, so this is a prefix test. It is
// case-sensitive.
bool PostgresStore::IsUrl(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

PostgresStore::PostgresStore(const std::string& url, int connections) : _url(url) {
    // A count of 0 or less becomes 1, since with no connections Acquire would never return.
    const int count = std::max(1, connections);
    for (int i = 0; i < count; ++i) {
        PGconn* conn = PQconnectdb(url.c_str());
        // PQconnectdb hands back an object even when connecting fails, and that object must still
        // be finished. The message is read first because it belongs to the connection. Those
        // opened earlier are closed here too, as the destructor does not run when a constructor
        // throws.
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string why = Why(conn);
            PQfinish(conn);
            for (PGconn* c : _all) PQfinish(c);
            throw StoreError(why);
        }
        _all.push_back(conn);
        _idle.push_back(conn);
    }
    try {
        Lease db(*this);
        // Several trackers may start together: one migrates while the others wait for it.
        db.Run("BEGIN");
        // The lock belongs to the transaction and is freed by COMMIT or ROLLBACK. It only excludes
        // processes that ask for this same number, so the number must stay the same in all of
        // them.
        db.Run("SELECT pg_advisory_xact_lock(7262011)");
        db.Run(std::string(detail::kVersionTable));
        // An empty version table gives 0, so every step with a positive version runs.
        Result current = db.Run("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        const std::int64_t at = Int(current.get(), 0, 0);
        // Steps run in list order and the stored version is read once, before the loop. With
        // version 2 stored and steps 1 to 4 listed, 3 and 4 run. Keep new steps at the end with
        // higher numbers, or databases already past that number skip them.
        for (const auto& step : detail::kMigrations) {
            if (step.version <= at) continue;
            db.Script(std::string(step.postgres));
            // Recorded in the same transaction as the step, so the version and the schema change
            // are committed or rolled back together.
            db.Run("INSERT INTO schema_version (version) VALUES ($1)", {N(step.version)});
        }
        db.Run("COMMIT");
    } catch (...) {
        // The Lease was declared inside the try block, so it has already rolled back and released
        // its connection by now. Declared outside, it would touch a connection closed here.
        for (PGconn* c : _all) PQfinish(c);
        _all.clear();
        throw;
    }
}

// No Lease may outlive the store, since it holds both a reference to the store and one of these
// connections.
PostgresStore::~PostgresStore() {
    for (PGconn* c : _all) PQfinish(c);
}

// Waits without a time limit until a connection is idle. Each one taken must go back through
// Release, which Lease takes care of.
PGconn* PostgresStore::Acquire() {
    std::unique_lock lock(_mutex);
    _free.wait(lock, [&] { return !_idle.empty(); });
    PGconn* conn = _idle.back();
    _idle.pop_back();
    // The connection now belongs to this caller alone, so the lock is dropped before a possible
    // reconnect, which can be slow and would hold up other threads.
    lock.unlock();
    // A restarted server or a dropped socket: reconnect once; the call fails if that fails too.
    if (PQstatus(conn) != CONNECTION_OK) PQreset(conn);
    return conn;
}

void PostgresStore::Release(PGconn* conn) {
    {
        std::lock_guard lock(_mutex);
        _idle.push_back(conn);
    }
    _free.notify_one();
}

Player PostgresStore::Register(const Registration& r, std::int64_t nowMs,
                               const std::function<std::pair<int, int>()>& assign) {
    // Called before a connection is leased, so a callback that uses this store does not compete
    // with its own caller. It also runs for a device already registered; the upsert then keeps the
    // stored test and group and returns those.
    const auto [testId, group] = assign ? assign() : std::pair{0, 0};
    Lease db(*this);
    // Ids with the top bit below the sign set: above 2^53, so a client that reads them as doubles breaks
    // here, not in production. A drawn id already taken fails the insert, and another is drawn.
    static const std::string kUpsert =
        "INSERT INTO players (id, game_id, device_id, first_seen, last_seen, platform, environment, user_age, lang, "
        "device_model, device_os, client_version, ab_test_id, ab_test_group, advertiser_id) VALUES ("
        "(floor(random() * 1073741824)::bigint << 32) | floor(random() * 4294967296)::bigint | (1::bigint << 62), "
        "$1, $2, $3, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
        "ON CONFLICT (game_id, device_id) DO UPDATE SET last_seen = EXCLUDED.last_seen, platform = EXCLUDED.platform, "
        "environment = EXCLUDED.environment, user_age = EXCLUDED.user_age, lang = EXCLUDED.lang, "
        "device_model = EXCLUDED.device_model, device_os = EXCLUDED.device_os, "
        "client_version = EXCLUDED.client_version, "
        "advertiser_id = COALESCE(EXCLUDED.advertiser_id, players.advertiser_id) "
        "RETURNING id, ab_test_id, ab_test_group, xmax = 0";
    // The device conflict is handled inside the statement, so a unique violation here points to a
    // drawn id that is taken. State 23505 is retried up to four times, five attempts in all; any
    // other error leaves at once. No transaction is open, so a failed insert does not block the
    // next.
    for (int attempt = 0;; ++attempt) {
        try {
            Result res = db.Run(
                kUpsert, {N(r.gameId), r.deviceId, N(nowMs), N(r.platform), N(r.environment), N(r.userAge), r.lang,
                          r.deviceModel, r.deviceOs, r.clientVersion, N(testId), N(group), r.advertiserId});
            Player player;
            player.id = Int(res.get(), 0, 0);
            player.abTestId = static_cast<int>(Int(res.get(), 0, 1));
            player.abTestGroup = static_cast<int>(Int(res.get(), 0, 2));
            // xmax is 0 on a freshly inserted row and set on one the conflict branch updated,
            // which tells a new player from a returning one.
            player.isNew = Bool(res.get(), 0, 3);
            return player;
        } catch (const Lease::Failure& e) {
            if (e.state != "23505" || attempt >= 4) throw;
        }
    }
}

// Both ids must match, so a player registered under another game gives false.
bool PostgresStore::HasPlayer(std::int64_t gameId, std::int64_t playerId) {
    Lease db(*this);
    return PQntuples(db.Run("SELECT 1 FROM players WHERE id = $1 AND game_id = $2", {N(playerId), N(gameId)}).get()) >
           0;
}

// A column name cannot be a parameter, so each field has its own fixed statement; any field other
// than the first two goes to attribution. An id that matches no row changes nothing and raises no
// error.
void PostgresStore::SetPlayerText(std::int64_t playerId, PlayerText field, const std::string& value) {
    const char* sql = field == PlayerText::AdvertiserId ? "UPDATE players SET advertiser_id = $1 WHERE id = $2"
                      : field == PlayerText::PushToken  ? "UPDATE players SET push_token = $1 WHERE id = $2"
                                                        : "UPDATE players SET attribution = $1 WHERE id = $2";
    Lease db(*this);
    db.Run(sql, {value, N(playerId)});
}

void PostgresStore::SetAbTest(std::int64_t playerId, int testId, int group) {
    Lease db(*this);
    db.Run("UPDATE players SET ab_test_id = $1, ab_test_group = $2 WHERE id = $3", {N(testId), N(group), N(playerId)});
}

namespace {

// Rows go in as one statement of many VALUES, in slices that stay below the protocol's parameter limit.
constexpr std::size_t kRowsPerStatement = 500;

// Numbers the placeholders straight through all rows: Values(2, 3) gives "($1, $2, $3), ($4, $5,
// $6)". Parameters must be appended row by row in that same order.
std::string Values(std::size_t rows, int columns) {
    std::string out;
    int n = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        out += row == 0 ? "(" : ", (";
        for (int c = 0; c < columns; ++c) out += (c == 0 ? "$" : ", $") + std::to_string(++n);
        out += ")";
    }
    return out;
}

}  // namespace

// Returns how many entries were new; a key already stored is skipped, so sending the same entries
// again adds 0.
int PostgresStore::AddSessionEntries(std::int64_t playerId, const std::vector<SessionEntry>& entries,
                                     std::int64_t nowMs) {
    if (entries.empty()) return 0;
    Lease db(*this);
    int added = 0;
    // One statement is atomic by itself, so a transaction is opened only for more than one slice.
    // With 1200 entries the slices are 500, 500 and 200; if the last fails, the Lease rolls back
    // all three.
    if (entries.size() > kRowsPerStatement) db.Run("BEGIN");
    for (std::size_t start = 0; start < entries.size(); start += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, entries.size() - start);
        std::vector<Param> params;
        for (std::size_t i = start; i < start + count; ++i) {
            const SessionEntry& e = entries[i];
            // Six values per entry, in the column order of the INSERT and matching the 6 given to
            // Values.
            params.insert(params.end(), {e.key, N(playerId), N(e.startedAt), N(e.duration), e.impressions, N(nowMs)});
        }
        Result r =
            db.Run("INSERT INTO sessions (k, player_id, started_at, duration, impressions, received_at) VALUES " +
                       Values(count, 6) + " ON CONFLICT (k) DO NOTHING",
                   params);
        added += db.Changed(r);
    }
    if (entries.size() > kRowsPerStatement) db.Run("COMMIT");
    return added;
}

// Returns the number of keys not confirmed before. A key already stored keeps its first
// confirmation time.
int PostgresStore::ConfirmKeys(const std::vector<std::string>& keys, std::int64_t nowMs) {
    if (keys.empty()) return 0;
    Lease db(*this);
    int added = 0;
    if (keys.size() > kRowsPerStatement) db.Run("BEGIN");
    for (std::size_t start = 0; start < keys.size(); start += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, keys.size() - start);
        std::vector<Param> params;
        for (std::size_t i = start; i < start + count; ++i) params.insert(params.end(), {keys[i], N(nowMs)});
        // The same key twice in one request counts once, as it would one statement at a time.
        Result r =
            db.Run("INSERT INTO confirmed_keys (k, confirmed_at) SELECT DISTINCT ON (k) k, t::bigint FROM (VALUES " +
                       Values(count, 2) + ") AS v (k, t) ON CONFLICT (k) DO NOTHING",
                   params);
        added += db.Changed(r);
    }
    if (keys.size() > kRowsPerStatement) db.Run("COMMIT");
    return added;
}

void PostgresStore::AddLegacySession(const LegacySession& l, std::int64_t nowMs) {
    Lease db(*this);
    db.Run(
        "INSERT INTO legacy_sessions (player_id, duration, rewarded, interstitial, banner, est_banner, "
        "est_interstitial, est_rewarded, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
        {N(l.playerId), N(l.duration), N(l.rewarded), N(l.interstitial), N(l.banner), N(l.estBanner),
         N(l.estInterstitial), N(l.estRewarded), N(nowMs)});
}

// Plain inserts without a conflict clause, so records sent twice are handed over twice. Several
// slices share one transaction, so a failure keeps none of them.
void PostgresStore::AddProgress(std::int64_t playerId, const std::vector<ProgressRecord>& records, std::int64_t nowMs) {
    if (records.empty()) return;
    Lease db(*this);
    if (records.size() > kRowsPerStatement) db.Run("BEGIN");
    for (std::size_t start = 0; start < records.size(); start += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, records.size() - start);
        std::vector<Param> params;
        for (std::size_t i = start; i < start + count; ++i) {
            const ProgressRecord& r = records[i];
            params.insert(params.end(),
                          {N(playerId), r.stepName, N(r.stepCount), N(r.stepDuration), N(r.status), N(nowMs)});
        }
        db.Run("INSERT INTO progress (player_id, step_name, step_count, step_duration, status, received_at) VALUES " +
                   Values(count, 6),
               params);
    }
    if (records.size() > kRowsPerStatement) db.Run("COMMIT");
}

// RETURNING hands back the generated id from the insert itself, with no second query.
std::int64_t PostgresStore::AddPayment(const Payment& p, std::int64_t nowMs) {
    Lease db(*this);
    Result r = db.Run(
        "INSERT INTO payments (player_id, is_subscription, receipt, price, currency, user_initiated, "
        "received_at) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
        {N(p.playerId), N(p.isSubscription), p.receipt, p.price, p.currency, N(p.userInitiated), N(nowMs)});
    return Int(r.get(), 0, 0);
}

void PostgresStore::AddPerformance(const PerformanceReport& p, std::int64_t nowMs) {
    Lease db(*this);
    db.Run(
        "INSERT INTO performance (game_id, device_model, device_os, quality_setting, initial_fps, final_fps, "
        "received_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
        {N(p.gameId), p.deviceModel, p.deviceOs, N(p.qualitySetting), N(p.initialFps), N(p.finalFps), N(nowMs)});
}

StoreSummary PostgresStore::Summary() {
    Lease db(*this);
    StoreSummary out;
    // One snapshot for every figure on the page.
    db.Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    {
        Result t = db.Run(
            "SELECT (SELECT COUNT(*) FROM players), (SELECT COUNT(*) FROM sessions), "
            "(SELECT COUNT(*) FROM confirmed_keys), (SELECT COUNT(*) FROM legacy_sessions), "
            "(SELECT COUNT(*) FROM progress), (SELECT COUNT(*) FROM payments), (SELECT COUNT(*) FROM performance)");
        PGresult* r = t.get();
        // Filled by position: the order of the subqueries must match the order of the fields in
        // totals. The same holds for the rows read below.
        out.totals = {Int(r, 0, 0), Int(r, 0, 1), Int(r, 0, 2), Int(r, 0, 3), Int(r, 0, 4), Int(r, 0, 5), Int(r, 0, 6)};
    }
    // Runs a query and passes each row to the reader. The result is freed on return, so readers
    // must copy what they keep.
    auto rows = [&](const char* sql, const auto& read) {
        Result res = db.Run(sql);
        for (int i = 0; i < PQntuples(res.get()); ++i) read(res.get(), i);
    };
    rows(
        "SELECT id, device_id, first_seen, last_seen, platform, client_version, ab_test_id, ab_test_group, "
        "advertiser_id IS NOT NULL AND advertiser_id <> '', attribution IS NOT NULL, "
        "push_token IS NOT NULL AND push_token <> '' FROM players ORDER BY last_seen DESC LIMIT 50",
        [&](PGresult* r, int i) {
            out.players.push_back({Int(r, i, 0), Text(r, i, 1), Int(r, i, 2), Int(r, i, 3), Int(r, i, 4), Text(r, i, 5),
                                   Int(r, i, 6), Int(r, i, 7), Bool(r, i, 8), Bool(r, i, 9), Bool(r, i, 10)});
        });
    // Session starts are taken as seconds, while the legacy rows have only a receipt time in
    // milliseconds, hence the division: 86400000 becomes 86400. UNION ALL keeps identical sessions
    // apart, and counting distinct players over both sources counts someone present in both once
    // per day.
    rows(
        "SELECT day, COUNT(DISTINCT player_id), COUNT(*), SUM(duration) FROM ("
        "SELECT to_char(to_timestamp(started_at) AT TIME ZONE 'UTC', 'YYYY-MM-DD') AS day, player_id, duration "
        "FROM sessions UNION ALL "
        "SELECT to_char(to_timestamp(received_at / 1000) AT TIME ZONE 'UTC', 'YYYY-MM-DD'), player_id, duration "
        "FROM legacy_sessions) AS s GROUP BY day ORDER BY day DESC LIMIT 30",
        [&](PGresult* r, int i) {
            out.days.push_back({Text(r, i, 0), Int(r, i, 1), Int(r, i, 2), Int(r, i, 3)});
        });
    // False sorts before true, so GameStart comes first. Sorting by length before name puts
    // "Level2" ahead of "Level10".
    rows(
        "SELECT step_name, COUNT(DISTINCT player_id), "
        "SUM(CASE WHEN status = 1 THEN step_count ELSE 0 END), "
        "SUM(CASE WHEN status = 0 THEN step_count ELSE 0 END), SUM(step_duration) FROM progress "
        "GROUP BY step_name ORDER BY step_name <> 'GameStart', length(step_name), step_name LIMIT 200",
        [&](PGresult* r, int i) {
            out.funnel.push_back({Text(r, i, 0), Int(r, i, 1), Int(r, i, 2), Int(r, i, 3), Int(r, i, 4)});
        });
    rows(
        "SELECT quality_setting, COUNT(*), AVG(initial_fps), AVG(final_fps) FROM performance "
        "GROUP BY quality_setting ORDER BY quality_setting",
        [&](PGresult* r, int i) {
            out.quality.push_back({Int(r, i, 0), Int(r, i, 1), Real(r, i, 2), Real(r, i, 3)});
        });
    // Must run after the funnel is filled, because it only adds to steps already there. A name cut
    // off by the limit of 200 is ignored.
    rows(detail::kStoppedSql, [&](PGresult* r, int i) {
        for (auto& step : out.funnel)
            if (step.stepName == Text(r, i, 0)) step.stopped = Int(r, i, 1);
    });
    rows(detail::kCohortsSql, [&](PGresult* r, int i) {
        out.cohorts.push_back({DayText(Int(r, i, 0)), Int(r, i, 1), Int(r, i, 2), Int(r, i, 3), Int(r, i, 4)});
    });
    rows(detail::kGroupsSql, [&](PGresult* r, int i) {
        out.groups.push_back(
            {Int(r, i, 0), Int(r, i, 1), Int(r, i, 2), Int(r, i, 3), Int(r, i, 4), Int(r, i, 5), Int(r, i, 6)});
    });
    // Ends the snapshot. If a query above throws, this is not reached and the Lease rolls back
    // instead.
    db.Run("COMMIT");
    return out;
}

}  // namespace tracker

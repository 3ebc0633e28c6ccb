#include <libpq-fe.h>
#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "loadgen.hpp"

namespace loadgen {
namespace {

// Every stored row of each kind, counted by what tells acknowledged entries apart.
struct Stored {
    std::unordered_map<std::string, std::int64_t> sessionKeys, confirmedKeys, receipts;
    std::map<std::tuple<std::int64_t, std::string, int>, std::int64_t> progress;
};

constexpr const char* kSessions = "SELECT k, COUNT(*) FROM sessions GROUP BY k";
constexpr const char* kConfirmed = "SELECT k, COUNT(*) FROM confirmed_keys GROUP BY k";
constexpr const char* kReceipts = "SELECT receipt, COUNT(*) FROM payments GROUP BY receipt";
constexpr const char* kProgress =
    "SELECT player_id, step_name, step_duration, COUNT(*) FROM progress GROUP BY player_id, step_name, step_duration";

Stored FromPostgres(const std::string& url) {
    PGconn* conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("check: " + why);
    }
    Stored out;
    auto rows = [&](const char* sql, const auto& read) {
        PGresult* r = PQexec(conn, sql);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::string why = PQresultErrorMessage(r);
            PQclear(r);
            PQfinish(conn);
            throw std::runtime_error("check: " + why);
        }
        for (int i = 0; i < PQntuples(r); ++i) read(r, i);
        PQclear(r);
    };
    auto count = [](PGresult* r, int i, int c) { return std::stoll(PQgetvalue(r, i, c)); };
    rows(kSessions, [&](PGresult* r, int i) { out.sessionKeys[PQgetvalue(r, i, 0)] = count(r, i, 1); });
    rows(kConfirmed, [&](PGresult* r, int i) { out.confirmedKeys[PQgetvalue(r, i, 0)] = count(r, i, 1); });
    rows(kReceipts, [&](PGresult* r, int i) { out.receipts[PQgetvalue(r, i, 0)] = count(r, i, 1); });
    rows(kProgress, [&](PGresult* r, int i) {
        out.progress[{count(r, i, 0), PQgetvalue(r, i, 1), static_cast<int>(count(r, i, 2))}] = count(r, i, 3);
    });
    PQfinish(conn);
    return out;
}

Stored FromSqlite(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("check: cannot open " + file);
    }
    Stored out;
    auto rows = [&](const char* sql, const auto& read) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("check: cannot read " + file);
        }
        while (sqlite3_step(s) == SQLITE_ROW) read(s);
        sqlite3_finalize(s);
    };
    auto text = [](sqlite3_stmt* s, int c) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
    };
    rows(kSessions, [&](sqlite3_stmt* s) { out.sessionKeys[text(s, 0)] = sqlite3_column_int64(s, 1); });
    rows(kConfirmed, [&](sqlite3_stmt* s) { out.confirmedKeys[text(s, 0)] = sqlite3_column_int64(s, 1); });
    rows(kReceipts, [&](sqlite3_stmt* s) { out.receipts[text(s, 0)] = sqlite3_column_int64(s, 1); });
    rows(kProgress, [&](sqlite3_stmt* s) {
        out.progress[{sqlite3_column_int64(s, 0), text(s, 1), sqlite3_column_int(s, 2)}] = sqlite3_column_int64(s, 3);
    });
    sqlite3_close(db);
    return out;
}

void Tally(std::int64_t count, CheckResult& result) {
    if (count == 0) ++result.lost;
    if (count >= 1) ++result.stored;
    if (count > 1) ++result.duplicated;
}

template <typename Map, typename Key>
std::int64_t Find(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

}  // namespace

CheckResult Check(const std::string& database, const Acknowledged& acknowledged) {
    const bool postgres = database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
    const Stored stored = postgres ? FromPostgres(database) : FromSqlite(database);
    CheckResult result;
    for (const auto& k : acknowledged.sessionKeys) Tally(Find(stored.sessionKeys, k), result);
    for (const auto& k : acknowledged.confirmedKeys) Tally(Find(stored.confirmedKeys, k), result);
    for (const auto& r : acknowledged.receipts) Tally(Find(stored.receipts, r), result);
    for (const auto& p : acknowledged.progress)
        Tally(Find(stored.progress, std::make_tuple(p.playerId, p.stepName, p.stepDuration)), result);
    return result;
}

}  // namespace loadgen

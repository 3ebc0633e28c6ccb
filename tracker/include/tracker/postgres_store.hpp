#pragma once
// The store in a PostgreSQL database, for several tracker processes at once: a small pool of
// connections, every call one statement or one transaction, player ids drawn by the database.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tracker/store.hpp"

struct pg_conn;

namespace tracker {

class PostgresStore final : public Store {
public:
    // Connects `connections` times to `url` (postgresql://...) and brings the schema up to date;
    // throws StoreError when it cannot.
    explicit PostgresStore(const std::string& url, int connections = 8);
    ~PostgresStore() override;

    static bool IsUrl(const std::string& text);

    Player Register(const Registration& registration, std::int64_t nowMs,
                    const std::function<std::pair<int, int>()>& assign) override;
    bool HasPlayer(std::int64_t gameId, std::int64_t playerId) override;
    void SetPlayerText(std::int64_t playerId, PlayerText field, const std::string& value) override;
    void SetAbTest(std::int64_t playerId, int testId, int group) override;
    int AddSessionEntries(std::int64_t playerId, const std::vector<SessionEntry>& entries, std::int64_t nowMs) override;
    int ConfirmKeys(const std::vector<std::string>& keys, std::int64_t nowMs) override;
    void AddLegacySession(const LegacySession& session, std::int64_t nowMs) override;
    void AddProgress(std::int64_t playerId, const std::vector<ProgressRecord>& records, std::int64_t nowMs) override;
    std::int64_t AddPayment(const Payment& payment, std::int64_t nowMs) override;
    void AddPerformance(const PerformanceReport& report, std::int64_t nowMs) override;
    StoreSummary Summary() override;

private:
    // A pooled connection for the length of one call.
    class Lease;
    pg_conn* Acquire();
    void Release(pg_conn* conn);

    std::string _url;
    std::mutex _mutex;
    std::condition_variable _free;
    std::vector<pg_conn*> _idle;
    std::vector<pg_conn*> _all;
};

}  // namespace tracker

#pragma once
// The store in one SQLite file (write-ahead log), or in memory for ":memory:". One connection, used by one
// caller at a time (SQLite's own locking is off): SQLite takes one writer at a time anyway, and a commit
// costs far more than a row, so the calls that wait while one writes go together in the next transaction,
// each returning once that transaction has committed.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tracker/store.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tracker {

class SqliteStore final : public Store {
public:
    // Opens or creates the database; throws StoreError when it cannot.
    explicit SqliteStore(const std::filesystem::path& file);
    ~SqliteStore() override;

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
    class Statement;
    sqlite3_stmt* Prepare(const char* sql);
    void Exec(const char* sql);
    // Takes the schema's steps this database has not taken yet.
    void Migrate();
    std::int64_t Scalar(const char* sql);
    // The rows of a query, each made by `read` from the statement on its row; the caller holds the lock.
    template <typename Row, typename Read>
    std::vector<Row> Rows(const char* sql, const Read& read);

    struct Job;
    // Runs `work` in the next transaction; returns what it gave once that has committed.
    template <typename Work>
    auto Write(Work&& work) -> decltype(work());
    void Submit(Job& job);
    void RunBatch(const std::vector<Job*>& batch);

    sqlite3* _db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> _statements;
    std::mt19937_64 _random;
    std::mutex _knownMutex;
    std::set<std::pair<std::int64_t, std::int64_t>> _known;  // (game, player) found before
    std::mutex _queueMutex;
    std::vector<Job*> _queue;
    bool _writing = false;
};

}  // namespace tracker

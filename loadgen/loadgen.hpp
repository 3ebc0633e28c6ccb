#pragma once
// The load generator's parts: devices that live the protocol over keep-alive HTTPS, the record of what the
// trackers acknowledged, the check of that record against the database, and connections that send slowly.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace loadgen {

struct Options {
    std::vector<std::string> trackers;  // https://host:port, devices spread over them
    std::string caFile, secretKey;
    int gameId = 42;
    int devices = 100;
    int seconds = 10;
    int workers = 64;      // requests in flight at once
    std::string database;  // postgresql://... or a SQLite file, for the check
};

// What the trackers acknowledged; each entry is one row the database must hold exactly once.
struct Acknowledged {
    std::vector<std::string> sessionKeys, confirmedKeys, receipts;
    struct Progress {
        std::int64_t playerId;
        std::string stepName;
        int stepDuration;
    };
    std::vector<Progress> progress;
    std::size_t Count() const { return sessionKeys.size() + confirmedKeys.size() + receipts.size() + progress.size(); }
    void Append(Acknowledged&& other);
};

struct Figures {
    std::int64_t requests = 0, errors = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;  // every request's
};

// Runs the devices for the configured time; gives the figures and fills `acknowledged`.
Figures RunDevices(const Options& options, Acknowledged& acknowledged);

struct CheckResult {
    std::int64_t stored = 0, lost = 0, duplicated = 0;
};
// Looks up every acknowledged entry in the database.
CheckResult Check(const std::string& database, const Acknowledged& acknowledged);

// Keeps `count` connections open to `tracker`, each sending its request's headers a byte a second, until
// `stop` turns true; one the server closes is opened again. Gives how many connections were opened in all.
int RunSlowClients(const std::string& tracker, int count, const std::atomic<bool>& stop);

}  // namespace loadgen

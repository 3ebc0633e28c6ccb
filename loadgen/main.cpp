// hushvale-loadgen: simulated devices over keep-alive HTTPS against one or more trackers for a given time;
// prints requests a second, latency and errors, then checks in the database that every acknowledged entry
// is stored exactly once. See --help.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "loadgen.hpp"

namespace {

double Percentile(std::vector<double>& values, double share) {
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{
        "Simulated devices against the tracker: register, sessions with their confirmation, progress,\n"
        "payments and performance, each device on its own keep-alive HTTPS connection. Ends with one line:\n"
        "devices D, requests R, req/s X, p50 A ms, p99 B ms, errors E, acknowledged K, stored K, lost L, "
        "duplicated U"};
    loadgen::Options options;
    int slow = 0;
    std::string slowTarget;
    cli.add_option("--tracker", options.trackers, "https://127.0.0.1:PORT; several spread the devices")->required();
    cli.add_option("--ca-file", options.caFile, "CA certificate the trackers' certificate comes from")->required();
    cli.add_option("--secret-key", options.secretKey, "The tracker's secret key")
        ->envname("HUSHVALE_TRACKER_SECRET_KEY");
    cli.add_option("--game-id", options.gameId)->capture_default_str();
    cli.add_option("--devices", options.devices)->check(CLI::Range(1, 1000000))->capture_default_str();
    cli.add_option("--seconds", options.seconds)->check(CLI::Range(1, 3600))->capture_default_str();
    cli.add_option("--workers", options.workers, "Requests in flight at once")
        ->check(CLI::Range(1, 4096))
        ->capture_default_str();
    cli.add_option("--database", options.database, "postgresql://... or a SQLite file: check what was stored");
    cli.add_option("--slow-connections", slow, "Also hold this many connections that send headers a byte a second");
    cli.add_option("--slow-target", slowTarget, "Where the slow connections go (default: the first tracker)");
    CLI11_PARSE(cli, argc, argv);
    signal(SIGPIPE, SIG_IGN);
    for (const auto& t : options.trackers) {
        if (t.rfind("https://127.", 0) != 0 && t.rfind("https://localhost:", 0) != 0) {
            std::fprintf(stderr, "hushvale-loadgen: trackers on loopback only, not %s\n", t.c_str());
            return 2;
        }
    }

    std::atomic<bool> stopSlow{false};
    int slowOpened = 0;
    std::thread slowThread;
    if (slow > 0) {
        slowThread = std::thread([&] {
            slowOpened = loadgen::RunSlowClients(slowTarget.empty() ? options.trackers[0] : slowTarget, slow, stopSlow);
        });
        std::this_thread::sleep_for(std::chrono::seconds(3));  // they are all open before the devices start
    }
    loadgen::Acknowledged acknowledged;
    loadgen::Figures figures = loadgen::RunDevices(options, acknowledged);
    stopSlow = true;
    if (slowThread.joinable()) slowThread.join();
    if (slow > 0) std::printf("slow connections held: %d, opened in all: %d\n", slow, slowOpened);

    loadgen::CheckResult check;
    if (!options.database.empty()) {
        try {
            check = loadgen::Check(options.database, acknowledged);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hushvale-loadgen: %s\n", e.what());
            return 1;
        }
    }
    const double p50 = Percentile(figures.latenciesMs, 0.50);
    const double p99 = Percentile(figures.latenciesMs, 0.99);
    std::printf(
        "devices %d, requests %lld, req/s %.0f, p50 %.1f ms, p99 %.1f ms, errors %lld, acknowledged %zu, "
        "stored %lld, lost %lld, duplicated %lld\n",
        options.devices, static_cast<long long>(figures.requests),
        static_cast<double>(figures.requests) / figures.seconds, p50, p99, static_cast<long long>(figures.errors),
        acknowledged.Count(), static_cast<long long>(check.stored), static_cast<long long>(check.lost),
        static_cast<long long>(check.duplicated));
    return check.lost == 0 && check.duplicated == 0 ? 0 : 1;
}

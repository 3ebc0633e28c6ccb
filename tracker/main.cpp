// hushvale-tracker: the development tracker. See --help.
#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tracker/certificates.hpp"
#include "tracker/config.hpp"
#include "tracker/postgres_store.hpp"
#include "tracker/server.hpp"
#include "tracker/sqlite_store.hpp"
#include "tracker/tracker.hpp"

namespace {

// Starts the tracker process and keeps it running until SIGINT or SIGTERM. Settings come together
// in layers: defaults, then the configuration file, then the command-line options that were given,
// and the result is checked before anything touches the disk. Next come the data directory, the
// secret key, the certificates and the store, in that order, because the key and certificate steps
// write into the directory. The store is handed to the protocol handler and the handler to the
// server. The main thread then only waits for a stop signal.
constexpr const char* kName = "hushvale-tracker";

// Follows the XDG convention: XDG_DATA_HOME counts only as an absolute path, so a relative or
// empty value falls through to HOME. With HOME=/home/a the result is
// /home/a/.local/share/hushvale-tracker. Without either variable the directory is relative to the
// working directory.
std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::string(xdg) + "/hushvale-tracker";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/hushvale-tracker";
    return ".hushvale-tracker";
}

// Strips line ends and spaces from the end only; leading whitespace and tabs stay part of the
// text. "abc \r\n" gives "abc", and a text of nothing but these characters gives an empty one.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Gives nothing only when the file cannot be opened. An empty file gives an empty string, so
// callers test for blank content themselves.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The secret key: from the environment, a named file, the configuration, or else the data directory's
// own file, made with a random key on first start. Only where it came from is ever printed.
std::optional<std::string> ResolveSecret(const std::string& keyFile, const std::filesystem::path& dataDir,
                                         const std::string& fromConfig, std::string& source) {
    // An empty variable counts as unset. The value is used exactly as it stands, without the
    // trimming that keys read from files get.
    if (const char* env = std::getenv("HUSHVALE_TRACKER_SECRET_KEY"); env != nullptr && *env != '\0') {
        source = "from HUSHVALE_TRACKER_SECRET_KEY";
        return std::string(env);
    }
    // A key file named on the command line must deliver: if it is unreadable or blank, startup
    // fails instead of falling through to another key that the game would not be sending.
    if (!keyFile.empty()) {
        auto text = ReadFile(keyFile);
        if (!text || Trimmed(*text).empty()) {
            std::fprintf(stderr, "%s: cannot read a secret key from %s\n", kName, keyFile.c_str());
            return std::nullopt;
        }
        source = "in " + keyFile;
        return Trimmed(*text);
    }
    if (!fromConfig.empty()) {
        source = "from the configuration file";
        return fromConfig;
    }
    const auto path = dataDir / "secret-key";
    // A missing or blank file is not an error here; both lead on to drawing a new key.
    if (auto text = ReadFile(path); text && !Trimmed(*text).empty()) {
        source = "in " + path.string();
        return Trimmed(*text);
    }
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::fprintf(stderr, "%s: cannot draw a secret key\n", kName);
        return std::nullopt;
    }
    std::string key;
    // Two hex digits per byte, high half first: 0xA7 becomes "a7". The 24 random bytes make a key
    // of 48 characters that survives text files and trimming unchanged.
    for (unsigned char b : bytes) {
        static const char* hex = "0123456789abcdef";
        key.push_back(hex[b >> 4]);
        key.push_back(hex[b & 15]);
    }
    std::string error;
    // The key is returned only once it is on disk; otherwise the next start would draw a different
    // one and the game's configured key would stop matching. The added newline is trimmed off
    // again when the file is read.
    if (!tracker::WriteOwnerOnly(path, key + "\n", &error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return std::nullopt;
    }
    source = "in " + path.string() + " (new)";
    return key;
}

}  // namespace

// Exit codes: 2 for a bad command line or configuration, 1 when the directory, key, certificates,
// store, listener or port file fails, 0 after --help or a stop signal.
int main(int argc, char** argv) {
    CLI::App cli{
        "The Hushvale development tracker: every endpoint of the tracker protocol over HTTPS on loopback,\n"
        "stored in SQLite, with fault injection for tests and a dashboard at /dashboard.\n\n"
        "On first start it makes a CA and a server certificate under DATA_DIR/tls (owner-only files) and\n"
        "prints the CA's path: pass it to the game's --ca-file. The secret key the game must send comes from\n"
        "HUSHVALE_TRACKER_SECRET_KEY, --secret-key-file, the configuration's \"secretKey\", or else\n"
        "DATA_DIR/secret-key, made with a random key on first start. The key is never printed.\n\n"
        "The configuration file (JSON, every key optional): gameId, secretKey, gameSettings, settings,\n"
        "database, abTest {id, weights}, qualitySetting, serverTimeOffsetMs, bodyLimit, faults {failureRate, status,\n"
        "delayMs, blackHole, blackHoleSeconds, malformed, rejectProgress}. Fault options below override the file's."};
    std::string dataDir = DefaultDataDir(), configFile, secretKeyFile, portFile, database;
    int connections = 8;
    tracker::ServerOptions server;
    // Replaces the struct's default of 0, so a free port is picked only when --port 0 is asked
    // for.
    server.port = 8443;
    // -1 means "not given", since 0 is a valid value here that has to be able to override the
    // file. failRate and delayMs work the same way.
    std::int64_t gameId = -1;
    // 0 means "not given"; the option's range starts at 1024, so it can never be typed.
    std::size_t bodyLimit = 0;
    // 0 stands for a random seed, so --seed 0 behaves like leaving the option out.
    std::uint64_t seed = 0;
    double failRate = -1;
    int delayMs = -1;
    std::vector<std::string> failStatus, blackHole, malformed;
    bool rejectProgress = false;
    cli.add_option("--data-dir", dataDir, "Where the database, certificates and secret key are kept")
        ->capture_default_str();
    cli.add_option("--database", database,
                   "postgresql://... for a PostgreSQL database several trackers share, or a SQLite file "
                   "(default: DATA_DIR/tracker.sqlite)");
    cli.add_option("--database-connections", connections, "Connections to PostgreSQL this process keeps open")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    cli.add_option("--config", configFile, "Configuration file (JSON)")->check(CLI::ExistingFile);
    cli.add_option("--host", server.host, "Address to listen on")->capture_default_str();
    cli.add_option("--port", server.port, "Port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    cli.add_option("--web-dir", server.webDir, "Serve the browser build from this folder at /play (build/web/app)")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--port-file", portFile, "Write the port here once listening (for scripts)");
    cli.add_option("--threads", server.threads, "Worker threads that run requests; idle and slow connections hold none")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    cli.add_option("--max-connections", server.maxConnections, "Connections open at once; past it a new one is closed")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    cli.add_flag("--plain-http", server.plainHttp,
                 "Speak plain HTTP, for nginx in front on loopback doing the TLS (see docs/scaling.md)");
    cli.add_option("--game-id", gameId, "Accept only this game id (default: any but 0)")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{2147483647}));
    cli.add_option("--secret-key-file", secretKeyFile, "Read the secret key from this file");
    cli.add_option("--body-limit", bodyLimit, "Largest request body in bytes (default 1 MiB)")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{64} << 20));
    cli.add_option("--seed", seed, "Seed of the fault randomness");
    cli.add_option("--fail-rate", failRate, "Answer this share of requests (0 to 1) with 500")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--fail-status", failStatus, "ENDPOINT=STATUS: answer an endpoint (or *) with a fixed status");
    cli.add_option("--delay-ms", delayMs, "Wait this long before every answer")->check(CLI::Range(0, 600000));
    cli.add_option("--black-hole", blackHole, "ENDPOINT (or *): accept and never answer (the connection is held 60 s)");
    cli.add_option("--malformed", malformed, "ENDPOINT (or *): answer 200 with a body that is not JSON");
    cli.add_flag("--reject-progress", rejectProgress, "Answer \"updatePlayerProgress\" with ServerReturnCode -1");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help as an exception with exit code 0; cli.exit prints the help text for
        // it. Real parse errors take the shorter message below.
        if (e.get_exit_code() == 0) return cli.exit(e);
        std::fprintf(stderr, "%s: %s (see --help)\n", kName, e.what());
        return 2;
    }

    tracker::TrackerConfig config;
    std::string error;
    if (!configFile.empty() && !config.Load(configFile, &error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 2;
    }
    // Command-line faults go through the same checks as the file's.
    nlohmann::json overrides = nlohmann::json::object();
    // Holds only the faults given on the command line, so an option left out does not appear in
    // the overrides at all.
    nlohmann::json faults = nlohmann::json::object();
    if (gameId >= 0) overrides["gameId"] = gameId;
    if (!database.empty()) overrides["database"] = database;
    if (bodyLimit != 0) overrides["bodyLimit"] = bodyLimit;
    if (failRate >= 0) faults["failureRate"] = failRate;
    if (delayMs >= 0) faults["delayMs"] = delayMs;
    if (!blackHole.empty()) faults["blackHole"] = blackHole;
    if (!malformed.empty()) faults["malformed"] = malformed;
    if (rejectProgress) faults["rejectProgress"] = true;
    if (!failStatus.empty()) {
        // Starts from the file's statuses so that the command line adds to them or replaces single
        // endpoints. With "initialize": 503 in the file, --fail-status updatePlayerProgress=500
        // leaves both in force.
        nlohmann::json status = config.faults.status;
        for (const auto& item : failStatus) {
            auto eq = item.find('=');
            // Splits at the first "=". "initialize=503" gives 503, while "initialize",
            // "initialize=" and "initialize=5x" give no integer and end the start. Only the
            // number's form is checked at this point.
            auto code = eq == std::string::npos ? std::nullopt : tracker::ParseInteger(item.substr(eq + 1));
            if (!code) {
                std::fprintf(stderr, "%s: --fail-status wants ENDPOINT=STATUS, not \"%s\"\n", kName, item.c_str());
                return 2;
            }
            status[item.substr(0, eq)] = *code;
        }
        faults["status"] = status;
    }
    if (!faults.empty()) overrides["faults"] = faults;
    if (!config.Apply(overrides, &error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 2;
    }

    std::error_code ec;
    const std::filesystem::path dir = dataDir;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        // Only a directory made here gets owner-only permissions; one that already existed keeps
        // its mode.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     ec);
    }
    // The one check that decides: errors from the calls above are left in ec and surface here, as
    // does a path that names a regular file.
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "%s: cannot use %s as the data directory\n", kName, dataDir.c_str());
        return 1;
    }
    std::string secretSource;
    auto secret = ResolveSecret(secretKeyFile, dir, config.secretKey, secretSource);
    if (!secret) return 1;
    // Must happen before the Tracker is built, because it takes its own copy of the configuration.
    config.secretKey = *secret;

    auto certificates = tracker::EnsureCertificates(dir / "tls", &error);
    if (!certificates) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    server.certificate = certificates->server;
    server.privateKey = certificates->serverKey;

    std::unique_ptr<tracker::Store> store;
    try {
        // The database setting may come from the file or from --database, which has replaced it by
        // now. Anything that is not a PostgreSQL URL is taken as a SQLite path, and the connection
        // count then has no effect.
        if (tracker::PostgresStore::IsUrl(config.database)) {
            store = std::make_unique<tracker::PostgresStore>(config.database, connections);
        } else {
            // The database is the players' data: owner-only, like the keys (SQLite gives its side files the same
            // mode).
            const std::filesystem::path dbPath =
                config.database.empty() ? dir / "tracker.sqlite" : std::filesystem::path(config.database);
            // Creates the file with mode 0600 before SQLite can create it with a wider default.
            // Without O_TRUNC an existing database keeps its contents. A failed open is passed
            // over, leaving the store's constructor to report a database it cannot open.
            if (int fd = ::open(dbPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); fd >= 0) ::close(fd);
            store = std::make_unique<tracker::SqliteStore>(dbPath);
        }
    } catch (const tracker::StoreError& e) {
        std::fprintf(stderr, "%s: %s\n", kName, e.what());
        return 1;
    }

    // Stop signals are taken by this thread alone: block them before any worker starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it has to be set before the server starts its own. sigwait
    // below also needs the signals blocked, or their default action would end the process without
    // Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed would otherwise kill the process; now the write
    // fails with an error instead.
    signal(SIGPIPE, SIG_IGN);

    // Refers to the store without owning it. Locals are destroyed in reverse order, so the server
    // goes first, then the handler, then the store; keep the declarations in this order.
    tracker::Tracker handler(config, *store, {}, seed != 0 ? seed : std::random_device{}());
    tracker::Server https(handler, server);
    if (!https.Start(&error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    const std::string base = std::string(server.plainHttp ? "http://" : "https://") +
                             (server.host == "::1" ? "[::1]" : server.host) + ":" + std::to_string(https.Port());
    std::printf("%s: data in %s\n", kName, dataDir.c_str());
    std::printf("%s: CA certificate for the game's --ca-file: %s%s\n", kName, certificates->ca.c_str(),
                certificates->created ? " (new)" : "");
    std::printf("%s: secret key %s\n", kName, secretSource.c_str());
    // Names only the kind of database, since a PostgreSQL URL can carry a password.
    std::printf("%s: database %s\n", kName, tracker::PostgresStore::IsUrl(config.database) ? "PostgreSQL" : "SQLite");
    std::printf("%s: game id %s\n", kName, config.gameId == 0 ? "any but 0" : std::to_string(config.gameId).c_str());
    if (server.host != "127.0.0.1" && server.host != "::1" && server.host != "localhost")
        std::printf(
            "%s: warning: listening beyond loopback; the dashboard shows player data to anyone who can reach it\n",
            kName);
    std::printf("%s: listening on %s/tracker (dashboard: %s/dashboard)\n", kName, base.c_str(), base.c_str());
    // Output to a pipe or file is buffered in full, so without the flush a script would not see
    // these lines while the tracker waits.
    std::fflush(stdout);
    // Written only after Start has succeeded, so a script that finds the port here can connect at
    // once.
    if (!portFile.empty() && !tracker::WriteOwnerOnly(portFile, std::to_string(https.Port()) + "\n", &error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }

    int received = 0;
    // Blocks until one of the two signals is pending and takes it as a plain return value. The
    // shutdown therefore runs as ordinary code, free of the limits on signal handlers.
    sigwait(&stopSignals, &received);
    std::printf("%s: stopping\n", kName);
    https.Stop();
    return 0;
}

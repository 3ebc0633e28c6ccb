// The management client in a whole run of the game executable.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the game executable with settings for the management client and looks at what comes out on
// its output and in its log file. One test lets registration fail with debug logging on and
// searches both texts for the secret key; the other passes addresses and a certificate path that
// have to be refused. The helper puts environment assignments in front of the command, so the key
// is passed the way a user would set it in a shell.
struct Run {
    int exitCode;
    std::string output;  // stdout and stderr together
};

Run RunGame(const std::string& env, const std::string& args) {
    std::string cmd = env + " " + std::string(HUSHVALE_BINARY) + " " + args + " 2>&1";
    Run r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = ::pclose(p);
    // A game ended by a signal gives -1, which can't be confused with an exit code of its own.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GmRunTest, TheSecretKeyNeverReachesTheLogOfADebugRun) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-gm-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Port 9 on loopback refuses at once: registration fails and is logged in full. Paced, so the network
    // has the second of wall time to answer.
    auto r =
        RunGame("HUSHVALE_GM_SECRET_KEY=Zq7-secret-Key",
                "--headless --seconds 1 --debug-log --tracker http://127.0.0.1:9/tracker --data-dir " + dir.string());
    // A tracker that can't be reached must not fail the run: the game still plays its time and
    // exits with 0.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Initialization FAILED!"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Sending INITIALIZATION request to server: http://127.0.0.1:9/tracker"), std::string::npos);
    const std::string file = ReadAll(dir / "hushvale.log");
    EXPECT_NE(file.find("Initialization FAILED!"), std::string::npos);
    // Printed output and log file are searched separately, for the key as typed and with its
    // hyphen percent-encoded as %2D, the form it takes in a request. Looking only for the
    // beginning also catches a key that was cut short.
    for (const std::string& text : {r.output, file}) {
        EXPECT_EQ(text.find("Zq7-secret"), std::string::npos);
        EXPECT_EQ(text.find("Zq7%2Dsecret"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

// A first start without an answer from the tracker plays at once on the shipped defaults; a start after an
// earlier run plays on the settings that run cached. Either way the level loads only once the client is
// ready, offline or with the tracker out of reach.
TEST(GmRunTest, AnOfflineStartIsReadyOnCachedSettingsOrKnownToHaveNone) {
    struct Case {
        const char* name;
        const char* network;
        bool cached;
    };
    const Case cases[] = {
        {"offline, first start", "--offline", false},
        {"offline, settings cached", "--offline", true},
        {"tracker out of reach, first start", "--tracker https://127.0.0.1:9/tracker", false},
        {"tracker out of reach, settings cached", "--tracker https://127.0.0.1:9/tracker", true},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("hv-gm-ready-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "game");
        if (c.cached) {
            // What a registered run leaves: the remote settings under "settings" (kind 2, text).
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((dir / "game" / "prefs.sqlite").c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                                   "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
                                   "INSERT INTO prefs VALUES ('settings', 2, '{\"idfaAuthorizationInterval\":5}');",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        const auto trace = dir / "trace.jsonl";
        auto r = RunGame("", std::string("--headless --seconds 2 ") + c.network + " --data-dir " +
                                 (dir / "game").string() + " --trace " + trace.string());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> events;
        std::string settings;
        std::istringstream lines(ReadAll(trace));
        for (std::string line; std::getline(lines, line);) {
            const auto e = nlohmann::json::parse(line, nullptr, false);
            if (!e.is_object()) continue;
            events.push_back(e.value("event", ""));
            if (events.back() == "client_ready") settings = e.value("settings", "");
        }
        const auto ready = std::find(events.begin(), events.end(), "client_ready");
        const auto loaded = std::find(events.begin(), events.end(), "level_loaded");
        const auto playable = std::find(events.begin(), events.end(), "level_playable");
        ASSERT_NE(ready, events.end());
        EXPECT_LT(ready, loaded) << "the level waits for the client";
        EXPECT_NE(playable, events.end());
        EXPECT_EQ(settings, c.cached ? "cached" : "none");
    }
    std::filesystem::remove_all(dir);
}

TEST(GmRunTest, TrackerAndCaFileOptionsAreChecked) {
    for (const char* bad : {"--tracker http://example.com/tracker", "--tracker ftp://127.0.0.1/tracker",
                            "--ca-file /nonexistent/ca.pem"}) {
        auto r = RunGame("", std::string(bad) + " --headless --seconds 0.1");
        EXPECT_NE(r.exitCode, 0) << bad;
        // Both option names, --tracker and --ca-file, are nine characters long, so the first nine
        // name the option that the message has to mention.
        EXPECT_NE(r.output.find(std::string(bad).substr(0, 9)), std::string::npos) << r.output;
    }
}

}  // namespace

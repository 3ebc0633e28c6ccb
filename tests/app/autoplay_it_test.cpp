// The whole game, headless, played by its bot against the development tracker on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Resumes one character after each match, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Forks the tracker, waits for its port, runs the game through a shell until it exits, stops the
// tracker, then judges the game's output and the files it wrote.
TEST(AutoplayRunTest, TheBotPlaysLevelsToTheirEndAgainstTheTracker) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-autoplay-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "tracker");
    const auto portFile = dir / "port";
    const pid_t tracker = ::fork();
    if (tracker == 0) {
        // Redirected before the exec, which keeps open descriptors, so the tracker's output lands
        // in a file that the port check below can print.
        std::freopen((dir / "tracker.txt").c_str(), "w", stdout);
        ::dup2(::fileno(stdout), 2);
        // Port 0 asks the system for a free port; the tracker reports the one it got through the
        // port file.
        std::vector<std::string> args{
            HUSHVALE_TRACKER_BINARY, "--data-dir",     (dir / "tracker").string(), "--port", "0",
            "--port-file",           portFile.string()};
        // These pointers lead into the strings of args, which must stay unchanged until the exec;
        // the null at the end marks where the list stops.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string port;
    // The trailing newline shows that the number is complete, so a half-written file is read
    // again; 1000 turns of 10 ms allow about ten seconds.
    for (int i = 0; i < 1000 && (port.empty() || port.back() != '\n'); ++i) {
        port = ReadAll(portFile);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(port.empty()) << ReadAll(dir / "tracker.txt");
    port.pop_back();

    // The shell reads the key file as the command starts, and 2>&1 folds the error stream into the
    // one pipe that popen reads.
    const std::string cmd = "HUSHVALE_GM_SECRET_KEY=\"$(cat " + (dir / "tracker" / "secret-key").string() + ")\" " +
                            HUSHVALE_BINARY +
                            " --headless --autoplay --levels 1 --fps 30 --seed 3 --tracker https://127.0.0.1:" + port +
                            "/tracker --ca-file " + (dir / "tracker" / "tls" / "ca.pem").string() + " --data-dir " +
                            (dir / "game").string() + " 2>&1";
    std::string output;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf{};
    // Read to the end before pclose, since a game blocked on a full pipe would not exit.
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) output.append(buf.data(), n);
    const int status = ::pclose(p);
    ::kill(tracker, SIGTERM);
    ::waitpid(tracker, nullptr, 0);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The game's record goes to the log file; the terminal shows it only when asked.
    const std::string logged = ReadAll(dir / "game" / "hushvale.log");
    EXPECT_GE(Count(logged, "GameoverPanel"), 1u) << logged;
    // Reported once the game-over screen is done, on the way to the next level.
    std::map<std::string, int> firstOpen, firstLevel;
    std::istringstream analytics(ReadAll(dir / "game" / "analytics.jsonl"));
    for (std::string line; std::getline(analytics, line);) {
        const auto call = nlohmann::json::parse(line, nullptr, false);
        // With exceptions off, a broken line parses to a discarded value, which is not an object
        // and is skipped.
        if (!call.is_object() || !call.contains("event") || !call["event"].is_string()) continue;
        if (call["event"] == "FirstOpen") ++firstOpen[call.value("tool", "")];
        if (call["event"] == "FirstLevelCompleted") ++firstLevel[call.value("tool", "")];
    }
    EXPECT_FALSE(firstLevel.empty()) << output;
    // As many tools heard of the first completed level as heard of the first open.
    EXPECT_EQ(firstLevel.size(), firstOpen.size());
    for (const auto& [tool, n] : firstOpen) EXPECT_EQ(n, 1) << tool;
    for (const auto& [tool, n] : firstLevel) EXPECT_EQ(n, 1) << tool;
    EXPECT_GE(Count(logged, "Begin TRANSITION"), 4u) << logged;
    EXPECT_EQ(Count(output, "error:"), 0u) << output;
    std::filesystem::remove_all(dir);
}

}  // namespace

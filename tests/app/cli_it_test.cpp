// The game executable's command line, run as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/small_disk.hpp"
#include "support/sqlite_rows.hpp"

namespace {

// Result of one finished run; exitCode is -1 when the shell could not be started or did not exit
// normally.
struct Run {
    int exitCode;
    std::string output;  // stdout and stderr together
};

// Runs the game through the shell and blocks until it ends. The env text goes in front of the
// command as NAME=value assignments, and neither it nor args is quoted here, so a path with spaces
// would be split.
Run RunGame(const std::string& args, const std::string& env = "") {
    std::string cmd = env + " " + std::string(HUSHVALE_BINARY) + " " + args + " 2>&1";
    Run r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    // Called only after the pipe is drained; the status is in wait format and has to be decoded
    // before it can be compared with an exit code.
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Covers one good run, a table of refused arguments and the help text, all on one data folder.
TEST(GameCommandLineTest, RunsHeadlessForTheGivenTimeAndRefusesBadArguments) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto ok = RunGame("--headless --seconds 0.5 --fps 30 --seed 7 --data-dir " + dir.string());
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    // Half a second at 30 frames per second is 15 frames.
    EXPECT_NE(ok.output.find("Ran 15 frames"), std::string::npos) << ok.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(dir / "hushvale.log"));

    struct Bad {
        const char* args;
        const char* mentions;
    };
    // Expected texts shared by several rows below; the other rows only ask that the offending
    // option is named.
    const char* kSeconds = "--seconds must be a positive number of seconds";
    // The upper limit is 2^64 - 1, the largest unsigned 64-bit value; the table also tries the
    // number one above it, which has to be refused rather than wrap to 0.
    const char* kSeed = "--seed must be a whole number from 0 to 18446744073709551615";
    const char* kSize = "--window-size must be WIDTHxHEIGHT";
    for (auto bad : {Bad{"--bogus", "--bogus"}, Bad{"--fps 0", "--fps"}, Bad{"--seconds -1", kSeconds},
                     Bad{"--seconds 0", kSeconds}, Bad{"--seconds nan", kSeconds}, Bad{"--seconds inf", kSeconds},
                     Bad{"--seconds -inf", kSeconds}, Bad{"--seconds ten", kSeconds}, Bad{"--seconds 1s", kSeconds},
                     Bad{"--seed banana", kSeed}, Bad{"--seed -1", kSeed}, Bad{"--seed 18446744073709551616", kSeed},
                     Bad{"--seed 1e3", kSeed}, Bad{"--window-size 390", kSize}, Bad{"--window-size 0x844", kSize},
                     Bad{"--window-size 390x-1", kSize}, Bad{"--window-size wide", kSize}}) {
        // The valid data folder comes after the bad argument, so the bad argument is the only
        // reason for a refusal.
        auto r = RunGame(std::string(bad.args) + " --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 2) << bad.args;
        EXPECT_NE(r.output.find(bad.mentions), std::string::npos) << r.output;
        // Counting newlines proves that the refusal is a single line, with no usage text or second
        // message after it.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
    }
    auto help = RunGame("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("headless default: 20"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("Exit codes: 0"), std::string::npos) << help.output;
    std::filesystem::remove_all(dir);
}

// One game owns a data folder: two used to share it and silently write their progress over each other's.
// A second start names the holder and stops before it writes anything; a lock left by a killed game is
// taken over.
TEST(GameCommandLineTest, ASecondGameOnADataFolderNamesTheOneHoldingItAndAKilledOnesLockIsTakenOver) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-two-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto lock = dir / "hushvale.lock";
    const std::string game = std::string(HUSHVALE_BINARY) + " --headless --data-dir " + dir.string();
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the first game was killed" : "the first game runs");
        // Sixty seconds is far longer than the second run needs, so the first is still playing
        // when the second starts. Its output file sits beside the data folder, not in it, and is
        // removed separately at the end.
        test_support::Child first({HUSHVALE_BINARY, "--headless", "--seconds", "60", "--data-dir", dir.string()}, {},
                                  dir.string() + "-first.txt");
        std::string holder;
        // Waits up to about ten seconds for the lock file to have content, so that the second game
        // is not started before the first one has claimed the folder.
        for (int i = 0; i < 1000 && holder.empty(); ++i) {
            holder = test_support::ReadAll(lock);
            if (holder.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(holder.empty());
        // Drops the last character, so that what is left can be matched as the pid inside the
        // refusal message.
        holder.pop_back();
        // SIGKILL cannot be caught, so the first game gets no chance to remove its lock; the next
        // start has to cope with what is left.
        if (killed) first.Kill(SIGKILL);
        auto second = RunGame("--headless --seconds 0.2 --data-dir " + dir.string());
        if (killed) {
            EXPECT_EQ(second.exitCode, 0) << second.output;
            EXPECT_EQ(second.output.find("another Hushvale"), std::string::npos) << second.output;
        } else {
            EXPECT_EQ(second.exitCode, 4) << second.output;
            EXPECT_NE(second.output.find("another Hushvale is running with this data folder (pid " + holder + ")"),
                      std::string::npos)
                << second.output;
            // No line about the store either: the refused game stopped without reporting anything
            // on the preferences file.
            EXPECT_EQ(second.output.find("Preferences:"), std::string::npos) << second.output;
        }
    }
    // Started at the same instant on a new folder: one plays, the other says so; neither loses its store.
    for (int round = 0; round < 3; ++round) {
        // Removed every round, so both games also compete to create the folder and not only to
        // lock it.
        std::filesystem::remove_all(dir);
        const std::string cmd = game + " --seconds 0.5 2>&1";
        // Both are started before either pipe is read, which lets them overlap; reading the first
        // to its end before starting the second would run them one after the other.
        FILE* runs[] = {::popen(cmd.c_str(), "r"), ::popen(cmd.c_str(), "r")};
        ASSERT_TRUE(runs[0] != nullptr && runs[1] != nullptr);
        int played = 0;
        for (FILE* p : runs) {
            std::string output;
            std::array<char, 4096> buf{};
            size_t n;
            while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
            const int status = ::pclose(p);
            // A game ended by a signal fails here, before its exit status is decoded below.
            ASSERT_TRUE(WIFEXITED(status)) << output;
            played += WEXITSTATUS(status) == 0;
            // 0 means this game played, 4 that it found the folder held by the other.
            EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4) << output;
            EXPECT_EQ(output.find("Preferences:"), std::string::npos) << output;
        }
        // Not exactly one: if the first game is done before the second looks at the lock, both may
        // play, and that is no error.
        EXPECT_GE(played, 1);
    }
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir.string() + "-first.txt");
}

// The bot's levels never land in the player's save: opening the game after a bot run starts at level 1.
TEST(GameCommandLineTest, TheBotPlaysInADataFolderOfItsOwnUnlessToldWhere) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-cli-bot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Points the default data location into the test's own folder, so that the runs without
    // --data-dir neither read nor change a real save of the user running the tests.
    const std::string env = "XDG_DATA_HOME=" + (dir / "share").string();
    auto bot = RunGame("--headless --autoplay --unpaced --offline --levels 1 --seed 3", env);
    ASSERT_EQ(bot.exitCode, 0) << bot.output;
    const auto botPrefs = dir / "share" / "hushvale-bot" / "prefs.sqlite";
    // One level won from a fresh start moves PlayerLevel from 1 to 2, and the value is stored as
    // text.
    EXPECT_EQ(test_support::Query(botPrefs, "SELECT value FROM prefs WHERE key = 'PlayerLevel'"),
              std::vector<std::vector<std::string>>{{"2"}});
    // The player's folder must not even be created by a bot run.
    EXPECT_FALSE(std::filesystem::exists(dir / "share" / "hushvale"));

    const auto trace = dir / "player.jsonl";
    // Same environment, but without --autoplay, so this run picks the player's folder; two seconds
    // of game time are enough for the first level to load.
    auto player = RunGame("--headless --unpaced --offline --seconds 2 --trace " + trace.string(), env);
    ASSERT_EQ(player.exitCode, 0) << player.output;
    EXPECT_NE(test_support::ReadAll(trace).find(R"("event":"level_loaded")"), std::string::npos);
    EXPECT_NE(test_support::ReadAll(trace).find(R"("player_level":1)"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "share" / "hushvale" / "prefs.sqlite"));

    // --data-dir still chooses.
    auto chosen = RunGame(
        "--headless --autoplay --unpaced --offline --levels 1 --seed 3 --data-dir " + (dir / "chosen").string(), env);
    ASSERT_EQ(chosen.exitCode, 0) << chosen.output;
    EXPECT_EQ(test_support::Query(dir / "chosen" / "prefs.sqlite", "SELECT value FROM prefs WHERE key = 'PlayerLevel'"),
              std::vector<std::vector<std::string>>{{"2"}});
    std::filesystem::remove_all(dir);
}

// A full disk is named as such, the run's summary says its progress was not saved and it exits 5; when
// there is room again before the run ends, what was refused meanwhile is stored after all.
TEST(GameCommandLineTest, AFullDiskIsNamedAndARunWhoseProgressWasNotStoredSaysSo) {
    // One schedule of when space runs out and when it returns, with the exit code that follows
    // from it.
    struct Case {
        const char* name;
        const char* fullWhen;  // a trace event, or "start"
        const char* roomWhen;  // a trace event, or "" for never
        int exitCode;
    };
    const Case cases[] = {
        {"full at the start", "start", "", 5},
        {"full while playing", "level_loaded", "", 5},
        {"room again before the end", "level_loaded", "coins_granted", 0},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("hv-cli-full-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        // A real file system of its own, small enough to fill quickly, so the game meets a genuine
        // write failure and the machine's own disk is left alone.
        test_support::SmallDisk disk(dir / "disk", "2m");
        // Mounting may not be permitted where the tests run; that skips the test instead of
        // failing it.
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.Why();
        const auto game = disk.Folder() / "game";
        // The trace and the captured output lie outside the small disk, so they go on growing
        // while it is full and the loop below can still follow the run.
        const auto trace = dir / "trace.jsonl";
        // The game's folder is made before the disk is filled, so what fails is storing the
        // progress and not the creation of the folder.
        if (std::string(c.fullWhen) == "start") {
            std::filesystem::create_directories(game);
            disk.Fill();
        }
        // Paced at ten times normal speed rather than unpaced, which leaves the polling loop time
        // to act between two events.
        test_support::Child run({HUSHVALE_BINARY, "--headless", "--autoplay", "--offline", "--levels", "1", "--speed",
                                 "10", "--seed", "3", "--data-dir", game.string(), "--trace", trace.string()},
                                {}, dir / "out.txt");
        bool full = std::string(c.fullWhen) == "start";
        bool room = false;
        // Follows the trace while the game runs: the first event fills the disk, the second frees
        // it, and the two flags let each happen once.
        while (!run.Exited()) {
            const std::string events = test_support::ReadAll(trace);
            // The event name is searched with its quotes, so it matches only as a whole JSON
            // string and not as part of a longer one.
            if (!full && events.find(std::string("\"") + c.fullWhen + "\"") != std::string::npos) {
                disk.Fill();
                full = true;
            }
            // Room is given back only after the disk was filled. In the last case that means full
            // from level_loaded until coins_granted, so writes refused in between have to be
            // repeated to be stored.
            if (full && !room && *c.roomWhen != '\0' &&
                events.find(std::string("\"") + c.roomWhen + "\"") != std::string::npos) {
                disk.Free();
                room = true;
            }
            // Five milliseconds of polling are about 50 ms of game time at this speed.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int exitCode = run.Wait();
        const std::string output = test_support::ReadAll(dir / "out.txt");
        EXPECT_EQ(exitCode, c.exitCode) << output;
        // Guards the test itself: had the trigger event gone unseen, the run would have played on
        // a disk with room and proved nothing.
        EXPECT_TRUE(full);
        // A full disk must not be taken for a read-only store or a damaged one, which would send
        // the user after the wrong problem.
        EXPECT_EQ(output.find("read-only"), std::string::npos) << output;
        EXPECT_EQ(output.find("damaged"), std::string::npos) << output;
        if (c.exitCode != 0) {
            EXPECT_NE(output.find("the disk is full"), std::string::npos) << output;
            EXPECT_NE(output.find("progress not saved: the disk is full"), std::string::npos) << output;
        } else {
            EXPECT_EQ(output.find("progress not saved"), std::string::npos) << output;
            disk.Free();
            // Exit 0 alone is not enough; the won level has to be in the store itself.
            EXPECT_EQ(test_support::Query(game / "prefs.sqlite", "SELECT value FROM prefs WHERE key = 'PlayerLevel'"),
                      std::vector<std::vector<std::string>>{{"2"}});
        }
    }
    std::filesystem::remove_all(dir);
}

// A store file that is empty is damage like any other: one warning line, and the file moved aside.
TEST(GameCommandLineTest, AnEmptyOrDamagedStoreIsReportedAndMovedAside) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-cli-empty-" + std::to_string(::getpid()));
    // Two kinds of damage, no bytes at all and bytes that are not a database, are held to the same
    // result.
    for (const std::string& bytes : {std::string(), std::string("not a store at all\n")}) {
        SCOPED_TRACE(bytes.empty() ? "empty" : "garbage");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        { std::ofstream(dir / "prefs.sqlite", std::ios::binary) << bytes; }
        auto r = RunGame("--headless --seconds 0.3 --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string warning = "Preferences: " + (dir / "prefs.sqlite").string();
        const auto first = r.output.find(warning);
        ASSERT_NE(first, std::string::npos) << r.output;
        // Searches again from just behind the first match, so a repeated warning about the same
        // file fails.
        EXPECT_EQ(r.output.find(warning, first + 1), std::string::npos) << "one line: " << r.output;
        EXPECT_NE(r.output.find("moved it to " + (dir / "prefs.sqlite.corrupt-1").string()), std::string::npos)
            << r.output;
        // The moved file keeps its bytes unchanged, so nothing that might be recovered from it is
        // lost.
        EXPECT_EQ(test_support::ReadAll(dir / "prefs.sqlite.corrupt-1"), bytes);
        // A new store was made under the old name in the same run and already holds rows.
        EXPECT_FALSE(test_support::Query(dir / "prefs.sqlite", "SELECT key FROM prefs").empty());
    }
    std::filesystem::remove_all(dir);
}

// A level file with a wrongly typed field is left out and the rotation goes on; with no level left the
// game stops at once with a clear line and exit 1 instead of waiting on its loading screen.
TEST(GameCommandLineTest, ALevelThatCannotBeBuiltIsSkippedAndWithNoneTheGameStops) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-cli-levels-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        bool all;  // every level broken, not just the first
    };
    for (const Case c : {Case{"the first level broken", false}, Case{"every level broken", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The damage is done to a copy, so the shipped levels stay as they are for the other
        // tests.
        std::filesystem::copy(HUSHVALE_SHIPPED_CONTENT, dir / "content", std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::directory_iterator(dir / "content" / "levels")) {
            // With all set to false, only the first level's file is broken and the remaining
            // levels must carry the run.
            if (!c.all && entry.path().filename() != "01_cozy.json") continue;
            auto level = nlohmann::json::parse(test_support::ReadAll(entry.path()));
            level["objects"] = 5;  // valid JSON, the wrong type
            // The old text was read in full before this opens and truncates the same file; the
            // temporary stream closes at the end of the statement, so the game finds the complete
            // new text.
            std::ofstream(entry.path()) << level.dump();
        }
        const auto trace = dir / "trace.jsonl";
        // HUSHVALE_CONTENT_DIR makes the game load the edited copy.
        auto r = RunGame("--headless --autoplay --unpaced --offline --levels 2 --seed 3 --data-dir " +
                             (dir / "game").string() + " --trace " + trace.string(),
                         "HUSHVALE_CONTENT_DIR=" + (dir / "content").string());
        EXPECT_NE(r.output.find("objects must be a list"), std::string::npos) << r.output;
        if (!c.all) {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("Level Cozy cannot be built"), std::string::npos) << r.output;
            const std::string events = test_support::ReadAll(trace);
            EXPECT_EQ(events.find(R"("name":"Cozy")"), std::string::npos) << events;
            EXPECT_NE(events.find(R"("name":"Garden")"), std::string::npos) << events;
            // The skipped level does not count towards --levels: two others were won in its place.
            EXPECT_NE(r.output.find("levels won 2 of 2"), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_NE(r.output.find("not one level can be built"), std::string::npos) << r.output;
            // Tells an immediate stop from a run that merely waited until its time was up.
            EXPECT_EQ(r.output.find("the time ran out"), std::string::npos) << r.output;
        }
    }
    std::filesystem::remove_all(dir);
}

// The two ends of the range must be accepted; the values just outside it, -1 and 2^64, are among
// the refused arguments tested above.
TEST(GameCommandLineTest, SeedTakesTheWholeUnsignedRange) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-seed-" + std::to_string(::getpid()));
    for (const char* seed : {"0", "18446744073709551615"}) {
        auto r = RunGame(std::string("--headless --seconds 0.1 --seed ") + seed + " --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << seed << ": " << r.output;
    }
    std::filesystem::remove_all(dir);
}

// Checks the frame count where rounding errors have had a million steps to add up.
TEST(GameCommandLineTest, LongRunStopsOnTheFrameItShould) {
    // Summing 1/999 s a million times lands a hair short of 1000 s and used to run one frame more.
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-long-" + std::to_string(::getpid()));
    // 1000 s at 999 frames per second is 999000 frames; unpaced, they run without waiting for the
    // clock.
    auto r = RunGame("--headless --unpaced --seconds 1000 --fps 999 --data-dir " + dir.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Ran 999000 frames"), std::string::npos) << r.output;
    std::filesystem::remove_all(dir);
}

// Plays the same seeded level under three flag settings and compares what the terminal and the log
// file show.
TEST(GameCommandLineTest, TheTerminalShowsTheGamesRecordOnlyWhenAskedWhileTheLogFileKeepsIt) {
    struct Case {
        const char* flags;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
        std::vector<std::string> logged;
    };
    // Two lines that a one-level run produces, one from the info channel and one from the warning
    // channel.
    const std::vector<std::string> record{"info: Begin TRANSITION", "warning: There is not an active tutorial!"};
    // Without flags the record reaches only the file, and --verbose adds it to the terminal. With
    // --debug-log a component's debug line shows as "debug: [" on the terminal but as "warning:
    // [DEBUG] [" in the file, because it is written on the warning channel for the debug audience.
    const Case cases[] = {
        {"", {"levels won 1 of 1"}, {"TRANSITION", "There is not an active tutorial!", "[DEBUG]", "debug: "}, record},
        {"--verbose", record, {"[DEBUG]", "debug: "}, record},
        {"--debug-log",
         {"info: Begin TRANSITION", "debug: ["},
         {"[DEBUG]"},
         {"info: Begin TRANSITION", "warning: [DEBUG] ["}},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("hv-cli-log-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fresh folder for each case, so a log left by the previous flags cannot satisfy this
        // one.
        std::filesystem::remove_all(dir);
        const auto run = RunGame(std::string("--headless --autoplay --levels 1 --offline --unpaced --seed 3 ") +
                                 c.flags + " --data-dir " + dir.string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::ostringstream file;
        file << std::ifstream(dir / "hushvale.log").rdbuf();
        for (const auto& text : c.shown) EXPECT_NE(run.output.find(text), std::string::npos) << text << run.output;
        for (const auto& text : c.hidden) EXPECT_EQ(run.output.find(text), std::string::npos) << text << run.output;
        for (const auto& text : c.logged) EXPECT_NE(file.str().find(text), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

// What a player hears in a five-level bot run, rendered headless with --audio-out and read back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/files.hpp"
#include "audio/synth.hpp"

namespace {

namespace fs = std::filesystem;

struct Rendered {
    std::vector<float> samples;  // interleaved stereo, 48 kHz
    std::vector<nlohmann::json> trace;
};

// volumes: rows of the preference store to start from, "('audioEffectsVolume', 1, 0.0), ...".
Rendered Play(const fs::path& dir, const std::string& name, const std::string& volumes = "") {
    fs::remove_all(dir / name);
    if (!volumes.empty()) {
        fs::create_directories(dir / name);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((dir / name / "prefs.sqlite").c_str(), &db), SQLITE_OK);
        const std::string sql =
            "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
            "INSERT INTO prefs VALUES " +
            volumes + ";";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const auto wav = dir / (name + ".wav"), trace = dir / (name + ".jsonl");
    const std::string cmd =
        std::string(HUSHVALE_BINARY) + " --headless --autoplay --unpaced --offline --levels 5 --seed 7 --data-dir " +
        (dir / name).string() + " --audio-out " + wav.string() + " --trace " + trace.string() + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    Rendered run;
    if (auto samples = audio::ReadWav(wav.string())) run.samples = std::move(*samples);
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) run.trace.push_back(nlohmann::json::parse(line));
    return run;
}

float Db(float linear) { return 20.0f * std::log10(std::max(linear, 1e-9f)); }

class SoundRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("hv-sound-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        first = new Rendered(Play(dir, "first"));
    }
    static void TearDownTestSuite() {
        delete first;
        first = nullptr;
        fs::remove_all(dir);
    }
    // The samples between two engine times.
    static audio::Level Between(double from, double to, const Rendered* run = first) {
        const auto begin = static_cast<std::size_t>(from * audio::kRate) * 2;
        const auto end = std::min(run->samples.size(), static_cast<std::size_t>(to * audio::kRate) * 2);
        return begin < end ? audio::Measure(run->samples.data() + begin, end - begin) : audio::Level{};
    }
    // Each performance the bot played to the full bar: its trigger and the time from its first quarter.
    struct Performance {
        int trigger;
        double from, to;
    };
    static std::vector<Performance> Performances() {
        std::vector<Performance> all;
        int trigger = -1;
        double quarter = -1.0;
        for (const auto& line : first->trace) {
            if (line["event"] == "trigger_chosen") trigger = line["type"].get<int>();
            if (line["event"] != "progress") continue;
            if (line["progress"].get<double>() == 0.25) quarter = TimeOf(line);
            if (line["progress"].get<double>() != 1.0 || quarter < 0) continue;
            all.push_back({trigger, quarter, TimeOf(line)});
            quarter = -1.0;
        }
        return all;
    }
    static double TimeOf(const nlohmann::json& line) { return line["t"].get<double>(); }

    static inline fs::path dir;
    static inline Rendered* first = nullptr;
};

TEST_F(SoundRunTest, NothingSoundsBeforeTheFirstLevelStarts) {
    ASSERT_FALSE(first->samples.empty());
    for (const auto& line : first->trace) {
        if (line["event"] != "level_loaded") continue;
        // The sound of a frame is rendered at its end, for the time since the frame before.
        EXPECT_LT(Db(Between(0.0, TimeOf(line) - 1.0 / 60).peak), -70.0f);
        return;
    }
    FAIL() << "no level was loaded";
}

// Each trigger the bot performed, from its first quarter of progress to the full bar.
TEST_F(SoundRunTest, EveryPerformedTriggerIsAudible) {
    std::map<int, int> heard;
    for (const auto& p : Performances()) {
        const float rms = Db(Between(p.from, p.to).rms);
        EXPECT_GT(rms, -40.0f) << "trigger " << p.trigger << " at " << p.from;
        EXPECT_LT(rms, -12.0f) << "trigger " << p.trigger << " at " << p.from;
        ++heard[p.trigger];
    }
    EXPECT_TRUE(heard.contains(0) && heard.contains(1) && heard.contains(2))
        << "licking, scratching and tapping were performed";
}

// The bot drags slowly: even so its performance is heard well above the room it plays in.
TEST_F(SoundRunTest, EveryPerformanceStandsAboveItsRoomTone) {
    const Rendered room = Play(dir, "room", "('audioEffectsVolume', 1, 0.0), ('audioVoiceVolume', 1, 0.0)");
    ASSERT_EQ(room.samples.size(), first->samples.size());
    for (const auto& p : Performances()) {
        const float above = Db(Between(p.from, p.to).rms) - Db(Between(p.from, p.to, &room).rms);
        EXPECT_GE(above, 10.0f) << "trigger " << p.trigger << " at " << p.from;
    }
}

TEST_F(SoundRunTest, NoSampleReachesMinusOneDbfsAndNothingClicks) {
    ASSERT_FALSE(first->samples.empty());
    EXPECT_LT(Db(audio::Measure(first->samples.data(), first->samples.size()).peak), -1.0f);
    // The bright strikes of glass move at most this far between samples; a start or stop without its
    // fade would jump by the full level of what starts.
    constexpr float kJump = 0.4f;
    float jump = 0.0f;
    for (std::size_t i = 2; i < first->samples.size(); ++i)
        jump = std::max(jump, std::fabs(first->samples[i] - first->samples[i - 2]));
    EXPECT_LT(jump, kJump);
}

TEST_F(SoundRunTest, TheSameSeedRendersTheSameFile) {
    const Rendered second = Play(dir, "second");
    EXPECT_EQ(second.samples.size(), first->samples.size());
    EXPECT_TRUE(second.samples == first->samples);
}

}  // namespace

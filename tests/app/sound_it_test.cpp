// What a player hears in a five-level bot run, rendered headless with --audio-out and read back.
#include <gtest/gtest.h>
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

Rendered Play(const fs::path& dir, const std::string& name) {
    fs::remove_all(dir / name);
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
    static audio::Level Between(double from, double to) {
        const auto begin = static_cast<std::size_t>(from * audio::kRate) * 2;
        const auto end = std::min(first->samples.size(), static_cast<std::size_t>(to * audio::kRate) * 2);
        return begin < end ? audio::Measure(first->samples.data() + begin, end - begin) : audio::Level{};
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
    int trigger = -1;
    double quarter = -1.0;
    for (const auto& line : first->trace) {
        if (line["event"] == "trigger_chosen") trigger = line["type"].get<int>();
        if (line["event"] != "progress") continue;
        if (line["progress"].get<double>() == 0.25) quarter = TimeOf(line);
        if (line["progress"].get<double>() != 1.0 || quarter < 0) continue;
        const float rms = Db(Between(quarter, TimeOf(line)).rms);
        EXPECT_GT(rms, -40.0f) << "trigger " << trigger << " at " << quarter;
        EXPECT_LT(rms, -12.0f) << "trigger " << trigger << " at " << quarter;
        ++heard[trigger];
        quarter = -1.0;
    }
    EXPECT_TRUE(heard.contains(1) && heard.contains(2)) << "scratching and tapping were performed";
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

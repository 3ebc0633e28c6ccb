// The game-over sequence under SIGKILL: the real game, killed at instants spread over several levels'
// endings (and their purchases), then started again. A level is either not won or won and paid once;
// the balance with what the player owns never shrinks; the player level and the management client's
// progress level agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/sqlite_rows.hpp"
#include "support/trace_file.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::Child;
using test_support::Query;
using test_support::ReadAll;

constexpr int kLevels = 4;
constexpr int kInstantsPerEnding = 14;
constexpr int kFps = 60;
constexpr int kSpeed = 20;  // game seconds per wall second in the killed runs: the instants are ~2 frames apart
constexpr int kAtOnce = 8;  // killed runs in flight together; they are paced, mostly asleep

using test_support::ReadTrace;

// What the store holds of the player's progress.
struct Progress {
    int level = 0;
    int progressLevel = 0;  // the management client's
    int coins = 0;
    int followers = 0;
    int value = 0;                   // coins and the price of everything owned
    std::map<std::string, int> won;  // finished-level records by key ("L0021"), their step counts
};

std::string Stored(const fs::path& prefs, const std::string& key) {
    const auto rows = Query(prefs, "SELECT value FROM prefs WHERE key = '" + key + "'");
    return rows.empty() ? std::string() : rows[0][0];
}

int StoredInt(const fs::path& prefs, const std::string& key, int absent) {
    const std::string text = Stored(prefs, key);
    return text.empty() ? absent : std::stoi(text);
}

class ProgressKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("hv-progress-kill-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        const auto items = json::parse(ReadAll(fs::path(HUSHVALE_SHIPPED_CONTENT) / "items.json"));
        for (const auto& item : items["items"]) prices[item["guid"].get<std::string>()] = item["cost"].get<int>();
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }

    Progress Read(const fs::path& dir) const {
        const fs::path prefs = dir / "prefs.sqlite";
        Progress p;
        p.level = StoredInt(prefs, "PlayerLevel", 1);
        p.progressLevel = StoredInt(prefs, "gmProgressLevel", 1);
        p.coins = StoredInt(prefs, "CurrencyAmount", 0);
        p.followers = StoredInt(prefs, "FollowerCount", 3);
        p.value = p.coins;
        const auto inventory = json::parse(Stored(prefs, "Inventory"), nullptr, false);
        if (inventory.is_object() && inventory.contains("_list")) {
            for (const auto& id : inventory["_list"]) {
                const auto it = prices.find(id.get<std::string>());
                if (it != prices.end()) p.value += it->second;
            }
        }
        const auto records = json::parse(Stored(prefs, "gmPlayerProgress"), nullptr, false);
        if (records.is_object() && records.contains("m_keys")) {
            for (std::size_t i = 0; i < records["m_keys"].size(); ++i)
                p.won[records["m_keys"][i].get<std::string>()] = records["m_values"][i].value("stepCount", 0);
        }
        return p;
    }

    std::unique_ptr<Child> Game(const fs::path& dir, const fs::path& trace, int speed, const fs::path& out) const {
        return std::make_unique<Child>(
            std::vector<std::string>{HUSHVALE_BINARY, "--headless", "--autoplay", "--offline", "--levels", "1",
                                     "--seed", "11", "--fps", std::to_string(kFps), "--speed", std::to_string(speed),
                                     "--data-dir", dir.string(), "--trace", trace.string()},
            std::vector<std::string>{}, out);
    }

    fs::path root;
    std::map<std::string, int> prices;
};

TEST_F(ProgressKillTest, AKillAnywhereInTheGameOverSequenceLeavesTheLevelWonAndPaidOnceOrNotWon) {
    const auto started = std::chrono::steady_clock::now();
    // The unbroken game, one level at a time: the state before and after each level, and its trace.
    std::vector<fs::path> snapshot{root / "snapshot-0"};
    fs::create_directories(snapshot[0]);
    std::vector<Progress> state{Read(snapshot[0])};
    std::vector<std::vector<json>> reference{{}};
    for (int k = 1; k <= kLevels; ++k) {
        snapshot.push_back(root / ("snapshot-" + std::to_string(k)));
        fs::copy(snapshot[k - 1], snapshot[k], fs::copy_options::recursive);
        const fs::path trace = root / ("reference-" + std::to_string(k) + ".jsonl");
        ASSERT_EQ(Game(snapshot[k], trace, 1000, root / "reference.txt")->Wait(), 0) << ReadAll(root / "reference.txt");
        reference.push_back(ReadTrace(trace));
        state.push_back(Read(snapshot[k]));
        ASSERT_EQ(state[k].level, k + 1);
    }

    // The instants: spread from just before the bar is full to just after the game-over screen is done,
    // and around every purchase. Each is reached by waiting for the last event before it in the killed
    // run's trace (the same as the reference's: one seed, offline), then for the frames in between.
    struct Kill {
        int level = 0;
        int frame = 0;
        std::size_t anchor = 0;  // events to wait for
        double delay = 0;        // wall seconds after the anchor event
        fs::path dir;
        std::unique_ptr<Child> game;
        std::chrono::steady_clock::time_point anchorSeen{};
        bool anchored = false;
        bool ranOut = false;
        std::unique_ptr<Child> again;
        Progress killed;
    };
    std::vector<Kill> kills;
    for (int k = 1; k <= kLevels; ++k) {
        const auto& trace = reference[k];
        int full = -1;
        int ended = -1;
        std::set<int> frames;
        for (const auto& e : trace) {
            const std::string event = e.value("event", "");
            if (event == "progress" && e.value("progress", 0.0) == 1.0) full = e["frame"];
            if (event == "level_ended") ended = e["frame"];
            if (event == "item_bought" && e.value("spent", 0) > 0)
                for (int d : {-2, 0, 2}) frames.insert(e["frame"].get<int>() + d);
        }
        ASSERT_GT(full, 0);
        ASSERT_GT(ended, full);
        const int from = full - 30;
        const int to = ended - 1;  // the run ends right after the game-over screen is done
        for (int i = 0; i < kInstantsPerEnding; ++i) frames.insert(from + (to - from) * i / (kInstantsPerEnding - 1));
        for (int frame : frames) {
            std::size_t anchor = 0;
            int anchorFrame = 0;
            for (std::size_t i = 0; i < trace.size() && trace[i]["frame"].get<int>() <= frame; ++i) {
                anchor = i + 1;
                anchorFrame = trace[i]["frame"];
            }
            Kill kill;
            kill.level = k;
            kill.frame = frame;
            kill.anchor = anchor;
            kill.delay = static_cast<double>(frame - anchorFrame) / (kFps * kSpeed);
            kill.dir = root / ("kill-" + std::to_string(k) + "-" + std::to_string(frame));
            kills.push_back(std::move(kill));
        }
    }

    int paidTwice = 0;
    int wonBeforeTheKill = 0;
    for (std::size_t batch = 0; batch < kills.size(); batch += kAtOnce) {
        const std::size_t end = std::min(kills.size(), batch + kAtOnce);
        for (std::size_t i = batch; i < end; ++i) {
            Kill& kill = kills[i];
            fs::copy(snapshot[kill.level - 1], kill.dir, fs::copy_options::recursive);
            kill.game = Game(kill.dir, kill.dir / "trace.jsonl", kSpeed, kill.dir.string() + "-killed.txt");
        }
        for (bool pending = true; pending;) {
            pending = false;
            for (std::size_t i = batch; i < end; ++i) {
                Kill& kill = kills[i];
                if (!kill.game) continue;
                pending = true;
                if (kill.game->Exited()) {
                    kill.ranOut = true;  // the instant lay after the run's end
                    kill.game.reset();
                    continue;
                }
                const std::string text = ReadAll(kill.dir / "trace.jsonl");
                const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
                const auto now = std::chrono::steady_clock::now();
                if (!kill.anchored && lines >= kill.anchor) {
                    kill.anchored = true;
                    kill.anchorSeen = now;
                }
                if (kill.anchored && std::chrono::duration<double>(now - kill.anchorSeen).count() >= kill.delay) {
                    kill.game->Kill(SIGKILL);
                    kill.game.reset();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::size_t i = batch; i < end; ++i) {
            Kill& kill = kills[i];
            kill.killed = Read(kill.dir);
            kill.again = Game(kill.dir, kill.dir / "again.jsonl", 1000, kill.dir.string() + "-again.txt");
        }
        for (std::size_t i = batch; i < end; ++i) {
            Kill& kill = kills[i];
            SCOPED_TRACE("level " + std::to_string(kill.level) + ", frame " + std::to_string(kill.frame));
            const Progress& before = state[kill.level - 1];
            const Progress& after = state[kill.level];
            const Progress& killed = kill.killed;
            const bool won = killed.level == kill.level + 1;
            wonBeforeTheKill += won;
            EXPECT_TRUE(won || killed.level == kill.level) << killed.level;
            EXPECT_EQ(killed.progressLevel, killed.level);
            EXPECT_GE(killed.value, before.value);
            // Not won: nothing of the level is kept. Won: all of it, once.
            EXPECT_EQ(killed.value, won ? after.value : before.value);
            EXPECT_EQ(killed.followers, won ? after.followers : before.followers);
            paidTwice += killed.value > after.value;
            ASSERT_EQ(kill.again->Wait(), 0) << ReadAll(kill.dir.string() + "-again.txt");
            const Progress again = Read(kill.dir);
            EXPECT_EQ(again.level, killed.level + 1);
            EXPECT_EQ(again.progressLevel, again.level);
            EXPECT_GE(again.value, killed.value);
            for (const auto& [key, count] : again.won) {
                EXPECT_EQ(count, 1) << key << " recorded more than once";
                paidTwice += count > 1 && key.back() == '1';
            }
            if (!HasFailure()) fs::remove_all(kill.dir);
        }
    }
    std::set<std::pair<int, int>> instants;
    int ranOut = 0;
    for (const auto& kill : kills) {
        if (kill.ranOut) ++ranOut;
        else instants.insert({kill.level, kill.frame});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "kills %zu over %d levels' endings, instants %zu, level won before the kill %d, paid twice %d, "
        "%.1f s\n",
        kills.size() - static_cast<std::size_t>(ranOut), kLevels, instants.size(), wonBeforeTheKill, paidTwice,
        seconds);
    EXPECT_GE(instants.size(), 50u);
    EXPECT_EQ(paidTwice, 0);
    EXPECT_GT(wonBeforeTheKill, 0);
    EXPECT_LT(wonBeforeTheKill, static_cast<int>(instants.size()));
}

}  // namespace

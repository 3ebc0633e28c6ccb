// Ending the application and starting a new one in the same process, on the same preference file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"

namespace {

using Hushvale::PlayerData;
using ZelStats::PlayerStats;

// Both applications are configured with the same directory, so the second finds the preferences
// the first wrote. Each call makes its own fake device.
engine::AppConfig FileConfig(const std::filesystem::path& dir) {
    engine::AppConfig config;
    config.dataDir = dir.string();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    config.logToFile = false;
    return config;
}

TEST(PlayerDataRestartTest, ANewApplicationStartsFromAFreshRegistryAndReadsTheSameFile) {
    // The process id keeps parallel runs apart, and clearing the directory first removes what an
    // earlier run with the same id may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("hv-flow-restart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    {
        // The inner scope destroys the first application before the second is built.
        engine::Application first(FileConfig(dir));
        PlayerStats::Initialize(PlayerData::Instance().Stats);
        PlayerData::Instance().SetCurrencyAmount(42);
        PlayerData::Instance().Inventory().Add(id);
        // Writes the currency and the inventory. The level is set only after this, so the second
        // application finds 1 and not 9.
        PlayerStats::SaveDirtyStats();
        PlayerData::Instance().SetPlayerLevel(9);  // never saved: lost with the process state
        first.Shutdown();
    }
    EXPECT_FALSE(PlayerStats::HasStat("CurrencyAmount")) << "the registry is forgotten";

    engine::Application second(FileConfig(dir));
    // Fetched anew after the restart. Until Initialize reads the file, the instance shows
    // defaults: currency is 0 here and 42 only after the call.
    PlayerData& data = PlayerData::Instance();
    EXPECT_EQ(data.Stats.At("CurrencyAmount").Get<std::int32_t>(), 0) << "a fresh instance holds the defaults";
    EXPECT_EQ(data.Stats.At("PlayerLevel").Get<std::int32_t>(), 1);
    PlayerStats::Initialize(data.Stats);
    EXPECT_EQ(data.CurrencyAmount(), 42);
    EXPECT_EQ(data.PlayerLevel(), 1);
    EXPECT_EQ(data.Inventory().Items(), std::vector<std::string>{id});
    second.Shutdown();
    std::filesystem::remove_all(dir);
}

}  // namespace

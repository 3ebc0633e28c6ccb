// Ending the application and starting a fresh one in the same process.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "engine/class_state.hpp"
#include "engine/event.hpp"
#include "support/app_fixture.hpp"

namespace {

// Lives at namespace scope and so outlasts each Application; without a reset, its subscribers
// would carry over into the next one.
engine::StaticEvent<int> g_levelWon;
int g_instanceSlot = 0;
engine::ResetOnRestart g_resetSlot([] { g_instanceSlot = 0; });

struct Persistent : engine::Component {
    static inline int destroyed = 0;
    void OnDestroy() override { ++destroyed; }
};

TEST(RestartTest, ClassStateReturnsToItsInitialValuesAndPreferencesStay) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-restart-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so the level read at the
    // end can only come from this test.
    std::filesystem::remove_all(dir);
    int heard = 0;
    {
        engine::AppConfig config;
        config.dataDir = dir.string();
        config.device = std::make_shared<engine::FakeDeviceServices>();
        engine::Application first(std::move(config));
        g_levelWon.Subscribe([&](int) { ++heard; });
        g_instanceSlot = 7;
        auto* keep = engine::CreateObject("keep");
        keep->AddComponent<Persistent>();
        engine::DontDestroyOnLoad(keep);
        engine::Prefs().SetInt("PlayerLevel", 5);
        // The first application is still current, so the constructor has to throw.
        EXPECT_THROW(engine::Application second(testing_support::TestConfig()), std::logic_error);
        first.Shutdown();
        EXPECT_FALSE(engine::Application::HasCurrent());
        EXPECT_EQ(Persistent::destroyed, 1) << "shutdown destroys even the persistent objects";
    }
    EXPECT_THROW(engine::Application::Current(), std::logic_error);
    // Checked before another application exists, which ties the reset to the end of the old one
    // and not to the start of the new.
    EXPECT_FALSE(g_levelWon.HasSubscribers());
    EXPECT_EQ(g_instanceSlot, 0);

    engine::AppConfig config;
    // The same directory as before, so the new application finds the preferences the first one
    // wrote.
    config.dataDir = dir.string();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    engine::Application again(std::move(config));
    g_levelWon.Raise(1);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(engine::Prefs().GetInt("PlayerLevel"), 5);
    EXPECT_EQ(again.GetScene().ObjectCount(), 0u);
    again.Shutdown();
    std::filesystem::remove_all(dir);
}

}  // namespace

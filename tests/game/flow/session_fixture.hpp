#pragma once
// The start-up scene of the game reduced to what the session needs: the navigation with the loading,
// in-game and game-over panels, the fade, the two controllers, the tutorial controller, and three
// tiny levels "A", "B", "C" registered as assets. The management client is not ready until a test
// says so.
#include <memory>
#include <string>
#include <vector>

#include "analytics/vor_analytics_controller.hpp"
#include "engine/ui.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/game_controller.hpp"
#include "game/flow/game_over_panel_params.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/flow/player_data.hpp"
#include "gm/game_settings.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "gm/vor_gm_player_progress.hpp"
#include "navigation/navigation_fixture.hpp"

namespace flow_testing {

// A level the test finishes by hand.
class TestLevel : public Hushvale::LevelBehaviour {
public:
    void Finish(bool success, float delay = 0.0f) { Complete(success, delay); }
    int disposed = 0;
    void Dispose() override { ++disposed; }
};

// Keeps the parameters it was opened with so the test can finish the screen.
class TestGameOverPanel : public VantorNavigation::PanelView {
public:
    using PanelView::Open;
    void Open(std::shared_ptr<VantorNavigation::PanelParams> params) override {
        PanelView::Open(params);
        last = std::dynamic_pointer_cast<Hushvale::GameOverPanelParams>(params);
        OnOpened();
    }
    std::shared_ptr<Hushvale::GameOverPanelParams> last;
};

class SessionTest : public testing_support::NavigationTest {
public:
    static constexpr float kFade = 0.3f;

    Hushvale::GameController* game = nullptr;
    Hushvale::InGameController* inGame = nullptr;
    Hushvale::CrossfadeBehaviour* fade = nullptr;
    TestGameOverPanel* gameOver = nullptr;
    std::vector<std::string> loaded;  // level root names, in load order
    int firstLevelReports = 0;
    // The management client's services, not registered with any tracker.
    std::unique_ptr<VantorGM::VorGm> gm;

    VantorGM::VorGmPlayerProgress& progress() { return *VantorGM::VorGm::PlayerProgress(); }
    // The finished level steps, by name and result ("L0011": level 1 won).
    std::vector<std::string> Finished() { return progress().Finalized().Keys(); }
    // The level steps being timed now.
    std::vector<std::string> Running() { return progress().NonFinalized().Keys(); }

    Hushvale::PlayerData& player() { return Hushvale::PlayerData::Instance(); }
    TestLevel* level() { return dynamic_cast<TestLevel*>(inGame->CurrentLevel()); }
    bool Showing(const char* type) { return panels().CompareActiveContentType(type); }

    void Ready() { VantorGM::VorGmControllerBase::SetIsInitialized(true); }

    // Ticks until the level is playing (loaded, in-game panel shown, fade clear).
    void UntilPlaying() {
        FramesUntil([&] { return level() != nullptr && Showing("InGamePanel") && !fade->Owner().ActiveSelf(); });
    }
    // Finishes the current level and the game-over screen; gives the coins it showed.
    int PlayLevel(bool success) {
        UntilPlaying();
        EXPECT_NE(level(), nullptr);
        if (level() == nullptr) return -1;
        level()->Finish(success);
        FramesUntil([&] { return Showing("GameOverPanel") && gameOver->last; }, 200);
        EXPECT_TRUE(gameOver->last);
        if (!gameOver->last) return -1;
        auto params = gameOver->last;
        gameOver->last.reset();
        params->OnCompleted();
        return params->EarnedCoin;
    }

protected:
    void Started() override {
        NavigationTest::Started();
        loaded.clear();
        firstLevelReports = 0;
        gm = std::make_unique<VantorGM::VorGm>(VantorGM::VorGmGameSettings{});
        AddPanel("LoadingPanel");
        AddPanel("InGamePanel");
        gameOver = AddPanel<TestGameOverPanel>("GameOverPanel");

        auto* fadeObject = engine::CreateObject("Fade", uiRoot);
        Stretched(fadeObject);
        fadeObject->AddComponent<engine::Image>()->color = engine::Color{0.1f, 0.1f, 0.15f, 1};
        fade = fadeObject->AddComponent<Hushvale::CrossfadeBehaviour>();
        fade->CrossfadeIn = kFade;
        fade->CrossfadeOut = kFade;

        for (std::string name : {"A", "B", "C"}) {
            app->Assets().Register("Levels/Level_" + name, [this, name](engine::Scene& s, engine::SceneObject* parent) {
                auto* root = s.CreateObject("Level_" + name, parent);
                root->AddComponent<TestLevel>();
                loaded.push_back(root->Name());
                return root;
            });
        }
        VantorAnalytics::VorAnalyticsController::ReportSent.Subscribe(
            [this](const std::string& name, std::optional<float>, const VantorAnalytics::AnalyticsParameters&) {
                if (name == "FirstLevelCompleted") ++firstLevelReports;
            });

        engine::CreateObject("Tutorials")->AddComponent<Hushvale::TutorialController>();
        inGame = engine::CreateObject("InGameController")->AddComponent<Hushvale::InGameController>();
        inGame->_levelList = {"A", "B", "C"};
        game = engine::CreateObject("GameController")->AddComponent<Hushvale::GameController>();
    }
};

}  // namespace flow_testing

#pragma once
// Stand-ins for pieces of the game that other parts of the code base will provide: the tutorial
// controller, the game-over panel's parameters and the first-level analytics report. Each does the
// least the game flow relies on and logs what it was asked.
#include <functional>
#include <memory>
#include <string>

#include "engine/event.hpp"
#include "navigation/content_params.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

enum class TutorialType { Tap = 0, Drag = 1 };

class TutorialController : public VantorUtilities::SingletonBehaviour<TutorialController> {
public:
    void Play(TutorialType type, std::function<void()> onCompleted, const std::string& text, float duration);
    void StopActiveTutorial();
    bool IsPlaying() const { return _playing; }
    int PlayCount() const { return _plays; }

protected:
    void OnAwake() override {}

private:
    bool _playing = false;
    int _plays = 0;
};

class GameOverPanelParams : public VantorNavigation::PanelParams {
public:
    GameOverPanelParams(bool isSuccess, int earnedCoin, std::function<void()> onCompleted)
        : PanelParams("GameOverPanel"),
          IsSuccess(isSuccess),
          EarnedCoin(earnedCoin),
          OnCompleted(std::move(onCompleted)) {}
    std::shared_ptr<VantorNavigation::PanelParams> CreateShallowCopy() const override {
        return std::make_shared<GameOverPanelParams>(*this);
    }
    bool IsSuccess;
    int EarnedCoin;
    std::function<void()> OnCompleted;
};

class VorAnalyticsController {
public:
    static engine::StaticEvent<> FirstLevelCompletedReported;
    static void ReportFirstLevelCompleted();
};

// Whether more than one touch is tracked at a time; the game switches it off at start-up.
struct InputSettings {
    static bool MultiTouchEnabled;
};

}  // namespace Hushvale

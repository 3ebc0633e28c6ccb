#include "game/flow/stand_ins.hpp"

#include "engine/class_state.hpp"
#include "engine/log.hpp"

namespace Hushvale {

bool InputSettings::MultiTouchEnabled = true;
namespace {
engine::ResetOnRestart g_resetInput([] { InputSettings::MultiTouchEnabled = true; });
}  // namespace

engine::StaticEvent<> VorAnalyticsController::FirstLevelCompletedReported;

void TutorialController::Play(TutorialType type, std::function<void()> onCompleted, const std::string& text,
                              float /*duration*/) {
    engine::Log::Info("Tutorial " + std::to_string(static_cast<int>(type)) + ": " + text);
    _playing = true;
    ++_plays;
    if (onCompleted) onCompleted();
}

void TutorialController::StopActiveTutorial() { _playing = false; }

void VorAnalyticsController::ReportFirstLevelCompleted() {
    engine::Log::Info("Analytics: FirstLevelCompleted");
    FirstLevelCompletedReported.Raise();
}

}  // namespace Hushvale

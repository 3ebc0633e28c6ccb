#include "game/flow/stand_ins.hpp"

#include "engine/log.hpp"

namespace Hushvale {

engine::StaticEvent<> VorAnalyticsController::FirstLevelCompletedReported;
engine::StaticEvent<> PlayerProgress::ProgressStarted;
engine::StaticEvent<int> PlayerProgress::ProgressStopped;

void VorAnalyticsController::ReportFirstLevelCompleted() {
    engine::Log::Info("Analytics: FirstLevelCompleted");
    FirstLevelCompletedReported.Raise();
}

void PlayerProgress::StartProgress() {
    engine::Log::Info("Progress started");
    ProgressStarted.Raise();
}

void PlayerProgress::StopProgress(int status) {
    engine::Log::Info("Progress stopped with status " + std::to_string(status));
    ProgressStopped.Raise(status);
}

}  // namespace Hushvale

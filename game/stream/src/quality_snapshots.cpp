/*
 * Starts a snapshot when a trigger button is pressed and checks every frame for a result to apply.
 * Both paths go through OpenTuning, so they do nothing once the tuning is completed, disabled or
 * absent.
 */
#include "game/stream/quality_snapshots.hpp"

#include "game/actions/trigger_buttons.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_live_tune.hpp"

namespace Hushvale {

namespace {

// The tuning while it still wants measurements.
VantorGM::VorGmLiveTune* OpenTuning() {
    VantorGM::VorGmLiveTune* tune = VantorGM::VorGm::LiveTune();
    if (tune == nullptr || tune->IsTuningCompleted() || !tune->IsLiveTuneEnabled()) return nullptr;
    return tune;
}

bool BehindTheFade() {
    const CrossfadeBehaviour* fade = CrossfadeBehaviour::Instance();
    return fade != nullptr && fade->Owner().ActiveInHierarchy();
}

}  // namespace

void QualitySnapshots::Awake() {
    _performanceStarted =
        TriggerButtonsController::TriggerButtonPressed.Subscribe(this, &QualitySnapshots::OnPerformanceStarted);
}

void QualitySnapshots::Update() {
    VantorGM::VorGmLiveTune* tune = OpenTuning();
    if (tune != nullptr && tune->IsWaitingForApplyResult()) tune->ApplyResult();
}

void QualitySnapshots::OnPerformanceStarted(TriggerButton*) {
    VantorGM::VorGmLiveTune* tune = OpenTuning();
    // A press is ignored while a result still waits to be applied, so Update takes that one first,
    // and while the fade's object is active in the scene.
    if (tune == nullptr || tune->IsWaitingForApplyResult() || BehindTheFade()) return;
    tune->TakeSnapshot(SnapshotSeconds);
}

}  // namespace Hushvale

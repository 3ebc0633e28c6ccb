#pragma once
// Feeds the live tuning with frame-rate snapshots where the frame is the game's own: a snapshot starts
// when the player begins a performance (a trigger is pressed) in front of the open stream, never
// behind the fade, and each finished snapshot is applied at once, so the tuning moves level by level
// over the first performances until it stores its final level and reports it.
#include "engine/object.hpp"
#include "engine/subscription.hpp"

namespace Hushvale {

class TriggerButton;

class QualitySnapshots : public engine::Component {
public:
    // Seconds each snapshot measures; shorter than a performance with its reactions.
    int SnapshotSeconds = 2;

protected:
    void Awake() override;
    void Update() override;

private:
    void OnPerformanceStarted(TriggerButton* button);

    engine::Subscription _performanceStarted;
};

}  // namespace Hushvale

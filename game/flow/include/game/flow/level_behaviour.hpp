#pragma once
// The level component on a level's root: announces the start, applies the sky, completes the level.
#include <functional>
#include <memory>

#include "engine/event.hpp"
#include "engine/material.hpp"
#include "engine/object.hpp"

namespace Hushvale {

class LevelBehaviour : public engine::Component {
public:
    using Action = std::function<void()>;

    static engine::StaticEvent<> Started;
    static engine::StaticEvent<bool> Completed;

    std::shared_ptr<engine::Material> _skybox;

    // Raises Started, applies the sky, then runs onInitialized.
    virtual void Initialize(Action onInitialized);
    virtual void Dispose();

protected:
    // Decides and stores the level's outcome (LevelOutcomes::Decide), confetti at once on success,
    // Completed(isSuccess) delayTime seconds of real time later. A level completes once; later calls do
    // nothing.
    virtual void Complete(bool isSuccess, float delayTime);
    // The followers a success brings; none here.
    virtual int FollowerGain() { return 0; }

private:
    bool _completed = false;
};

}  // namespace Hushvale

#pragma once
// A step of a level: shows its camera when activated and reports when it is done.
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/virtual_camera.hpp"

namespace Hushvale {

class StepBehaviour : public engine::Component {
public:
    engine::Event<StepBehaviour*> Started;
    engine::Event<StepBehaviour*, bool> Completed;

    engine::Ref<engine::VirtualCamera> _camera;

    bool IsCompleted() const { return _isCompleted; }

    virtual void Initialize() { RegisterEvents(); }
    virtual void Dispose() { UnregisterEvents(); }
    virtual void Activate();
    virtual void Deactivate() {}
    // Marks it done; Completed follows after delay seconds of real time, never inside this call.
    virtual void CompleteGame(bool success, float delay);
    virtual void RegisterEvents() {}
    virtual void UnregisterEvents() {}

private:
    bool _isCompleted = false;
};

}  // namespace Hushvale

#pragma once
// What performs a trigger on an item: the hands or the tongue. The streamer, the items and the main
// step reach the performer of a kind through the trigger table instead of naming it.
#include <functional>

namespace Hushvale {

class BaseItemBehaviour;
struct TriggerKind;

class TriggerPerformer {
public:
    virtual ~TriggerPerformer() = default;
    // Shows or hides it: the main step shows it, success hides it.
    virtual void Toggle(bool b) = 0;
    // Travels to the item's anchors for the kind; onArrived runs once it is there.
    virtual void Get(BaseItemBehaviour& item, const TriggerKind& kind, std::function<void()> onArrived) = 0;
    // Sets its motion for the kind going on the item.
    virtual void Perform(BaseItemBehaviour& item, const TriggerKind& kind) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Back to rest, because another performer takes the item.
    virtual void Release() = 0;
    // Ends whatever it performs and goes back to rest.
    virtual void Stop() = 0;
    virtual void OnGameCompleted() = 0;
};

// The performers' singletons, null while there is none.
TriggerPerformer* HandsPerformer();
TriggerPerformer* TonguePerformer();

}  // namespace Hushvale

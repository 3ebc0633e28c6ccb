#pragma once
// Items that can be shown on a stand and chosen on the turntable: an ordinary item or a microphone.
// A small stand-in for the selectable items of the trigger actions: identity, emission highlight,
// selection (buying when not owned) and the bounce; the trigger performance is not here yet.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "game/flow/selectable_data.hpp"

namespace Hushvale {

class BaseItemBehaviour : public engine::Component {
public:
    // The board that shows an item's select button listens here (the in-game panel).
    static engine::StaticEvent<BaseItemBehaviour*> SelectOnBoardRequested;
    // Asks the board to hide the select button.
    static engine::StaticEvent<> SelectPanelHideRequested;

    engine::Event<BaseItemBehaviour*> OnSelected;
    std::shared_ptr<const SelectableData> Data;
    // Where the hands and the tongue go on this item: anchor objects below it by trigger name, and
    // the paths (local points) they walk.
    std::map<std::string, engine::Ref<engine::SceneObject>> Anchors;
    std::map<std::string, std::vector<engine::Vector3>> Paths;

    bool IsEmissionOn() const { return _emission; }
    // Switches the highlight emission of every renderer below the item.
    void ToggleEmission(bool on);
    // Shows this item on the board's select button.
    void SelectOnBoard();
    // Buys it first when asked (coins off the balance, identifier into the inventory), then raises
    // OnSelected and hides the select button.
    void Select(bool addToInventory);
    // A short bounce of the item's scale.
    void PlayScaleUp();

private:
    bool _emission = false;
};

class ItemBehaviour : public BaseItemBehaviour {};
class MicrophoneBehaviour : public BaseItemBehaviour {};

}  // namespace Hushvale

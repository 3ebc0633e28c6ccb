#pragma once
// The objects the player performs the triggers on: ordinary props and microphones. An item starts
// the hands or the tongue, pulses a highlight glow to invite a tap, bounces on the turntable and
// takes part in buying and choosing.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "game/actions/trigger_data.hpp"
#include "game/flow/selectable_data.hpp"

namespace Hushvale {

class ITappable {
public:
    virtual ~ITappable() = default;
    virtual void Tap() = 0;
};
class IScratchable {
public:
    virtual ~IScratchable() = default;
    virtual void Scratch() = 0;
};
class ILickable {
public:
    virtual ~ILickable() = default;
    virtual void Lick() = 0;
};

struct ItemMaterialModels {
    engine::Ref<engine::MeshRenderer> Model;
    int NameMaterialIndex = 0;
    bool HasNameMaterial = false;
};

struct TriggerKind;

class BaseItemBehaviour : public engine::Component, public ITappable, public IScratchable, public ILickable {
public:
    // The board that shows an item's select button listens here (the in-game panel).
    static engine::StaticEvent<BaseItemBehaviour*> SelectOnBoardRequested;
    // Asks the board to hide the select button.
    static engine::StaticEvent<> SelectPanelHideRequested;

    engine::Event<BaseItemBehaviour*> OnSelected;

    ScratchingData _scratchingData;
    TappingData _tappingData;
    LickingData _lickingData;
    std::vector<ItemMaterialModels> _models;
    std::shared_ptr<const SelectableData> Data;
    float _emissionFrequency = 2.0f;
    int _nameMaterialIndex = -1;

    // Designer form of the anchors (one object per trigger below the item) and of the paths (local
    // points, one list per trigger); the trigger data above is built from them when it is empty.
    std::map<std::string, engine::Ref<engine::SceneObject>> Anchors;
    std::map<std::string, std::vector<engine::Vector3>> Paths;

    const ScratchingData& GetScratchingData();
    const TappingData& GetTappingData();
    const LickingData& GetLickingData();
    // The anchors of a kind, built on first use; null when the kind's performer uses the other sort.
    const HandPathData* HandData(const TriggerKind& kind);
    const LickingData* TongueData(const TriggerKind& kind);

    // Sets the kind's performer going on this item; Tap, Scratch and Lick do it for their kinds.
    void Perform(TriggerType kind);
    void Tap() override;
    void Scratch() override;
    void Lick() override;

    void ToggleEmission(bool toggle);
    void SelectOnBoard();
    void Select(bool addToInventory);
    void PlayScaleUp();

    // True while the glow pulses (after the first switch-on, until any later switch call).
    bool IsEmissionOn() const { return _emissionShown && !_emissionDark; }
    // The glow was switched on once (a later switch-on leaves it dark).
    bool EmissionShown() const { return _emissionShown; }
    engine::Color GlowColor() const { return _initialColor; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ApplyGlow(engine::Color color);
    void BuildTriggerData();
    void ToggleButtonCanvas(bool toggle);

    engine::Vector3 _initialScale{1, 1, 1};
    bool _emissionEnabled = false;
    float _emissionTime = 0.0f;
    engine::Color _initialColor{0, 0, 0, 1};
    engine::Tween _emissionRedTweener;
    engine::Tween _emissionBlackTweener;
    bool _emissionShown = false;
    bool _emissionDark = false;
    bool _triggerDataBuilt = false;
    float _glow = 0.0f;
    engine::Sequence _scaleSequence;
};

class ItemBehaviour : public BaseItemBehaviour {};
class MicrophoneBehaviour : public BaseItemBehaviour {};

}  // namespace Hushvale

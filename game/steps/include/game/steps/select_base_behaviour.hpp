#pragma once
// The turntable of the selection step: each touch turns it by one item; the front item faces -z.
#include <vector>

#include "engine/camera.hpp"
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "game/actions/base_item_behaviour.hpp"

namespace Hushvale {

class SelectBaseBehaviour : public engine::Component {
public:
    static engine::StaticEvent<BaseItemBehaviour*> ItemSelected;
    // A touch turns the table on to the next or the previous item (for its tick).
    static engine::StaticEvent<BaseItemBehaviour*> Turned;
    static constexpr float TurnSeconds = 0.5f;

    void RegisterInputs();
    void UnRegisterInputs();
    void OnActivated();
    void Select(BaseItemBehaviour* item);

    // Moves the index as well as returning the item, so follow each call with Select to keep table
    // and index together.
    BaseItemBehaviour* GetNextItem();
    BaseItemBehaviour* GetPreviousItem();
    int SelectedItemIndex() const { return _selectedItemIndex; }
    const std::vector<BaseItemBehaviour*>& Selectables() const { return _selectables; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override { UnRegisterInputs(); }

private:
    void OnPointerDown(engine::Vector2 position);
    void OnInputDragging(engine::Vector2 position, engine::Vector2 delta);

    int _selectedItemIndex = 0;
    std::vector<BaseItemBehaviour*> _selectables;
    bool _dragEnabled = false;
    engine::Ref<engine::Camera> _camera;
    engine::Subscription _dragging;
    engine::Subscription _pointerDown;
};

}  // namespace Hushvale

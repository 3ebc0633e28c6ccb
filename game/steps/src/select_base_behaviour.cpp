/*
 * Turns a table of selectable items so that the chosen one comes to one fixed side, and reports
 * choices through two static events. Awake collects the items; SelectStep then calls
 * RegisterInputs to let drags in and OnActivated to choose the first item. A drag moves
 * _selectedItemIndex and hands the new item to Select, which tweens the table and raises
 * ItemSelected, while Update keeps the items facing the camera.
 */
#include "game/steps/select_base_behaviour.hpp"

#include <cmath>

#include "engine/tween.hpp"
#include "game/actions/input_controller.hpp"
#include "game/flow/player_data.hpp"
#include "game/stream/camera_controller.hpp"

namespace Hushvale {

engine::StaticEvent<BaseItemBehaviour*> SelectBaseBehaviour::ItemSelected;
engine::StaticEvent<BaseItemBehaviour*> SelectBaseBehaviour::Turned;

void SelectBaseBehaviour::Awake() {
    _camera = CameraController::MainCamera();
    _selectables = Owner().GetComponentsInChildren<BaseItemBehaviour>();
    // Free items are owned from the start.
    auto& inventory = PlayerData::Instance().Inventory();
    for (auto* item : _selectables) {
        if (!item->Data || item->Data->Cost() != 0) continue;
        const auto id = item->Data->GetGuid().ToString();
        // The check keeps an item already owned from being added again on a later Awake.
        if (!inventory.Contains(id)) inventory.Add(id);
    }
    _selectedItemIndex = 0;
}

void SelectBaseBehaviour::RegisterInputs() {
    _dragging = InputController::Dragging.Subscribe(this, &SelectBaseBehaviour::OnInputDragging);
    _pointerDown = InputController::PointerDown.Subscribe(this, &SelectBaseBehaviour::OnPointerDown);
}

void SelectBaseBehaviour::UnRegisterInputs() {
    _dragging.Reset();
    _pointerDown.Reset();
}

void SelectBaseBehaviour::OnActivated() {
    if (_selectables.empty()) return;  // nothing to turn to
    Select(_selectables[0]);
}

void SelectBaseBehaviour::Update() {
    auto* camera = _camera.Get();
    if (camera == nullptr) return;
    const auto eye = camera->GetTransform().Position();
    for (auto* item : _selectables) {
        auto& t = item->Owner().GetTransform();
        const auto p = t.Position();
        // Height is dropped so that items turn about the vertical and stay upright. An item
        // straight above or below the camera has no direction left to look along, so it keeps its
        // rotation.
        const engine::Vector3 toward{eye.x - p.x, 0.0f, eye.z - p.z};
        if (toward.sqrMagnitude() < 1e-8f) continue;
        t.SetRotation(engine::Quaternion::LookRotation(toward));
    }
}

void SelectBaseBehaviour::OnPointerDown(engine::Vector2 /*position*/) { _dragEnabled = true; }

void SelectBaseBehaviour::OnInputDragging(engine::Vector2 /*position*/, engine::Vector2 delta) {
    // One press allows one step: the first drag event clears the flag, and further ones are
    // ignored until OnPointerDown sets it again.
    if (!_dragEnabled) return;
    _dragEnabled = false;
    auto* item = delta.x < 0 ? GetNextItem() : GetPreviousItem();
    Select(item);
    if (item != nullptr && _selectables.size() > 1) Turned.Raise(item);
}

BaseItemBehaviour* SelectBaseBehaviour::GetNextItem() {
    if (_selectables.empty()) return nullptr;
    _selectedItemIndex = (_selectedItemIndex + 1) % static_cast<int>(_selectables.size());
    return _selectables[static_cast<std::size_t>(_selectedItemIndex)];
}

BaseItemBehaviour* SelectBaseBehaviour::GetPreviousItem() {
    if (_selectables.empty()) return nullptr;
    // Wraps by hand, because -1 % size stays negative in C++: with 3 items, index 0 goes to 2.
    _selectedItemIndex = _selectedItemIndex == 0 ? static_cast<int>(_selectables.size()) - 1 : _selectedItemIndex - 1;
    return _selectables[static_cast<std::size_t>(_selectedItemIndex)];
}

void SelectBaseBehaviour::Select(BaseItemBehaviour* item) {
    if (item == nullptr) return;
    item->SelectOnBoard();
    auto* table = &Owner();
    engine::Tweens().KillTweensOf(table, false);
    const auto centre = table->GetTransform().Position();
    const auto at = item->Owner().GetTransform().Position();
    engine::Vector3 d{centre.x - at.x, 0.0f, centre.z - at.z};
    d = d.normalized();
    const engine::Vector3 forward{0, 0, 1};
    // The signed yaw that brings the item-to-centre direction onto +Z. For an item at -X of the
    // centre, d is (1, 0, 0), cross.y is -1 and the dot product 0, which gives -90 degrees and
    // leaves the item on the -Z side.
    const auto cross = engine::Vector3::Cross(d, forward);
    const float degrees = std::atan2(cross.y, engine::Vector3::Dot(d, forward)) * 180.0f / 3.14159265f;
    const auto target =
        table->GetTransform().Rotation() * engine::Quaternion::AngleAxis(degrees, engine::Vector3::up());
    engine::Ref<BaseItemBehaviour> ref(item);
    engine::Tweens().RotateQuaternion(table, target, TurnSeconds).OnComplete([ref] {
        if (auto* i = ref.Get()) i->PlayScaleUp();
    });
    ItemSelected.Raise(item);
}

}  // namespace Hushvale

/*
 * Drives the two hands that perform a trigger on an item and fires success words on a timer while
 * they work. Calls fan out over the hands held in _hands: Get sends them to the item's hand
 * points, Perform sets them moving along its paths, and Stop releases them. Resume starts the
 * clock that Update counts, and Pause stops and clears it. HandsPerformer gives out the same
 * instance as a TriggerPerformer.
 */
#include "game/actions/hands_controller.hpp"

#include "engine/application.hpp"
#include "engine/random.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "navigation/nav.hpp"
#include "navigation/panel_manager.hpp"

namespace Hushvale {

engine::StaticEvent<engine::Vector2> SuccessWords::HandWordShot;
engine::StaticEvent<engine::Vector2> SuccessWords::LevelWordShot;

bool SuccessWords::InGamePanelActive() {
    auto* panels = VantorNavigation::Nav::Panel();
    // The cast gives null both for no active view and for a view of another type, so either case
    // counts as not active.
    return panels != nullptr && dynamic_cast<SuccessWords::Screen*>(panels->ActivePanelView()) != nullptr;
}

HandBehaviour* HandsController::Hand(HandType type) const {
    engine::Ref<HandBehaviour> hand;
    // A missing entry throws, while an entry whose hand is gone returns null, so callers can meet
    // both outcomes.
    if (!_hands.m_dict.TryGetValue(type, hand))
        throw std::out_of_range(type == HandType::Left ? "no Left hand" : "no Right hand");
    return hand.Get();
}

HandBehaviour* HandsController::LeftHand() const { return Hand(HandType::Left); }
HandBehaviour* HandsController::RightHand() const { return Hand(HandType::Right); }

void HandsController::Initialize() {
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->Initialize();
    Toggle(false);
}

void HandsController::Toggle(bool b) {
    _on = b;
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->Owner().SetActive(b);
}

void HandsController::Dispose() {
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->Dispose();
}

void HandsController::ReleaseHands() {
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->Release(nullptr);
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->ChangeAnimation(HandAnimationType::Idle, 10.0f);
}

void HandsController::Pause() {
    _lickTime = 0.0f;
    _lickStarted = false;
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->Pause();
}

void HandsController::Resume() {
    _lickStarted = true;
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->Resume();
}

void HandsController::StopPath() {
    for (const auto& [type, hand] : _hands.m_dict)
        if (auto* h = hand.Get()) h->StopPath();
}

void HandsController::Get(BaseItemBehaviour& item, const TriggerKind& kind, std::function<void()> onArrived) {
    const auto* data = item.HandData(kind);
    // Without hand data for this kind nothing moves and onArrived is not called.
    if (data == nullptr) return;
    if (auto* left = LeftHand()) left->Get(data->LeftHandPoint(), nullptr);
    // The callback goes to the right hand alone; giving it to both would report one arrival twice.
    if (auto* right = RightHand()) right->Get(data->RightHandPoint(), std::move(onArrived));
}

void HandsController::Perform(BaseItemBehaviour& item, const TriggerKind& kind) {
    const auto* data = item.HandData(kind);
    if (data == nullptr) return;
    LeftHand()->MovePath(data->LeftHandPath(), 2.0f, true);
    RightHand()->MovePath(data->RightHandPath(), 2.0f, true);
    LeftHand()->ChangeAnimation(kind.motion.animation, kind.motion.blend);
    RightHand()->ChangeAnimation(kind.motion.animation, kind.motion.blend);
}

void HandsController::Stop() {
    ReleaseHands();
    StopPath();
}

TriggerPerformer* HandsPerformer() { return HandsController::Instance(); }

void HandsController::Update() {
    if (!_lickStarted) return;
    _lickTime += engine::Application::Current().Clock().deltaTime;
    // A word is due once the time reaches the limit. With a limit of 0.5 and frames of 0.2 seconds
    // it comes on the third frame, at 0.6, and the reset to zero drops the extra 0.1.
    if (_lickLimit > _lickTime) return;
    const int k = engine::Random::Range(0, 2);
    const HandType type = k == 0 ? HandType::Right : HandType::Left;
    if (auto* hand = Hand(type)) hand->ShootSuccessWord(type);
    ++_wordsShot;
    _lickTime = 0.0f;
}

}  // namespace Hushvale

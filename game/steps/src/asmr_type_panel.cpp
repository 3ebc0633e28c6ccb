/*
 * Refreshes the player's title and follower count each time the panel is enabled, reading both
 * from the player data.
 */
#include "game/steps/asmr_type_panel.hpp"

#include "engine/tween.hpp"
#include "game/flow/player_data.hpp"

namespace Hushvale {

std::string AsmrTypePanel::TitleFor(int playerLevel) {
    if (playerLevel <= 3) return "Beginner Hushling";
    if (playerLevel <= 6) return "Average Hushling";
    if (playerLevel <= 9) return "Skilled Hushling";
    return "Expert Hushling";
}

// True for 1, 4, 7 and 10, the first level of each title; 13 also leaves remainder 1 but is cut
// off by the upper bound.
bool AsmrTypePanel::PulsesAt(int playerLevel) { return playerLevel % 3 == 1 && playerLevel <= 10; }

void AsmrTypePanel::OnEnable() {
    SetTitle();
    SetFollowerCount();
}

void AsmrTypePanel::SetTitle() {
    auto* title = _title.Get();
    if (title == nullptr) return;
    const int level = PlayerData::Instance().PlayerLevel();
    title->text = TitleFor(level);
    if (!PulsesAt(level)) return;
    auto* object = &title->Owner();
    // Older tweens go first, so the scale read below is not one they are still changing.
    engine::Tweens().KillTweensOf(object, true);
    const auto scale = object->GetTransform().LocalScale();
    _pulse = engine::Tweens().Scale(object, scale + engine::Vector3{0.25f, 0.25f, 0.25f}, 0.5f);
    // Two yoyo loops grow and then shrink the title: from scale 1 to 1.25 and back, half a second
    // each way.
    _pulse.SetLoops(2, engine::LoopType::Yoyo);
}

bool AsmrTypePanel::IsPulsing() const { return _pulse.IsActive(); }

void AsmrTypePanel::SetFollowerCount() {
    if (auto* text = _followerCount.Get())
        text->text = std::to_string(PlayerData::Instance().FollowerCount()) + " Followers";
}

}  // namespace Hushvale

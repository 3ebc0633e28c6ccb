/*
 * Polls the health of the saved preferences every frame and shows a notice describing the problem
 * for as long as one lasts.
 */
#include "game/screens/save_notice.hpp"

#include "engine/application.hpp"
#include "engine/preferences.hpp"

namespace Hushvale {

bool SaveNotice::Shown() const {
    auto* notice = _notice.Get();
    return notice != nullptr && notice->ActiveSelf();
}

void SaveNotice::Update() {
    auto* notice = _notice.Get();
    if (notice == nullptr) return;
    const engine::SaveProblem problem = engine::Prefs().Health().problem;
    const bool failing = problem != engine::SaveProblem::None;
    if (failing) {
        if (auto* text = _text.Get()) text->text = kPrefix + std::string(engine::Describe(problem));
    }
    // Switches only on a change, not on every frame.
    if (notice->ActiveSelf() != failing) notice->SetActive(failing);
}

}  // namespace Hushvale

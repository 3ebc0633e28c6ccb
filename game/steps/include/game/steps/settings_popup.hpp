#pragma once
// The settings popup, opened by the gear on the mode panel: the master, effects, voice and ambience
// levels in steps of ten, binaural sound (HRTF) and the player's vibration flag. Every change is kept
// at once (the preference store, the player data).
#include <array>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "navigation/popup_view.hpp"

namespace Hushvale {

class SettingsPopup : public VantorNavigation::PopupView {
public:
    static constexpr const char* kContentType = "SettingsPopup";
    enum Level { Master, Effects, Voice, Ambience, kLevels };
    static constexpr std::array<const char*, kLevels> kLevelNames{"Master", "Effects", "Voice", "Ambience"};

    std::array<engine::Ref<engine::Text>, kLevels> _levelTexts;
    engine::Ref<engine::Text> _hrtfText;
    engine::Ref<engine::Text> _vibrationText;

    // One step (+1 or -1, ten percent) of a level.
    void StepLevel(Level level, int direction);
    void ToggleHrtf();
    void ToggleVibration();
    void Refresh();

    // The gear's click: opens the popup.
    static void OpenSettings();

    // Shows the values as they are now, then opens.
    void Open(std::shared_ptr<VantorNavigation::PopupParams> popupParams) override;
};

}  // namespace Hushvale

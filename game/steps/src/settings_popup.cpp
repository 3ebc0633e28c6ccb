/*
 * Writes each changed setting straight to the audio system or the player data, then rebuilds the
 * labels from what is stored there. Without an audio service the sound controls change nothing,
 * and their labels read 100% and On.
 */
#include "game/steps/settings_popup.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/audio_system.hpp"
#include "engine/application.hpp"
#include "game/flow/player_data.hpp"
#include "navigation/nav.hpp"
#include "navigation/popup_manager.hpp"

namespace Hushvale {

namespace {
audio::AudioSystem* Audio() { return engine::Application::Current().FindService<audio::AudioSystem>(); }

// StepLevel and Refresh share this mapping, so a button and its label refer to the same volume; a
// level without a case falls to master.
float audio::Volumes::*Member(SettingsPopup::Level level) {
    switch (level) {
        case SettingsPopup::Effects: return &audio::Volumes::effects;
        case SettingsPopup::Voice: return &audio::Volumes::voice;
        case SettingsPopup::Ambience: return &audio::Volumes::ambience;
        default: return &audio::Volumes::master;
    }
}
}  // namespace

void SettingsPopup::StepLevel(Level level, int direction) {
    if (auto* sound = Audio()) {
        auto volumes = sound->GetVolumes();
        auto& value = volumes.*Member(level);
        // Rounding to whole tenths keeps repeated steps from gathering float error: 0.7 with
        // direction 1 becomes round(8.0) / 10 = 0.8. An off-grid 0.75 lands on 0.9, and a step up
        // from 1.0 is clamped back to 1.0.
        value = std::clamp(std::round(value * 10.0f + static_cast<float>(direction)) / 10.0f, 0.0f, 1.0f);
        sound->SetVolumes(volumes);
    }
    Refresh();
}

void SettingsPopup::ToggleHrtf() {
    if (auto* sound = Audio()) sound->SetHrtf(!sound->Hrtf());
    Refresh();
}

void SettingsPopup::ToggleVibration() {
    auto& player = PlayerData::Instance();
    player.SetVibration(!player.Vibration());
    Refresh();
}

void SettingsPopup::Refresh() {
    auto* sound = Audio();
    for (int i = 0; i < kLevels; ++i) {
        auto* text = _levelTexts[static_cast<std::size_t>(i)].Get();
        if (text == nullptr) continue;
        const float value = sound ? sound->GetVolumes().*Member(static_cast<Level>(i)) : 1.0f;
        text->text = std::to_string(static_cast<int>(std::lround(value * 100.0f))) + "%";
    }
    if (auto* text = _hrtfText.Get()) text->text = !sound || sound->Hrtf() ? "On" : "Off";
    if (auto* text = _vibrationText.Get()) text->text = PlayerData::Instance().Vibration() ? "On" : "Off";
}

void SettingsPopup::Open(std::shared_ptr<VantorNavigation::PopupParams> popupParams) {
    // The values can change while the popup is closed, so the labels are rebuilt before the base
    // class opens it.
    Refresh();
    PopupView::Open(std::move(popupParams));
}

void SettingsPopup::OpenSettings() {
    if (auto* popups = VantorNavigation::Nav::Popup()) popups->Open(kContentType);
}

}  // namespace Hushvale

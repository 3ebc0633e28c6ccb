/*
 * Passes the quality, pause, focus and awake callbacks straight to the base controller, adding no
 * behaviour of its own.
 */
#pragma once
// The management controller of the start-up scene.
#include "gm/vor_gm_controller_base.hpp"

namespace VantorGames {

class VorGmController final : public VantorGM::VorGmControllerBase {
public:
    using VorGmControllerBase::VorGmControllerBase;
    // The qualified name selects the base version; without it this override would call itself
    // endlessly.
    void OnQualitySettingsApplied(int level) override { VorGmControllerBase::OnQualitySettingsApplied(level); }
    void OnApplicationPause(bool paused) override { VorGmControllerBase::OnApplicationPause(paused); }
    void OnApplicationFocus(bool focused) override { VorGmControllerBase::OnApplicationFocus(focused); }

protected:
    void OnAwake() override { VorGmControllerBase::OnAwake(); }
};

}  // namespace VantorGames

/*
 * Declares an overlay and the parameter object it is opened with. The parameters add two flags to
 * the base overlay's settings. Open receives them through the base pointer type while _params
 * holds the derived one, so the flags are reachable only when the caller passed the derived
 * object.
 */
#pragma once
// The game's own explanation before the system's tracking prompt: Allow asks the system, Later closes
// and lets the waiting caller go on. Any answer from the system closes it.
#include <memory>

#include "engine/event.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "gm/remote_variable.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "navigation/overlay_view.hpp"
#include "runtime/vor_log.hpp"

namespace Hushvale {

class IDFAAuthorizationOverlayParams : public VantorNavigation::OverlayParams {
public:
    // Keeps the two flags here and hands the other four arguments to the base; contentType is
    // taken by value so it can be moved on without a second copy.
    IDFAAuthorizationOverlayParams(bool openedAtStart, bool isInitial, std::string contentType, bool ignoreCloseButton,
                                   bool showBackgroundImage, bool animationEnabled)
        : OverlayParams(std::move(contentType), ignoreCloseButton, showBackgroundImage, animationEnabled),
          OpenedAtStart(openedAtStart),
          IsInitial(isInitial) {}
    bool OpenedAtStart;
    bool IsInitial;
};

class IDFAAuthorizationOverlay : public VantorNavigation::OverlayView {
public:
    using OverlayView::Open;
    static constexpr const char* _totalShowCountKey = "attOverlayTotalShowCountKey";

    engine::Ref<engine::Text> _headerText;
    engine::Ref<engine::Text> _descriptionText;
    engine::Ref<engine::Button> _laterButton;
    engine::Ref<engine::Button> _allowButton;
    engine::Ref<engine::Image> _glowImage;

    // Declaring this override would hide the base's other Open overloads, hence the
    // using-declaration above.
    void Open(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams) override;
    void Close() override;

    void OnAllowClicked();
    void OnLaterClicked();

    // Static, so the count can be asked for without an overlay instance.
    static int TotalShowCount();
    const VantorUtilities::VorLog Log{"IDFAAuthorizationOverlay", VantorUtilities::DebugLevels::Debug};

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnAuthorizationStatusChanged(VantorGM::IDFAAuthorizationStatus status);
    void SetButtonsInteractable(bool interactable);
    void StopGlow();
    void Report(const std::string& result);

    // Both remote strings are null until assigned.
    std::unique_ptr<VantorGM::RemoteString> _headerString;
    std::unique_ptr<VantorGM::RemoteString> _descriptionString;
    std::shared_ptr<IDFAAuthorizationOverlayParams> _params;
    engine::Tween _glowTween;
    engine::Color _initialGlowColor;
    // One handle per source, so each subscription can be ended separately.
    engine::Subscription _statusHandler;
    engine::Subscription _laterHandler;
    engine::Subscription _allowHandler;
};

}  // namespace Hushvale

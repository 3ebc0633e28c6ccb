/*
 * Shows a prompt that asks the player to allow or postpone tracking before the platform's own
 * request. Open counts the showing, listens for status changes and starts a pulsing glow. Allow
 * hands over to the IDFA controller, and the overlay then closes when the controller raises its
 * status event. Later closes the overlay itself and then runs the controller's callback. Both
 * answers are reported to two analytics channels, using the flags kept from the Open parameters
 * and the stored show count.
 */
#include "game/screens/idfa_authorization_overlay.hpp"

#include <fmt/format.h>

#include "analytics/vor_analytics_controller.hpp"
#include "analytics/vor_gm_apps_flyer_controller.hpp"
#include "engine/application.hpp"
#include "engine/preferences.hpp"
#include "engine/ui_tweens.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_config.hpp"
#include "navigation/nav.hpp"

namespace Hushvale {

using VantorGM::VorGmIDFAController;

// The count lives in the preferences, so it carries on across sessions; it reads 0 before the
// first showing.
int IDFAAuthorizationOverlay::TotalShowCount() { return engine::Prefs().GetInt(_totalShowCountKey, 0); }

// Has to run before Open, which dereferences both remote strings without a check. The texts here
// are the defaults given to those strings.
void IDFAAuthorizationOverlay::Awake() {
    OverlayView::Awake();
    _headerString = std::make_unique<VantorGM::RemoteString>(
        "idfaAuthorizationHeader",
        "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!");
    _descriptionString =
        std::make_unique<VantorGM::RemoteString>("idfaAuthorizationDesc", "97% of users want to see tailored ads.");
    // Taken before a tween touches the image, because Open and StopGlow both build their colours
    // from this value rather than from whatever the pulse last left.
    if (_glowImage) _initialGlowColor = _glowImage->color;
}

// The status event is static and can outlive this overlay, so the subscription is dropped before
// the base class tears down.
void IDFAAuthorizationOverlay::OnDestroy() {
    _statusHandler.Reset();
    _glowTween.Kill();
    OverlayView::OnDestroy();
}

void IDFAAuthorizationOverlay::Open(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams) {
    // Null parameters or another parameter type leave _params null, and then both flags count as
    // false. The cast reads overlayParams before it is moved into the base call below.
    _params = std::dynamic_pointer_cast<IDFAAuthorizationOverlayParams>(overlayParams);
    // Counted before a button can be pressed, so a tap during the first showing reports a count of
    // 1, not 0.
    engine::Prefs().SetInt(_totalShowCountKey, TotalShowCount() + 1);
    // Close resets this handler, so a reopened overlay subscribes again, while a second Open
    // without a Close keeps the one subscription.
    if (!_statusHandler) {
        _statusHandler = VorGmIDFAController::AuthorizationStatusChanged.Subscribe(
            this, &IDFAAuthorizationOverlay::OnAuthorizationStatusChanged);
    }
    OverlayView::Open(std::move(overlayParams));
    // Close leaves the button handlers in place. Without the guard, a reopened overlay would
    // subscribe again and one tap could be handled twice.
    if (_laterButton && !_laterHandler)
        _laterHandler = _laterButton->onClick.Subscribe(this, &IDFAAuthorizationOverlay::OnLaterClicked);
    if (_allowButton && !_allowHandler)
        _allowHandler = _allowButton->onClick.Subscribe(this, &IDFAAuthorizationOverlay::OnAllowClicked);
    // A click in an earlier showing left both buttons disabled.
    SetButtonsInteractable(true);
    if (_headerText) _headerText->text = _headerString->Value;
    if (_descriptionText) _descriptionText->text = _descriptionString->Value;
    if (_glowImage) {
        // Ends a pulse still running from an earlier Open, so two tweens don't drive the same
        // image.
        _glowTween.Kill();
        engine::Color clear = _initialGlowColor;
        clear.a = 0.0f;
        _glowTween = engine::DOColor(_glowImage.Get(), clear, 0.6f);
        // Loops without end, 0.6 seconds towards transparent and 0.6 seconds back, until StopGlow,
        // OnDestroy or another Open kills the tween.
        _glowTween.SetLoops(-1, engine::LoopType::Yoyo);
    }
}

void IDFAAuthorizationOverlay::Close() {
    _statusHandler.Reset();
    OverlayView::Close();
    StopGlow();
}

// Killing the tween can leave the image at some partial alpha, so the colour is set outright: the
// initial red, green and blue with alpha 1.
void IDFAAuthorizationOverlay::StopGlow() {
    _glowTween.Kill();
    if (_glowImage) {
        engine::Color full = _initialGlowColor;
        full.a = 1.0f;
        _glowImage->color = full;
    }
}

void IDFAAuthorizationOverlay::SetButtonsInteractable(bool interactable) {
    if (_laterButton) _laterButton->SetInteractable(interactable);
    if (_allowButton) _allowButton->SetInteractable(interactable);
}

// Doesn't close the overlay; that is left to OnAuthorizationStatusChanged. The buttons go dead
// first, so a second tap can't report or request again while the answer is pending.
void IDFAAuthorizationOverlay::OnAllowClicked() {
    StopGlow();
    SetButtonsInteractable(false);
    Report("Allow");
    const bool atStart = _params && _params->OpenedAtStart;
    const bool isInitial = _params && _params->IsInitial;
    VorGmIDFAController::RequestAuthorization(atStart, isInitial);
}

// No authorization is requested here, so the method closes the overlay itself. The callback comes
// last, after the close has been asked for.
void IDFAAuthorizationOverlay::OnLaterClicked() {
    SetButtonsInteractable(false);
    Report("Later");
    if (auto* overlays = VantorNavigation::Nav::Overlay()) {
        overlays->Close();
    } else {
        CloseOverlay();
    }
    VorGmIDFAController::ExecuteCallback();
}

// The status value is ignored: whatever the answer, the prompt has served its purpose. The
// controller's Close is used just while this overlay is the active one, so a different active
// overlay isn't closed in its place; otherwise CloseOverlay is called.
void IDFAAuthorizationOverlay::OnAuthorizationStatusChanged(VantorGM::IDFAAuthorizationStatus) {
    if (auto* overlays = VantorNavigation::Nav::Overlay(); overlays && overlays->ActiveOverlayView() == this) {
        overlays->Close();
    } else {
        CloseOverlay();
    }
}

void IDFAAuthorizationOverlay::Report(const std::string& result) {
    const std::string atStart = _params && _params->OpenedAtStart ? "True" : "False";
    const std::string isInitial = _params && _params->IsInitial ? "True" : "False";
    // Read now and captured by value, so a later showing can't change the number if initialization
    // finishes long after the click.
    const int count = TotalShowCount();
    // Reported once the client is registered, with the test assignment it was given; the decision is
    // reported even when the overlay is gone by then.
    VantorGM::VorGm::DoAfterInitialized([log = Log, result, atStart, isInitial, count] {
        const auto* config = VantorGM::VorGm::Config();
        // Without a config both test numbers are sent as 0.
        const int abTestId = config ? config->AbTestId : 0;
        const int abTestGroup = config ? config->AbTestGroup : 0;
        // The placeholders are positional, so the arguments of both log calls must keep this
        // order.
        const char* lines =
            "{0} event Reported!\nAbTestId: {1}\nAbTestGroup: {2}\nResult: {3}\nAtStart: {4}\nIsInitial: "
            "{5}\nShowCount: {6}";
        log.Debug(fmt::format(fmt::runtime(lines), "ATTCustomOverlay", abTestId, abTestGroup, result, atStart,
                              isInitial, count));
        VantorAnalytics::VorAnalyticsController::Report("ATTCustomOverlay", std::nullopt,
                                                        VantorUtilities::JsonDictionary{{"AbTestId", abTestId},
                                                                                        {"AbTestGroup", abTestGroup},
                                                                                        {"Result", result},
                                                                                        {"AtStart", atStart},
                                                                                        {"IsInitial", isInitial},
                                                                                        {"Count", count}});
        log.Debug(fmt::format(fmt::runtime(lines), "AppsFlyer - ATTCustomOverlay", abTestId, abTestGroup, result,
                              atStart, isInitial, count));
        // Same values as above, but the numbers are turned into text for this channel.
        VantorAnalytics::VorGMAppsFlyerController::Report("ATTCustomOverlay",
                                                          {{"AbTestId", std::to_string(abTestId)},
                                                           {"AbTestGroup", std::to_string(abTestGroup)},
                                                           {"Result", result},
                                                           {"AtStart", atStart},
                                                           {"IsInitial", isInitial},
                                                           {"Count", std::to_string(count)}});
    });
}

}  // namespace Hushvale

#pragma once
// A popup whose content is prepared by a routine before it becomes visible.
//
// Requested: parameters kept, loading overlay shown, the wait timer and the content routine running,
// the view still off. Content ready: the loading overlay is closed, and when it has closed the popup
// opens with its animation. The wait timer can end it only before the content is ready: it then
// closes the popup, stops both routines and closes the overlay.
#include <memory>
#include <string>

#include "engine/routine.hpp"
#include "engine/time.hpp"
#include "navigation/overlay_manager.hpp"
#include "navigation/popup_view.hpp"
#include "runtime/coroutine_controller.hpp"
#include "runtime/vor_log.hpp"

namespace VantorNavigation {

class AsyncPopupView : public PopupView {
public:
    ~AsyncPopupView() override;

    // False when the conditions fail; the popup then closes itself.
    bool OpenPopup(std::shared_ptr<VantorNavigation::PopupParams> popupParams) override;
    // Before the content is ready it also stops both routines and closes the active overlay.
    void ClosePopup() override;
    void OnOpened() override;
    // Ignored until the popup has opened.
    void CloseButtonClicked() override;

    // Its AsyncPopupParams (plain parameters are wrapped, without their callbacks).
    std::shared_ptr<AsyncPopupParams> PopupParams;

protected:
    AsyncPopupView() = default;

    void OnDestroy() override;

    // Whether the popup may open; given the caller's parameters when they were AsyncPopupParams.
    virtual bool CheckRequiredConditions(std::shared_ptr<AsyncPopupParams> asyncPopupParams);
    // Prepares the content; the popup shows when it ends. Default: waits one frame. A stopped routine
    // still finishes the wait it is in, so a wait predicate should reach the view through an
    // engine::Ref rather than `this`: the view may be gone by then.
    virtual engine::Routine InitializeContent();

    bool _contentInitialized = false;
    bool _popupOpened = false;
    engine::UtcClock::TimePoint _toBeClosedAt{};
    // The two routines it started.
    std::shared_ptr<VantorUtilities::VorCoroutine> _contentInitializationCoroutine;
    std::shared_ptr<VantorUtilities::VorCoroutine> _waitTimerCoroutine;

    static const VantorUtilities::VorLog& _log();

private:
    // Static, with the view as a reference that reads absent once it is destroyed.
    static engine::Routine WaitTimer(engine::Ref<AsyncPopupView> self);
    void OnContentInitialized(bool isStopped);
    void OnLoadingOverlayClosed(const std::string& contentType);
    void StopRoutines();
    void StopWaitingForOverlay();

    engine::Subscription _loadingOverlayClosedWaitedOn;
};

}  // namespace VantorNavigation

/*
 * Shows popups one at a time from a waiting line. Register and Restore put an entry in
 * _waitStackQueue and start the OpenFromQueue coroutine, which waits until ShouldOpen agrees and
 * the active panel's animations are over, then takes the front entry and opens it. When a popup
 * closes or is lost, ContinueLineLater starts the routine again, and an empty line raises
 * AllPopupsClosed. Calling Open directly bypasses the line.
 */
#include "navigation/popup_manager.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/ui.hpp"
#include "navigation/i_panel_animations_handler.hpp"
#include "navigation/nav.hpp"
#include "routine_helpers.hpp"
#include "runtime/coroutine_controller.hpp"

namespace VantorNavigation {

using VantorUtilities::CoroutineController;

const VantorUtilities::VorLog& PopupManager::Log() {
    static const VantorUtilities::VorLog log("PopupManager", VantorUtilities::DebugLevels::Info);
    return log;
}

void PopupManager::OnDestroy() {
    StopOpenFromQueue();
    UnsubscribeFromPanels();
    ContentManagerBase::OnDestroy();
}

bool PopupManager::IsOwnKind(const ContentBase& view) const { return dynamic_cast<const PopupView*>(&view) != nullptr; }

void PopupManager::Start() {
    ContentManagerBase::Start();
    const auto* canvas = GetComponent<engine::Canvas>();
    _parentOrder = canvas != nullptr ? canvas->sortingOrder : 0;
}

void PopupManager::Update() {
    // A popup destroyed while it shows never reports closed; without this the line would wait for it.
    if (!ActiveViewLost()) return;
    // The slot has to be freed before the line resumes, because OpenFromQueue gives up while a
    // popup is active.
    CloseLostView();
    ContinueLineLater();
}

// ---- line entries ----

PopupManager::ViewInfo PopupManager::CreateOpenInfo(std::shared_ptr<PopupParams> params) const {
    return ViewInfo{std::move(params), false, {}};
}

PopupManager::ViewInfo PopupManager::CreateRestoreInfo(const std::string& contentType, std::any restoreArgs) {
    // Params stays null unless the view has popup params from an earlier opening; Restore relies
    // on that to refuse a popup that was not opened before.
    ViewInfo entry{nullptr, true, std::move(restoreArgs)};
    engine::Ref<ContentBase> view;
    // An undefined type counts as never opened.
    if (Definitions().TryGetValue(contentType, view) && view)
        if (auto* popup = dynamic_cast<PopupView*>(view.Get()))
            entry.Params = std::dynamic_pointer_cast<PopupParams>(popup->Params());
    return entry;
}

// The list depends on the active panel. If "Battle" lists "Shop", then "Shop" is blocked while
// "Battle" is active and free under other panels that do not list it. With no active panel,
// nothing is blocked.
bool PopupManager::IsBlacklisted(const std::string& contentType) const {
    PanelManager* panels = Nav::Panel();
    const PanelView* panel = panels != nullptr ? panels->ActivePanelView() : nullptr;
    if (panel == nullptr) return false;
    ListContainer blocked;
    if (!_panelBlackListDictionary.TryGetValue(panel->ContentType, blocked)) return false;
    return std::find(blocked.List.begin(), blocked.List.end(), contentType) != blocked.List.end();
}

// Looks at waiting entries alone; the popup now showing has already left the line, which is why
// Register tests it separately.
bool PopupManager::ExistsInQueue(const std::string& contentType) const {
    return std::any_of(_waitStackQueue.begin(), _waitStackQueue.end(),
                       [&](const ViewInfo& entry) { return entry.Params && entry.Params->ContentType == contentType; });
}

// ---- registration ----

void PopupManager::Register(const std::string& contentType, NavigationType navigationType) {
    Register(std::make_shared<PopupParams>(contentType, navigationType));
}

void PopupManager::Register(std::shared_ptr<PopupParams> popupParams) {
    if (!popupParams) {
        ContentManagerBase::Log().Error("Content Params could NOT be found!");
        return;
    }
    Log().Debug("REGISTER POPUP: " + popupParams->ToString());
    // The entry shares the params object with the caller, so a navigation type changed further
    // down is seen through the entry too.
    ViewInfo entry = CreateOpenInfo(popupParams);
    const std::string& type = popupParams->ContentType;
    const auto& noDuplicates = _noDuplicateList.List;
    // Duplicates are refused just for the types on this list, whether the earlier one is showing
    // or waiting. The test precedes IncomingPopupScreen, so a discarded request is not announced.
    if (std::find(noDuplicates.begin(), noDuplicates.end(), type) != noDuplicates.end()) {
        const PopupView* active = ActivePopupView();
        if ((active != nullptr && active->ContentType == type) || ExistsInQueue(type)) {
            Log().Error("Same content with type " + type + " exists in queue. Discarding...");
            return;
        }
    }
    IncomingPopupScreen.Raise();
    // A popup showing counts as "cannot open now" too: what is registered meanwhile shows next.
    if (IsBlacklisted(type) || !ShouldOpen(false) || ActivePopupView() != nullptr)
        popupParams->NavigationType = NavigationType::Stack;
    // Stack goes to the front, Queue to the back. While A is showing, registering B and then C
    // turns both into Stack, giving the line C, B, so C shows next. With nothing showing or
    // blocked, two Queue requests in one frame stay in order B, C.
    if (popupParams->NavigationType == NavigationType::Stack) {
        _waitStackQueue.Push(std::move(entry));
    } else {
        _waitStackQueue.Enqueue(std::move(entry));
    }
    StartOpenFromQueue(false);
}

// Puts the popup at the front with the params of its last opening. The duplicate test of Register
// is not applied; the blacklist still is, when the routine asks ShouldOpen.
bool PopupManager::Restore(const std::string& contentType, std::any restoreArgs) {
    ViewInfo entry = CreateRestoreInfo(contentType, std::move(restoreArgs));
    if (!entry.Params) {
        Log().Error("ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!");
        return false;
    }
    Log().Debug("REGISTER POPUP FOR RESTORE: " + entry.Params->ToString());
    IncomingPopupScreen.Raise();
    _waitStackQueue.Push(std::move(entry));
    StartOpenFromQueue(false);
    return true;
}

// Decides whether the front entry may open. ForceShow overrides the blacklist but not
// ShouldOpenPopup. Otherwise neither the active popup nor the front entry may be blacklisted. With
// the flag set, a blacklisted popup also makes the line wait for the next panel.
bool PopupManager::ShouldOpen(bool shouldRegisterForPanelOpen) {
    const ViewInfo* front = _waitStackQueue.PeekStack();
    if (ShouldOpenPopup && front != nullptr && front->Params && front->Params->ForceShow) return true;
    const PopupView* active = ActivePopupView();
    const bool allowed = active == nullptr || !IsBlacklisted(active->ContentType);
    if (allowed) {
        // An empty line is let through, so that the routine can go on and raise AllPopupsClosed.
        if (front == nullptr) return ShouldOpenPopup;
        const bool frontBlocked = IsBlacklisted(front->Params.get());
        if (!shouldRegisterForPanelOpen || !frontBlocked) return ShouldOpenPopup && !frontBlocked;
    } else if (!shouldRegisterForPanelOpen) {
        return false;
    }
    // Wait for the next panel: the line resumes when it begins to open.
    if (PanelManager* panels = Nav::Panel())
        _panelOpeningWaitedOn = panels->Opening.Subscribe(this, &PopupManager::PanelOnOpened);
    // The caller here is OpenFromQueue, so this stops the very routine that is asking;
    // PanelOnOpened starts a new one.
    StopOpenFromQueue();
    return false;
}

// ---- the line routine ----

void PopupManager::StartOpenFromQueue(bool skipAnimations) {
    // One line routine at a time: a new start replaces one still waiting.
    _openFromQueueCoroutine =
        CoroutineController::StartCoroutine(OpenFromQueue(engine::Ref<PopupManager>(this), skipAnimations), true);
}

// Used when the line must wait for a panel and when the manager is destroyed.
void PopupManager::StopOpenFromQueue() { detail::StopIfRegistered(_openFromQueueCoroutine); }

engine::Routine PopupManager::OpenFromQueue(engine::Ref<PopupManager> self, bool skipAnimations) {
    for (;;) {
        if (!self) co_return;
        // When ShouldOpenPopup alone is holding things up, the answer is false without stopping
        // the routine, so the question is asked again after the next end of frame.
        const bool ok = self->ShouldOpen(true);
        // The wait happens even after a yes, which gives other requests of the same frame time to
        // join the line. The manager may vanish meanwhile, hence the test that follows.
        co_yield engine::WaitForEndOfFrame{};
        if (!self) co_return;
        if (ok) break;
    }
    if (self->ActivePopupView() != nullptr) co_return;  // the line goes on when it closes
    if (!skipAnimations) {
        PanelManager* panels = Nav::Panel();
        PanelView* panel = panels != nullptr ? panels->ActivePanelView() : nullptr;
        if (auto* animated = dynamic_cast<IPanelAnimationsHandler*>(panel);
            animated != nullptr && !animated->IsAnimationsFinished()) {
            // The entry is still in the line at this point, so leaving loses nothing;
            // OnAllPanelAnimationsFinished starts the routine again. An older wait is dropped
            // first, leaving one panel being listened to.
            self->UnsubscribeFromPanelAnimations();
            self->_panelAnimationsWaitedOn = panel;
            self->_panelAnimationsFinishedWaitedOn =
                animated->AllAnimationsFinished.Subscribe(self.Get(), &PopupManager::OnAllPanelAnimationsFinished);
            co_return;
        }
    }
    // Taken out before opening, so a popup that refuses to open is not tried again.
    if (auto entry = self->_waitStackQueue.Pop()) {
        if (entry->Restore) {
            self->ShowRestored(*entry);
        } else {
            self->Open(entry->Params);
        }
    } else {
        self->AllPopupsClosed.Raise();
    }
}

void PopupManager::PanelOnOpened(const std::string& /*contentType*/) {
    // One report is enough: a line that is still blocked subscribes again through ShouldOpen.
    _panelOpeningWaitedOn.Reset();
    StartOpenFromQueue(false);
}

void PopupManager::OnAllPanelAnimationsFinished(bool /*isSkipped*/) {
    // Copied first, because unsubscribing clears the field.
    const engine::Ref<PanelView> panel = _panelAnimationsWaitedOn;
    UnsubscribeFromPanelAnimations();
    // A panel that is no longer the active one has no say: the new panel's own animations count.
    PanelManager* panels = Nav::Panel();
    const bool stillActive = panels != nullptr && panel && panels->ActivePanelView() == panel.Get();
    // If the same panel is still active, its animations are known to be done and the new routine
    // skips that check. Otherwise the check runs against the panel active now.
    StartOpenFromQueue(stillActive);
}

void PopupManager::UnsubscribeFromPanelAnimations() {
    _panelAnimationsFinishedWaitedOn.Reset();
    _panelAnimationsWaitedOn.Reset();
}

void PopupManager::UnsubscribeFromPanels() {
    _panelOpeningWaitedOn.Reset();
    UnsubscribeFromPanelAnimations();
}

// ---- opening and closing ----

PopupView* PopupManager::Open(const std::string& contentType, NavigationType navigationType) {
    return Open(std::make_shared<PopupParams>(contentType, navigationType));
}

PopupView* PopupManager::Open(std::shared_ptr<PopupParams> popupParams) {
    auto* popup = dynamic_cast<PopupView*>(Initialize(popupParams));
    if (popup == nullptr) return nullptr;
    // Set between selecting and opening, so the view finds its order in the params when it opens.
    popupParams->SortingOrder = CurrentOrder();
    // Null also means that the view itself declined, as an async popup does when its required
    // conditions are not met.
    return popup->OpenPopup(std::move(popupParams)) ? popup : nullptr;
}

PopupView* PopupManager::ShowRestored(ViewInfo& entry) {
    auto* popup = dynamic_cast<PopupView*>(Initialize(entry.Params));
    if (popup == nullptr) return nullptr;
    entry.Params->SortingOrder = CurrentOrder();
    // The view is given the restore arguments here; its params were already handed to Initialize.
    return popup->RestorePopup(entry.RestoreArgs) ? popup : nullptr;
}

// The name guards against closing a different popup than intended. An entry of that type still
// waiting in the line is not removed.
void PopupManager::Close(const std::string& contentType) {
    const PopupView* active = ActivePopupView();
    if (active == nullptr || active->ContentType == contentType) {
        Close();
    } else {
        Log().Warning("Popup is NOT active: " + contentType);
    }
}

void PopupManager::Close() {
    Log().Debug("Closing...");
    ContentManagerBase::Close();
    // Asked for after Closing was raised, because a listener may already have closed the popup.
    if (PopupView* active = ActivePopupView()) {
        Log().Warning("Closing active view...", "Close");
        active->ClosePopup();
    }
}

void PopupManager::CloseNow(const std::string& contentType) {
    const PopupView* active = ActivePopupView();
    if (active == nullptr || active->ContentType == contentType) {
        CloseNow();
    } else {
        Log().Warning("Popup is NOT active: " + contentType);
    }
}

// Follows the same path as Close, but asks the view for ClosePopupNow instead of ClosePopup.
void PopupManager::CloseNow() {
    Log().Debug("Closing Now!");
    ContentManagerBase::Close();
    if (PopupView* active = ActivePopupView()) {
        Log().Warning("Closing active view Now!", "Close");
        active->ClosePopupNow();
    }
}

void PopupManager::CloseButtonClicked() {
    PopupView* active = ActivePopupView();
    if (active == nullptr) {
        Log().Error("ActivePopupView is NULL!");
        return;
    }
    active->CloseButtonClicked();
}

// Throws when there is no usable definition; a defined view that is not a popup gives null.
PopupView* PopupManager::GetPopupView(const std::string& contentType) {
    engine::Ref<ContentBase> view;
    if (!Definitions().TryGetValue(contentType, view) || !view)
        throw std::out_of_range("Content type " + contentType + " is not defined!");
    return dynamic_cast<PopupView*>(view.Get());
}

void PopupManager::ContentClosed(bool isSuccess) {
    // The base call comes first: it frees the active slot and raises Closed, and the line can move
    // on only after that.
    ContentManagerBase::ContentClosed(isSuccess);
    ContinueLineLater();
}

void PopupManager::ContinueLineLater() {
    // Delayed so that the closing call and its listeners finish before the next popup opens. The
    // manager is held through a Ref because it may be destroyed in between.
    CoroutineController::DoAfterFixedUpdate([self = engine::Ref<PopupManager>(this)] {
        if (self) self->StartOpenFromQueue(false);
    });
}

}  // namespace VantorNavigation

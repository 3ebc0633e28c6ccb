#pragma once
// Popups one at a time above the panel, from a waiting line.
//
// Requests are registered into the line; the line routine opens the front entry when no popup shows,
// the active panel does not blacklist it (unless it is ForceShow), the panel's own animations are done
// and ShouldOpenPopup allows it. Stack entries and restores go to the front, Queue entries to the back;
// every registration made while popups cannot open, and every blacklisted one, becomes Stack.
//
// One cycle: Register -> the line routine's first step one frame later, then the end of that frame
// -> Opening -> opening animation ->
// Opened -> Close -> closing animation -> Closed -> one fixed step (real time) later the line routine
// runs again -> the next entry, or AllPopupsClosed. A popup destroyed while it shows counts as closed
// at the manager's next update: Closed, then the line goes on the same way.
#include <any>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/routine.hpp"
#include "navigation/content_manager_base.hpp"
#include "navigation/panel_manager.hpp"
#include "navigation/popup_view.hpp"
#include "navigation/stack_queue.hpp"
#include "runtime/coroutine_controller.hpp"
#include "runtime/serializable_dictionary.hpp"

namespace VantorNavigation {

class PopupManager : public ContentManagerBase {
public:
    // One waiting entry.
    struct ViewInfo {
        std::shared_ptr<PopupParams> Params;
        bool Restore = false;
        std::any RestoreArgs;
    };

    struct ListContainer {
        ListContainer() = default;
        ListContainer(std::initializer_list<std::string> items) : List(items) {}
        std::vector<std::string> List;
        friend bool operator==(const ListContainer&, const ListContainer&) = default;
    };

    // Panel content type to the popups that must not show while that panel is active.
    class PanelBlackListDictionary : public VantorUtilities::SerializableDictionary<std::string, ListContainer> {};

    // Raised for every accepted registration and restore, before the entry enters the line.
    engine::Event<> IncomingPopupScreen;
    // Raised when the line routine finds nothing to show.
    engine::Event<> AllPopupsClosed;

    // Authored with the scene.
    std::vector<std::string> _popupsWithTransparentBackground;
    PanelBlackListDictionary _panelBlackListDictionary;
    ListContainer _noDuplicateList;

    // Global switch: while false nothing is taken from the line.
    bool ShouldOpenPopup = true;

    const std::vector<std::string>& PopupsWithTransparentBackground() const { return _popupsWithTransparentBackground; }
    PopupView* ActivePopupView() const { return dynamic_cast<PopupView*>(ActiveView()); }
    int CurrentOrder() const { return _parentOrder + 5; }
    bool IsQueueStackEmpty() const { return _waitStackQueue.Count() == 0; }

    void Register(const std::string& contentType, NavigationType navigationType = NavigationType::Stack);
    // Puts the popup into the line (the parameters' NavigationType may be changed to Stack) and starts
    // the line routine.
    void Register(std::shared_ptr<PopupParams> popupParams);
    // Shows the popup again, first in line, with the parameters of its last opening; false if it was
    // never opened.
    bool Restore(const std::string& contentType, std::any restoreArgs = {});
    // Whether the line may show its front entry now.
    bool ShouldOpen(bool shouldRegisterForPanelOpen = false);

    // Open at once, bypassing the line. An active popup is replaced as the active view without being
    // closed, so call these only while no popup shows.
    PopupView* Open(const std::string& contentType, NavigationType navigationType = NavigationType::Stack);
    PopupView* Open(std::shared_ptr<PopupParams> popupParams);

    void Close(const std::string& contentType);
    // Animated close of the active popup.
    void Close() override;
    void CloseNow(const std::string& contentType);
    void CloseNow();
    void CloseButtonClicked();
    // Null for a view of another kind; throws std::out_of_range for an undefined type.
    PopupView* GetPopupView(const std::string& contentType);
    // Removes every waiting entry; no events.
    void EmptyQueue() { _waitStackQueue.Clear(); }
    bool ExistsInQueue(const std::string& contentType) const;
    const StackQueue<ViewInfo>& WaitingLine() const { return _waitStackQueue; }

protected:
    void Start() override;
    // Counts a popup destroyed while it shows as closed.
    void Update() override;
    void OnDestroy() override;
    void ContentClosed(bool isSuccess) override;
    bool IsOwnKind(const ContentBase& view) const override;

    static const VantorUtilities::VorLog& Log();

private:
    ViewInfo CreateOpenInfo(std::shared_ptr<PopupParams> params) const;
    ViewInfo CreateRestoreInfo(const std::string& contentType, std::any restoreArgs);
    bool IsBlacklisted(const std::string& contentType) const;
    bool IsBlacklisted(const PopupParams* params) const {
        return params != nullptr && IsBlacklisted(params->ContentType);
    }
    PopupView* ShowRestored(ViewInfo& entry);

    // Static, with the manager as a reference that reads absent once it is destroyed: the routine may
    // resume after that.
    static engine::Routine OpenFromQueue(engine::Ref<PopupManager> self, bool skipAnimations);
    void StartOpenFromQueue(bool skipAnimations);
    void StopOpenFromQueue();
    // One fixed step (real time) after a popup closed, the line runs again.
    void ContinueLineLater();
    void PanelOnOpened(const std::string& contentType);
    void OnAllPanelAnimationsFinished(bool isSkipped);
    void UnsubscribeFromPanels();
    void UnsubscribeFromPanelAnimations();

    StackQueue<ViewInfo> _waitStackQueue;
    // The line routine most recently started.
    std::shared_ptr<VantorUtilities::VorCoroutine> _openFromQueueCoroutine;
    int _parentOrder = 0;
    // The line waits on the next panel's opening, or on the active panel's own animations.
    engine::Subscription _panelOpeningWaitedOn;
    engine::Subscription _panelAnimationsFinishedWaitedOn;
    engine::Ref<PanelView> _panelAnimationsWaitedOn;
};

}  // namespace VantorNavigation

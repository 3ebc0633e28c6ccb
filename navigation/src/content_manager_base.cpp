/*
 * Tracks one active view, looks it up by content type, and passes its reports on as events of the
 * manager. Initialize selects the view and listens to it; ContentOpened and ContentClosed answer
 * those reports. ContentClosed empties the active slot before raising Closed, so a listener can
 * already open the next view. _activeView and _activeParams are set together and cleared together.
 */
#include "navigation/content_manager_base.hpp"

#include "runtime/coroutine_controller.hpp"

namespace VantorNavigation {

using VantorUtilities::CoroutineController;

const VantorUtilities::VorLog& ContentManagerBase::Log() {
    static const VantorUtilities::VorLog log("ContentManagerBase", VantorUtilities::DebugLevels::Info);
    return log;
}

ContentManagerBase::ContentManagerBase() { Variations.Add(DefaultVariation, ContentDefinitionDictionary{}); }

void ContentManagerBase::OnDestroy() { _viewSubscriptions.clear(); }

ContentManagerBase::ViewSubscriptions* ContentManagerBase::SubscriptionsOf(const ContentBase* view) {
    for (auto& entry : _viewSubscriptions)
        if (entry.View && entry.View.Get() == view) return &entry;
    return nullptr;
}

ContentDefinitionDictionary& ContentManagerBase::Definitions() {
    const std::string selected = DefaultVariation;
    if (selected.empty()) Log().Error("Selected variation string is null or empty. Fallback to Default.");
    if (!Variations.ContainsKey(selected))
        Log().Error("Variation " + selected + " definitions does not exist. Fallback to Default.");
    // Inserts an empty "Default" should the authored data lack it.
    return Variations[DefaultVariation];
}

void ContentManagerBase::AddDefinition(const std::string& contentType, ContentBase* content,
                                       const std::string& variation) {
    if (!Variations.ContainsKey(variation)) {
        Log().Warning("Variation " + variation + " does not exist. Adding new.");
        Variations.Add(variation, ContentDefinitionDictionary{});
    }
    auto& definitions = Variations[variation];
    if (!definitions.ContainsKey(contentType)) {
        definitions.Add(contentType, engine::Ref<ContentBase>(content));
    } else {
        Log().Error(contentType + " alreadys EXISTS in definitions!");
    }
}

void ContentManagerBase::Start() {
    // typeid on the dereferenced view gives its dynamic class. If two definitions share a class,
    // the one visited last keeps the entry.
    for (const auto& [contentType, view] : Definitions())
        if (const ContentBase* v = view.Get()) _typeDictionary[std::type_index(typeid(*v))] = contentType;
}

// The base accepts whatever is defined. The panel, popup and overlay managers narrow this to their
// own view class, so a definition of another kind is refused before Opening is raised.
bool ContentManagerBase::IsOwnKind(const ContentBase&) const { return true; }

ContentBase* ContentManagerBase::Initialize(std::shared_ptr<ContentParams> params) {
    if (!params) {
        Log().Error("Content Params could NOT be found!");
        return nullptr;
    }
    engine::Ref<ContentBase> view;
    if (!Definitions().TryGetValue(params->ContentType, view) || !view || !IsOwnKind(*view)) {
        Log().Error("Content Definition could NOT be found!");
        return nullptr;
    }
    // Copied because params is moved into _activeParams below while the type is still needed for
    // the events.
    const std::string type = params->ContentType;
    // Listeners run here while the active slot still holds its former value; they learn of the new
    // view through the type alone.
    Opening.Raise(type);
    _activeParams = std::move(params);
    _activeView = view;
    ActiveViewChanged.Raise(type);
    // Tested again because a listener of the two events above may have destroyed the view.
    if (!view) return nullptr;
    ViewSubscriptions* entry = SubscriptionsOf(view.Get());
    if (entry == nullptr) {
        // Entries of destroyed views are cleared out when a new one is added, which keeps the list
        // from growing. The pointer is taken after emplace_back, since growth may move the
        // entries.
        std::erase_if(_viewSubscriptions, [](const ViewSubscriptions& e) { return !e.View; });
        entry = &_viewSubscriptions.emplace_back();
        entry->View = view;
    }
    // A view opened again before it reported keeps the one listener it has.
    if (!entry->Opened) entry->Opened = view->Opened.Subscribe(this, &ContentManagerBase::ContentOpened);
    if (!entry->Closed) entry->Closed = view->Closed.Subscribe(this, &ContentManagerBase::ContentClosed);
    return view.Get();
}

void ContentManagerBase::ContentOpened() {
    ContentBase* view = ActiveView();
    if (view == nullptr) {
        Log().Error("ActiveView is NULL!");
        return;
    }
    // Each opening is heard once. Emptying the handle also lets the next Initialize subscribe
    // again.
    if (ViewSubscriptions* entry = SubscriptionsOf(view)) entry->Opened.Reset();
    const std::string type = _activeParams->ContentType;
    Opened.Raise(type);
    Log().Info("Content Opened: " + type);
}

void ContentManagerBase::ContentClosed(bool /*isSuccess*/) {
    ContentBase* view = ActiveView();
    if (view == nullptr) {
        Log().Error("ActiveView is NULL!");
        return;
    }
    // Copied before the params are released, because Closed is raised afterwards with this type.
    const std::string type = _activeParams->ContentType;
    if (ViewSubscriptions* entry = SubscriptionsOf(view)) entry->Closed.Reset();
    _activeView.Reset();
    _activeParams.reset();
    Closed.Raise(type);
}

// Stands in for ContentClosed when the active view is gone and cannot report. Listeners get the
// same Closed event, and the slot becomes free again.
void ContentManagerBase::CloseLostView() {
    if (!ActiveViewLost()) return;
    const std::string type = _activeParams->ContentType;
    _activeView.Reset();
    _activeParams.reset();
    Closed.Raise(type);
}

void ContentManagerBase::Close() {
    // Announces the closing and nothing more; the derived managers call this first and then close
    // the view themselves.
    if (ContentBase* view = ActiveView(); view != nullptr && Closing.HasSubscribers()) Closing.Raise(view->ContentType);
}

// Runs the action at once when nothing is active; otherwise it waits for Closed and then for a
// fixed update. There is one slot for the action: if A and then B are passed before the view has
// closed, only B runs. A null action leaves a waiting one in place.
void ContentManagerBase::CloseAndDo(std::function<void()> onClosed) {
    if (ActiveView() == nullptr) {
        if (onClosed) onClosed();
        return;
    }
    if (onClosed) _doAfterCloseAction = std::move(onClosed);
    Closed.Subscribe(this, &ContentManagerBase::OnClosedForPendingAction);
    Close();
}

void ContentManagerBase::OnClosedForPendingAction(const std::string& /*contentType*/) {
    // Unsubscribed first, so a later ordinary close does not trigger this again. The delay lets
    // the closing call finish before the action opens something new.
    Closed.Unsubscribe(this, &ContentManagerBase::OnClosedForPendingAction);
    CoroutineController::DoAfterFixedUpdate([self = engine::Ref<ContentManagerBase>(this)] {
        if (!self) return;
        // Taken out first: the action may queue the next one.
        auto action = std::move(self->_doAfterCloseAction);
        self->_doAfterCloseAction = nullptr;
        if (action) action();
    });
}

bool ContentManagerBase::CompareActiveContentType(const std::string& contentType) const {
    const ContentBase* view = ActiveView();
    return view != nullptr && view->ContentType == contentType;
}

}  // namespace VantorNavigation

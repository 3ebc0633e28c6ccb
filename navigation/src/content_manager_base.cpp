#include "navigation/content_manager_base.hpp"

#include <algorithm>

#include "runtime/coroutine_controller.hpp"

namespace VantorNavigation {

using VantorUtilities::CoroutineController;

const VantorUtilities::VorLog& ContentManagerBase::Log() {
    static const VantorUtilities::VorLog log("ContentManagerBase", VantorUtilities::DebugLevels::Info);
    return log;
}

ContentManagerBase::ContentManagerBase() { Variations.Add(DefaultVariation, ContentDefinitionDictionary{}); }

ContentManagerBase::~ContentManagerBase() { UnsubscribeFromViews(); }

void ContentManagerBase::OnDestroy() { UnsubscribeFromViews(); }

void ContentManagerBase::UnsubscribeFromViews() {
    for (auto& view : _subscribedViews) {
        if (!view) continue;
        while (view->Opened.Unsubscribe(this, &ContentManagerBase::ContentOpened)) {
        }
        while (view->Closed.Unsubscribe(this, &ContentManagerBase::ContentClosed)) {
        }
    }
    _subscribedViews.clear();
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
    for (const auto& [contentType, view] : Definitions())
        if (const ContentBase* v = view.Get()) _typeDictionary[std::type_index(typeid(*v))] = contentType;
}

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
    const std::string type = params->ContentType;
    Opening.Raise(type);
    _activeParams = std::move(params);
    _activeView = view;
    ActiveViewChanged.Raise(type);
    if (!view) return nullptr;
    view->Opened.Subscribe(this, &ContentManagerBase::ContentOpened);
    view->Closed.Subscribe(this, &ContentManagerBase::ContentClosed);
    if (std::find(_subscribedViews.begin(), _subscribedViews.end(), view) == _subscribedViews.end())
        _subscribedViews.push_back(view);
    return view.Get();
}

void ContentManagerBase::ContentOpened() {
    ContentBase* view = ActiveView();
    if (view == nullptr) {
        Log().Error("ActiveView is NULL!");
        return;
    }
    view->Opened.Unsubscribe(this, &ContentManagerBase::ContentOpened);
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
    const std::string type = _activeParams->ContentType;
    view->Closed.Unsubscribe(this, &ContentManagerBase::ContentClosed);
    _activeView.Reset();
    _activeParams.reset();
    Closed.Raise(type);
}

void ContentManagerBase::Close() {
    if (ContentBase* view = ActiveView(); view != nullptr && Closing.HasSubscribers()) Closing.Raise(view->ContentType);
}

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

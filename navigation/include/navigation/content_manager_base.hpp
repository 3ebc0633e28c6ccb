#pragma once
// Common base of the content managers: knows every view of its kind by content type (in the
// "Default" variation), keeps the one active view and its parameters, and reports through events.
//
// Events for one content, in order: Opening, ActiveViewChanged, Opened (when the view reports it),
// Closing (when closing is requested), Closed (after the view reports it, with the manager already
// idle). Every event carries the content type.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "navigation/content_base.hpp"
#include "navigation/content_params.hpp"
#include "runtime/serializable_dictionary.hpp"
#include "runtime/vor_log.hpp"

namespace VantorNavigation {

// Content type to view. A destroyed view reads as absent.
class ContentDefinitionDictionary
    : public VantorUtilities::SerializableDictionary<std::string, engine::Ref<ContentBase>> {};
// Variation name to its definitions.
class UiVariationsDictionary
    : public VantorUtilities::SerializableDictionary<std::string, ContentDefinitionDictionary> {};

class ContentManagerBase : public engine::Component {
public:
    static constexpr const char* DefaultVariation = "Default";

    ContentManagerBase();

    UiVariationsDictionary Variations;

    engine::Event<const std::string&> Opening;
    engine::Event<const std::string&> Opened;
    engine::Event<const std::string&> Closing;
    engine::Event<const std::string&> Closed;
    engine::Event<const std::string&> ActiveViewChanged;

    // The selected variation's definitions (always "Default").
    ContentDefinitionDictionary& Definitions();

    // The view registered for view class T, through the class index built at start. Throws
    // std::out_of_range when no view of that class is indexed.
    template <class T>
    T* GetDefinition() {
        auto it = _typeDictionary.find(std::type_index(typeid(T)));
        if (it == _typeDictionary.end())
            throw std::out_of_range("No view of this class is defined: " + std::string(typeid(T).name()));
        engine::Ref<ContentBase> view;
        if (!Definitions().TryGetValue(it->second, view) || !view)
            throw std::out_of_range("Content type " + it->second + " is not defined!");
        return dynamic_cast<T*>(view.Get());
    }

    // Adds a view at run time; the class index is not updated.
    void AddDefinition(const std::string& contentType, ContentBase* content,
                       const std::string& variation = DefaultVariation);

    // Raises Closing when there is an active view; the subclasses do the closing.
    virtual void Close();
    // Closes the active content and runs onClosed one fixed step (real time) after it reports closed;
    // at once when nothing is active.
    void CloseAndDo(std::function<void()> onClosed);
    bool CompareActiveContentType(const std::string& contentType) const;

    // The content open or opening now; both empty when nothing is (or its view was destroyed).
    ContentBase* ActiveView() const { return _activeView.Get(); }
    std::shared_ptr<ContentParams> ActiveParams() const { return _activeView ? _activeParams : nullptr; }

protected:
    // Builds the class index from the definitions.
    void Start() override;
    void OnDestroy() override;

    // Makes the view for params active and subscribes to its reports; does not open it.
    virtual ContentBase* Initialize(std::shared_ptr<ContentParams> params);
    virtual void ContentOpened();
    virtual void ContentClosed(bool isSuccess);
    // Whether a definition is a view this manager can show (a panel for the panel manager, ...).
    virtual bool IsOwnKind(const ContentBase& view) const;

    static const VantorUtilities::VorLog& Log();

    // The active view was destroyed before it reported closed (its parameters are still held).
    bool ActiveViewLost() const { return _activeParams && !_activeView; }
    // Counts a lost active view as closed: the manager goes idle and raises Closed.
    void CloseLostView();

private:
    // The manager's listeners on one view. Each is added once, however often the view is opened
    // before it reports, and removed when the view reports (Opened, Closed) or the manager goes.
    struct ViewSubscriptions {
        engine::Ref<ContentBase> View;
        engine::Subscription Opened;
        engine::Subscription Closed;
    };

    void OnClosedForPendingAction(const std::string& contentType);
    ViewSubscriptions* SubscriptionsOf(const ContentBase* view);

    std::map<std::type_index, std::string> _typeDictionary;
    engine::Ref<ContentBase> _activeView;
    std::shared_ptr<ContentParams> _activeParams;
    std::function<void()> _doAfterCloseAction;
    std::vector<ViewSubscriptions> _viewSubscriptions;
};

}  // namespace VantorNavigation

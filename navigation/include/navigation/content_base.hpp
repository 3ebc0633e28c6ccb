#pragma once
// Base of every view: a component on a pre-authored scene object that its manager switches on and off.
//
// A view counts as opened when OnOpened runs and as closed when OnClosed runs; the managers listen to
// Opened and Closed. Switching the object off alone (Close) does not count as closed.
#include <functional>
#include <memory>
#include <string>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "navigation/content_params.hpp"

namespace VantorNavigation {

class ContentBase : public engine::Component {
public:
    // Taken from the parameters on every open.
    std::string ContentType;
    std::function<void(bool isSuccess)> CloseCallback;
    std::function<void()> OpenCallback;

    engine::Event<> Opened;
    engine::Event<bool> Closed;
    engine::Event<> Opening;

    // The parameters of the last open.
    const std::shared_ptr<ContentParams>& Params() const { return _params; }

    virtual void Open(std::shared_ptr<ContentParams> params);
    // Switches the view's object off; nothing else.
    virtual void Close();
    // Raises Opened, then runs OpenCallback.
    virtual void OnOpened();
    // Raises Closed(IsSuccess), then runs CloseCallback(IsSuccess).
    virtual void OnClosed();

protected:
    ContentBase() = default;

    void Initialize(std::shared_ptr<ContentParams> params);
    // Switches the view's object on, then raises Opening.
    void InternalActivateContent();
    void OnOpening();
    // Switches the object off (the base Close, whatever a subclass made of Close).
    void SetContentActive(bool active);

    // The outcome reported on close; subclasses set it.
    bool IsSuccess = false;

private:
    std::shared_ptr<ContentParams> _params;
};

}  // namespace VantorNavigation

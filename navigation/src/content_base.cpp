/*
 * Carries the lifecycle that views share: it takes in the params, switches the owner object on or
 * off, and raises events and callbacks. Open raises Opening alone; Opened and Closed wait for
 * calls to OnOpened and OnClosed, which lets a view finish an animation first.
 */
#include "navigation/content_base.hpp"

namespace VantorNavigation {

void ContentBase::Initialize(std::shared_ptr<ContentParams> params) {
    _params = std::move(params);
    // Null params leave the callbacks and content type of the previous opening in place.
    if (!_params) return;
    OpenCallback = _params->OpenCallback;
    CloseCallback = _params->CloseCallback;
    ContentType = _params->ContentType;
}

void ContentBase::Open(std::shared_ptr<ContentParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
}

void ContentBase::InternalActivateContent() {
    SetContentActive(true);
    Opening.Raise();
}

void ContentBase::OnOpening() { Opening.Raise(); }

void ContentBase::Close() { SetContentActive(false); }

void ContentBase::SetContentActive(bool active) {
    if (IsAlive()) Owner().SetActive(active);
}

void ContentBase::OnOpened() {
    Opened.Raise();
    // A copy: the callback may replace itself by opening the view again.
    if (auto callback = OpenCallback) callback();
}

void ContentBase::OnClosed() {
    // Read once, so the event and the callback get the same result even if a listener changes
    // IsSuccess.
    const bool isSuccess = IsSuccess;
    Closed.Raise(isSuccess);
    if (auto callback = CloseCallback) callback(isSuccess);
}

}  // namespace VantorNavigation

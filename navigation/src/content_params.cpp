/*
 * Builds, compares and prints the parameter objects that accompany a request to open a view. Async
 * params extend popup params with a wait time and a choice of loading overlay.
 */
#include "navigation/content_params.hpp"

#include <typeinfo>

namespace VantorNavigation {

const char* ToString(NavigationType type) { return type == NavigationType::Stack ? "Stack" : "Queue"; }

std::string ContentParams::ToString() const { return "{ContentType: " + ContentType + "}"; }

// Requires the same dynamic class and the same content type, so plain and async params for "Shop"
// differ here. Navigation type and ForceShow play no part.
bool PopupParams::Equals(const ContentParams* other) const {
    if (other == this) return true;
    if (other == nullptr || typeid(*other) != typeid(*this)) return false;
    return static_cast<const PopupParams*>(other)->ContentType == ContentType;
}

// Compares the content type without looking at the class, so through this overload plain and async
// params for "Shop" are equal.
bool PopupParams::Equals(const PopupParams* other) const {
    if (other == this) return true;
    return other != nullptr && other->ContentType == ContentType;
}

std::string PopupParams::ToString() const {
    // The qualified name is needed because the member ToString hides the free function inside this
    // class.
    return "{ContentType: " + ContentType + ", NavigationType: " + VantorNavigation::ToString(NavigationType) +
           ", ForceShow: " + (ForceShow ? "true" : "false") + "}";
}

AsyncPopupParams::AsyncPopupParams(std::string contentType, int waitTimeInSeconds, bool showLoadingOverlay,
                                   std::optional<std::string> loadingOverlayContentType,
                                   VantorNavigation::NavigationType navigationType, bool forceShow)
    : PopupParams(std::move(contentType), navigationType, forceShow),
      WaitTimeInSeconds(waitTimeInSeconds),
      ShowLoadingOverlay(showLoadingOverlay) {
    // A missing or empty overlay type leaves the member at its default.
    if (loadingOverlayContentType && !loadingOverlayContentType->empty())
        LoadingOverlayContentType = std::move(*loadingOverlayContentType);
}

// Turns plain popup params into async ones, passing on content type, navigation type and
// ForceShow. The overlay settings keep their defaults.
AsyncPopupParams::AsyncPopupParams(const PopupParams& popupParams, int waitTimeInSeconds)
    : PopupParams(popupParams.ContentType, popupParams.NavigationType, popupParams.ForceShow),
      WaitTimeInSeconds(waitTimeInSeconds) {}

std::string AsyncPopupParams::ToString() const {
    return "{ContentType: " + ContentType + ", NavigationType: " + VantorNavigation::ToString(NavigationType) +
           ", ForceShow: " + (ForceShow ? "true" : "false") +
           ", WaitTimeInSeconds: " + std::to_string(WaitTimeInSeconds) +
           ", LoadingOverlay: " + (ShowLoadingOverlay ? LoadingOverlayContentType : std::string("none")) + "}";
}

std::string OverlayParams::ToString() const {
    return "{ContentType: " + ContentType + ", AnimationEnabled: " + (AnimationEnabled ? "true" : "false") + "}";
}

}  // namespace VantorNavigation

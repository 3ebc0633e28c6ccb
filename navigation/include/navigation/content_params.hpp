#pragma once
// Parameter objects that travel with an open request.
//
// They are shared: the opener makes one (std::make_shared), the manager and the view keep it for as
// long as the screen is open or restorable, so nobody holds a dangling one.
//
//   auto params = std::make_shared<PopupParams>("RatePopup", NavigationType::Stack);
//   params->CloseCallback = [](bool isSuccess) { ... };
//   Nav::Popup()->Register(params);
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "navigation/common_content_types.hpp"

namespace VantorNavigation {

// Where a registered popup enters the waiting line: Queue at the back, Stack at the front.
enum class NavigationType : std::uint8_t { Queue = 0, Stack = 1 };

const char* ToString(NavigationType type);

class ContentParams {
public:
    ContentParams() = default;
    explicit ContentParams(std::string contentType) : ContentType(std::move(contentType)) {}
    virtual ~ContentParams() = default;

    std::string ContentType;
    // Run each time the screen reports closed, with its outcome.
    std::function<void(bool isSuccess)> CloseCallback;
    // Run when the screen reports opened.
    std::function<void()> OpenCallback;

    // General comparison; plain parameters are equal only to themselves.
    virtual bool Equals(const ContentParams* other) const { return this == other; }
    // The text form used in the managers' debug lines.
    virtual std::string ToString() const;

protected:
    ContentParams(const ContentParams&) = default;
    ContentParams& operator=(const ContentParams&) = default;
};

class PanelParams : public ContentParams {
public:
    explicit PanelParams(std::string contentType) : ContentParams(std::move(contentType)) {}
    PanelParams(const PanelParams&) = default;
    PanelParams& operator=(const PanelParams&) = default;

    // A member-wise copy; the callbacks are shared. Subclasses override it to copy their own class.
    virtual std::shared_ptr<PanelParams> CreateShallowCopy() const { return std::make_shared<PanelParams>(*this); }
};

class PopupParams : public ContentParams {
public:
    explicit PopupParams(std::string contentType,
                         VantorNavigation::NavigationType navigationType = VantorNavigation::NavigationType::Queue,
                         bool forceShow = false)
        : ContentParams(std::move(contentType)), NavigationType(navigationType), ForceShow(forceShow) {}
    PopupParams(const PopupParams&) = default;
    PopupParams& operator=(const PopupParams&) = default;

    VantorNavigation::NavigationType NavigationType;
    // Opens although the active panel blacklists it.
    bool ForceShow;
    // Set by the popup manager when the popup opens: its canvas order + 5.
    int SortingOrder = 0;

    // Same object, or both of exactly the same class with the same content type (ordinal).
    bool Equals(const ContentParams* other) const override;
    // Typed comparison: the content types alone decide (no class test).
    bool Equals(const PopupParams* other) const;
    std::size_t GetHashCode() const { return std::hash<std::string>{}(ContentType); }
    std::string ToString() const override;
};

class AsyncPopupParams : public PopupParams {
public:
    // An empty or absent overlay type keeps "LoadingOverlay".
    explicit AsyncPopupParams(std::string contentType, int waitTimeInSeconds = -1, bool showLoadingOverlay = true,
                              std::optional<std::string> loadingOverlayContentType = std::nullopt,
                              VantorNavigation::NavigationType navigationType = VantorNavigation::NavigationType::Queue,
                              bool forceShow = false);
    // Copies only ContentType, ForceShow and NavigationType; callbacks and sorting order stay behind.
    explicit AsyncPopupParams(const PopupParams& popupParams, int waitTimeInSeconds = -1);
    AsyncPopupParams(const AsyncPopupParams&) = default;
    AsyncPopupParams& operator=(const AsyncPopupParams&) = default;

    // Time limit for the content to get ready; -1 means none.
    int WaitTimeInSeconds = -1;
    bool ShowLoadingOverlay = true;
    std::string LoadingOverlayContentType = CommonContentTypes::LoadingOverlay;

    std::string ToString() const override;
};

class OverlayParams : public ContentParams {
public:
    explicit OverlayParams(std::string contentType, bool ignoreCloseButton = false, bool showBackgroundImage = true,
                           bool animationEnabled = true)
        : ContentParams(std::move(contentType)),
          IgnoreCloseButton(ignoreCloseButton),
          ShowBackgroundImage(showBackgroundImage),
          AnimationEnabled(animationEnabled) {}
    OverlayParams(const OverlayParams&) = default;
    OverlayParams& operator=(const OverlayParams&) = default;

    // Carried for the overlay screens; the framework does not act on these two.
    bool IgnoreCloseButton;
    bool ShowBackgroundImage;
    // Scale animation on open and close.
    bool AnimationEnabled;

    std::string ToString() const override;
};

class LoadingOverlayParams : public OverlayParams {
public:
    explicit LoadingOverlayParams(bool animationEnabled = true)
        : OverlayParams(CommonContentTypes::LoadingOverlay, false, true, animationEnabled) {}
};

}  // namespace VantorNavigation

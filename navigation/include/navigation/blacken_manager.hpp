#pragma once
// One dimming backdrop behind whatever popup or overlay shows, and chosen scene objects lifted above
// it while given popups or overlays are open (a button that must stay usable under a dialog).
//
// The backdrop is off while nothing shows; it sits under the overlay root while an overlay is active
// and under the popup root otherwise (as the first child, so it is drawn behind them). Between two
// popups of the line it stays on; it goes off when the line runs empty with no overlay, or when the
// last overlay closes with no popup. A popup with a transparent background sets its alpha to 0 until
// a popup closes.
//
// It follows the managers through their events, subscribed when the component wakes; author the
// managers' object before this one.
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "navigation/overlay_manager.hpp"
#include "navigation/popup_manager.hpp"

namespace VantorNavigation {

struct NonBlockedObjectInfo {
    engine::Ref<engine::SceneObject> Object;
    // Recorded when the backdrop manager wakes.
    engine::Ref<engine::SceneObject> OriginalParent;
    // The popups and overlays that lift this object.
    std::vector<std::string> ContentTypes;
};

class BlackenManager : public engine::Component {
public:
    // The views being activated; an empty type stands for the active one of that kind.
    struct ViewState {
        std::string Popup;
        std::string Overlay;
    };

    // Authored with the scene.
    engine::Ref<engine::SceneObject> _popupRoot;
    engine::Ref<engine::SceneObject> _overlayRoot;
    engine::Ref<engine::SceneObject> _backgroundObject;
    engine::Ref<engine::Image> _backgroundObjectImage;
    std::vector<NonBlockedObjectInfo> _nonBlockedObjects;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OverlayOnOpening(const std::string& contentType);
    void OverlayOnClosed(const std::string& contentType);
    void PopupOnOpening(const std::string& contentType);
    void PopupOnClosed(const std::string& contentType);
    void PopupOnAllPopupsClosed();
    void HandleElementElevation(const ViewState& activatingViews);
    void SetBackgroundImageAlpha(float alpha);
    void ShowBackdropUnder(engine::SceneObject* root);

    float _initialAlphaValue = 1.0f;
    engine::Ref<OverlayManager> _overlays;
    engine::Ref<PopupManager> _popups;
    std::vector<engine::Subscription> _subscriptions;
};

}  // namespace VantorNavigation

/*
 * Keeps one backdrop object beneath whatever popup or overlay is showing, and moves listed objects
 * onto that backdrop so they are not covered by it. Awake records the starting parents and alpha
 * and subscribes to both managers; the handlers then place the backdrop under the overlay root or
 * the popup root. An active overlay has precedence over a popup. The backdrop goes off when an
 * overlay closes with no popup active, or when the popup line runs empty with no overlay active.
 */
#include "navigation/blacken_manager.hpp"

#include <algorithm>
#include <cctype>

#include "navigation/nav.hpp"

namespace VantorNavigation {
namespace {

// An empty string counts as blank too, since all_of is true for an empty range. The lambda takes
// unsigned char because isspace is undefined for negative values.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool Lists(const std::vector<std::string>& types, const std::string& type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

void BlackenManager::OnDestroy() {
    _subscriptions.clear();
    _overlays.Reset();
    _popups.Reset();
}

void BlackenManager::Awake() {
    // The parents must be recorded before any elevation happens, because HandleElementElevation
    // sends objects back to them.
    for (auto& info : _nonBlockedObjects)
        if (info.Object) info.OriginalParent = info.Object->Parent();
    // Kept because a popup with a transparent background sets the alpha to 0, and PopupOnClosed
    // needs the authored value to restore it.
    if (_backgroundObjectImage) _initialAlphaValue = _backgroundObjectImage->color.a;
    _overlays = Nav::Overlay();
    _popups = Nav::Popup();
    if (_overlays) {
        _subscriptions.push_back(_overlays->Opening.Subscribe(this, &BlackenManager::OverlayOnOpening));
        _subscriptions.push_back(_overlays->Closed.Subscribe(this, &BlackenManager::OverlayOnClosed));
    }
    if (_popups) {
        _subscriptions.push_back(_popups->Opening.Subscribe(this, &BlackenManager::PopupOnOpening));
        _subscriptions.push_back(_popups->Closed.Subscribe(this, &BlackenManager::PopupOnClosed));
        _subscriptions.push_back(_popups->AllPopupsClosed.Subscribe(this, &BlackenManager::PopupOnAllPopupsClosed));
    }
}

void BlackenManager::ShowBackdropUnder(engine::SceneObject* root) {
    if (!_backgroundObject) return;
    if (!_backgroundObject->ActiveSelf()) _backgroundObject->SetActive(true);
    // A null root leaves the backdrop under its present parent; it still becomes the first sibling
    // there.
    if (root != nullptr) _backgroundObject->SetParent(root);
    _backgroundObject->SetAsFirstSibling();
}

void BlackenManager::OverlayOnOpening(const std::string& contentType) {
    if (_backgroundObject && !_backgroundObject->ActiveSelf()) _backgroundObject->SetActive(true);
    // The opening type is passed in because the manager raises Opening before it stores the new
    // active view, so ActiveView would still give the old state.
    HandleElementElevation({.Popup = {}, .Overlay = contentType});
    ShowBackdropUnder(_overlayRoot.Get());
}

void BlackenManager::PopupOnOpening(const std::string& contentType) {
    if (_popups && Lists(_popups->PopupsWithTransparentBackground(), contentType)) SetBackgroundImageAlpha(0.0f);
    HandleElementElevation({.Popup = contentType, .Overlay = {}});
    // The backdrop stays with the overlay above.
    if (_overlays && _overlays->ActiveOverlayView() != nullptr) return;
    ShowBackdropUnder(_popupRoot.Get());
}

void BlackenManager::OverlayOnClosed(const std::string& /*contentType*/) {
    HandleElementElevation({});
    // The manager clears its active overlay before raising Closed, so what remains to decide is
    // whether a popup is still showing underneath.
    if (!_popups || _popups->ActivePopupView() == nullptr) {
        if (_backgroundObject) _backgroundObject->SetActive(false);
    } else {
        ShowBackdropUnder(_popupRoot.Get());
    }
}

void BlackenManager::PopupOnClosed(const std::string& /*contentType*/) {
    SetBackgroundImageAlpha(_initialAlphaValue);
    // It stays on until the line runs empty, so it does not flicker between consecutive popups.
    HandleElementElevation({});
}

void BlackenManager::PopupOnAllPopupsClosed() {
    if (_overlays && _overlays->ActiveOverlayView() != nullptr) return;
    if (_backgroundObject) _backgroundObject->SetActive(false);
}

void BlackenManager::HandleElementElevation(const ViewState& activatingViews) {
    for (auto& info : _nonBlockedObjects) {
        std::string overlay = activatingViews.Overlay;
        // A blank name in activatingViews means that nothing of that kind is opening, so the view
        // now active is used instead.
        if (IsBlank(overlay)) {
            const ContentBase* active = _overlays ? _overlays->ActiveView() : nullptr;
            overlay = active != nullptr ? active->ContentType : std::string();
        }
        std::string popup = activatingViews.Popup;
        if (IsBlank(popup)) {
            const ContentBase* active = _popups ? _popups->ActiveView() : nullptr;
            popup = active != nullptr ? active->ContentType : std::string();
        }
        if (!info.Object) continue;
        // The popup counts only when there is no overlay. For an object listing "Shop", popup
        // "Shop" with no overlay matches; once overlay "Loading" is up, the test fails unless
        // "Loading" is listed as well.
        if ((IsBlank(overlay) && Lists(info.ContentTypes, popup)) || Lists(info.ContentTypes, overlay)) {
            if (_backgroundObject) info.Object->SetParent(_backgroundObject.Get());
            return;
        }
        info.Object->SetParent(info.OriginalParent.Get());
        info.Object->SetAsFirstSibling();
    }
}

void BlackenManager::SetBackgroundImageAlpha(float alpha) {
    if (_backgroundObjectImage) _backgroundObjectImage->color.a = alpha;
}

}  // namespace VantorNavigation

/*
 * Opens and closes overlays on top of the shared manager logic. Open lets the base Initialize
 * select the view and then hands the params to the view; Close announces the closing and leaves
 * the rest to the view, whose report arrives later in ContentClosed.
 */
#include "navigation/overlay_manager.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace VantorNavigation {

const VantorUtilities::VorLog& OverlayManager::Log() {
    static const VantorUtilities::VorLog log("ContentManagerBase", VantorUtilities::DebugLevels::Info);
    return log;
}

bool OverlayManager::IsOwnKind(const ContentBase& view) const {
    return dynamic_cast<const OverlayView*>(&view) != nullptr;
}

OverlayView* OverlayManager::Open(const std::string& contentType) {
    // Opening by name refuses while an overlay is active. The overload taking params makes no such
    // check, so its callers have to look for themselves.
    if (OverlayView* active = ActiveOverlayView()) {
        Log().Error(
            fmt::format("Can NOT open {0} overlay because {1} is ALREADY active!", contentType, active->ContentType));
        return nullptr;
    }
    return Open(std::make_shared<OverlayParams>(contentType));
}

OverlayView* OverlayManager::Open(std::shared_ptr<OverlayParams> overlayParams) {
    if (overlayParams) Log().Debug("Opening Overlay: " + overlayParams->ContentType);
    // The pointer is copied here because the view still needs the params below. Null comes back
    // for missing params, an undefined type or a view of another kind.
    auto* overlay = dynamic_cast<OverlayView*>(Initialize(overlayParams));
    if (overlay == nullptr) return nullptr;
    overlay->OpenOverlay(std::move(overlayParams));
    return overlay;
}

// Unlike Open, which returns null, this throws: out_of_range when there is no usable definition,
// invalid_argument when the view is not an overlay.
OverlayView* OverlayManager::GetOverlayView(const std::string& contentType) {
    engine::Ref<ContentBase> view;
    if (!Definitions().TryGetValue(contentType, view) || !view)
        throw std::out_of_range(fmt::format("Content type {0} is not defined!", contentType));
    auto* overlay = dynamic_cast<OverlayView*>(view.Get());
    if (overlay == nullptr)
        throw std::invalid_argument(fmt::format("Content type {0} is not an overlay!", contentType));
    return overlay;
}

void OverlayManager::CloseButtonClicked() {
    OverlayView* overlay = ActiveOverlayView();
    if (overlay == nullptr) {
        Log().Error("ActivePopupView is NULL!");
        return;
    }
    overlay->CloseButtonClicked();
}

void OverlayManager::Close() {
    ContentManagerBase::Close();
    // Looked up after Closing was raised, since a listener may have changed the active overlay.
    if (OverlayView* overlay = ActiveOverlayView()) {
        Log().Debug("Closing Overlay: " + overlay->ContentType);
        overlay->Close();
    }
}

void OverlayManager::ContentClosed(bool isSuccess) {
    // Must come before the base call, which clears the active view and would leave nothing to
    // remember.
    if (OverlayView* overlay = ActiveOverlayView()) {
        _previousOverlayView = overlay;
        Log().Debug("Overlay Closed: " + overlay->ContentType);
    }
    ContentManagerBase::ContentClosed(isSuccess);
}

}  // namespace VantorNavigation

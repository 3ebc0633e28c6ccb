#pragma once
// Shown while the device is offline; it closes itself when the connection comes back.
#include <memory>

#include "engine/event.hpp"
#include "navigation/overlay_view.hpp"

namespace Hushvale {

class NoInternetOverlay : public VantorNavigation::OverlayView {
public:
    using OverlayView::Open;
    void Open(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams) override;
    void Close() override;

    // From now on for the run: a lost connection opens this overlay, unless another overlay is up.
    static void OpenWhenConnectionLost();

protected:
    void OnDestroy() override;

private:
    void OnStatusChanged(bool hasConnection);
    engine::Subscription _statusHandler;
};

}  // namespace Hushvale

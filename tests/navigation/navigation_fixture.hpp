#pragma once
// A fresh application per test with the navigation scene authored the way the game's scene is:
//
//   "UI" (root canvas, order 0)
//     "Navigation"   ZelNavigation with the three managers, its own canvas (order 10)
//       "Panels" / "Popups" / "Overlays"   roots the views are placed under, switched off
//       "Backdrop"   full-screen dimming image, off
//       "Blacken"    BlackenManager, woken after the managers (lifted objects can be added later
//                    with their original parent filled in)
//
// The component logger is on and every log line is captured; the UTC clock moves with Tick.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/log.hpp"
#include "engine/ui.hpp"
#include "navigation/blacken_manager.hpp"
#include "navigation/nav.hpp"
#include "runtime/vor_log.hpp"
#include "support/app_fixture.hpp"

namespace testing_support {

// Plain views of each kind.
class TestPanel : public VantorNavigation::PanelView {};
class TestPopup : public VantorNavigation::PopupView {};
class TestOverlay : public VantorNavigation::OverlayView {};

class NavigationTest : public AppTest {
public:
    static constexpr double kFrame = 0.02;  // one frame is one fixed step, the base's default frame

    // Ends the running application and starts a fresh one, scene included.

    // Ticks until the condition holds, at most `limit` frames; returns the frames it took.
    template <class Pred>
    int FramesUntil(Pred done, int limit = 500) {
        int n = 0;
        while (!done() && n < limit) {
            app->Tick(kFrame);
            ++n;
        }
        return n;
    }

    std::int64_t Frame() const { return app->Clock().frameCount; }

    // Records the managers' events as "Event:type@frame" (popups "P", panels "N", overlays "O").
    void Record() {
        auto hook = [this](VantorNavigation::ContentManagerBase& manager, const std::string& tag) {
            auto add = [this, tag](const char* what) {
                return [this, tag, what](const std::string& type) {
                    trace.push_back(tag + what + ":" + type + "@" + std::to_string(Frame()));
                };
            };
            manager.Opening.Subscribe(add("Opening"));
            manager.Opened.Subscribe(add("Opened"));
            manager.Closed.Subscribe(add("Closed"));
        };
        hook(panels(), "N");
        hook(popups(), "P");
        hook(overlays(), "O");
        popups().AllPopupsClosed.Subscribe([this] { trace.push_back("AllPopupsClosed@" + std::to_string(Frame())); });
    }
    // The frame of the first recorded "Event:type" (or "AllPopupsClosed"); -1 when it did not happen.
    std::int64_t At(const std::string& label) const {
        for (const auto& line : trace)
            if (line.rfind(label + "@", 0) == 0) return std::stoll(line.substr(label.size() + 1));
        return -1;
    }
    // How often "Event:type" (or "AllPopupsClosed") was recorded.
    std::size_t Times(const std::string& label) const {
        std::size_t n = 0;
        for (const auto& line : trace) n += line.rfind(label + "@", 0) == 0 ? 1 : 0;
        return n;
    }
    std::string Trace() const {
        std::string out;
        for (const auto& line : trace) out += (out.empty() ? "" : " ") + line;
        return out;
    }

    bool Showing(const std::string& contentType) {
        auto* popup = popups().ActivePopupView();
        return popup != nullptr && popup->ContentType == contentType;
    }

    VantorNavigation::PanelManager& panels() { return *navigation->PanelManager; }
    VantorNavigation::PopupManager& popups() { return *navigation->PopupManager; }
    VantorNavigation::OverlayManager& overlays() { return *navigation->OverlayManager; }

    // A view under its root, switched off, with a close button when asked, registered with its manager.
    template <class View = TestPanel>
    View* AddPanel(const std::string& contentType) {
        auto* view = MakeView<View>(panelRoot, contentType, false);
        panels().AddDefinition(contentType, view);
        return view;
    }
    template <class View = TestPopup>
    View* AddPopup(const std::string& contentType, bool closeButton = true) {
        auto* view = MakeView<View>(popupRoot, contentType, closeButton);
        popups().AddDefinition(contentType, view);
        return view;
    }
    template <class View = TestOverlay>
    View* AddOverlay(const std::string& contentType, bool closeButton = true) {
        auto* view = MakeView<View>(overlayRoot, contentType, closeButton);
        overlays().AddDefinition(contentType, view);
        return view;
    }

    static engine::RectTransform* Stretched(engine::SceneObject* object) {
        auto* rect = object->AddComponent<engine::RectTransform>();
        rect->Stretch();
        return rect;
    }

    std::vector<std::string> trace;
    engine::SceneObject* uiRoot = nullptr;
    VantorNavigation::ZelNavigation* navigation = nullptr;
    engine::SceneObject* panelRoot = nullptr;
    engine::SceneObject* popupRoot = nullptr;
    engine::SceneObject* overlayRoot = nullptr;
    engine::SceneObject* backdrop = nullptr;
    engine::Image* backdropImage = nullptr;
    engine::SceneObject* blackenObject = nullptr;
    VantorNavigation::BlackenManager* blacken = nullptr;

protected:
    void Started() override {
        VantorUtilities::VorLog::SetDebugModeOn(true);
        BuildScene();
    }
    void BuildScene() {
        uiRoot = engine::CreateObject("UI");
        uiRoot->AddComponent<engine::Canvas>();
        auto* navObject = engine::CreateObject("Navigation", uiRoot);
        Stretched(navObject);
        auto* canvas = navObject->AddComponent<engine::Canvas>();
        canvas->sortingOrder = 10;
        navigation = navObject->AddComponent<VantorNavigation::ZelNavigation>();
        panelRoot = engine::CreateObject("Panels", navObject);
        popupRoot = engine::CreateObject("Popups", navObject);
        overlayRoot = engine::CreateObject("Overlays", navObject);
        for (auto* root : {panelRoot, popupRoot, overlayRoot}) Stretched(root);
        backdrop = engine::CreateObject("Backdrop", navObject);
        Stretched(backdrop);
        backdropImage = backdrop->AddComponent<engine::Image>();
        backdropImage->color = engine::Color{0, 0, 0, 0.6f};
        backdrop->SetActive(false);

        blackenObject = engine::CreateObject("Blacken", navObject);
        blackenObject->SetActive(false);
        blacken = blackenObject->AddComponent<VantorNavigation::BlackenManager>();
        blacken->_popupRoot = popupRoot;
        blacken->_overlayRoot = overlayRoot;
        blacken->_backgroundObject = backdrop;
        blacken->_backgroundObjectImage = backdropImage;
        blackenObject->SetActive(true);
    }

private:
    template <class View>
    View* MakeView(engine::SceneObject* root, const std::string& contentType, bool closeButton) {
        auto* object = engine::CreateObject(contentType, root);
        Stretched(object);
        object->SetActive(false);
        auto* view = object->AddComponent<View>();
        if constexpr (requires { view->CloseButton; }) {
            if (closeButton) {
                auto* button = engine::CreateObject("CloseButton", object);
                auto* rect = button->AddComponent<engine::RectTransform>();
                rect->sizeDelta = {80, 80};
                button->AddComponent<engine::Image>();
                view->CloseButton = button->AddComponent<engine::Button>();
                button->SetActive(false);
            }
        }
        return view;
    }
};

}  // namespace testing_support

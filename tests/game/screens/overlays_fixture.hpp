/*
 * Adds bare buttons and texts under a given parent, so a test can fill a view's fields without the
 * shipped layout, and tells whether a given overlay is on screen.
 */
#pragma once
// The navigation scene of the navigation tests, with small builders for the views' parts.
#include <string>

#include "engine/ui.hpp"
#include "navigation/navigation_fixture.hpp"

namespace screens_testing {

class OverlaysTest : public testing_support::NavigationTest {
public:
    static engine::Button* AddButton(engine::SceneObject* parent, const char* name) {
        auto* o = engine::CreateObject(name, parent);
        Stretched(o);
        o->AddComponent<engine::Image>();
        return o->AddComponent<engine::Button>();
    }
    static engine::Text* AddText(engine::SceneObject* parent, const char* name) {
        auto* o = engine::CreateObject(name, parent);
        Stretched(o);
        return o->AddComponent<engine::Text>();
    }
    // False when no overlay is active. A view under an inactive parent also counts as hidden, even
    // if its own flag is on.
    bool OverlayShowing(const std::string& contentType) {
        auto* view = overlays().ActiveOverlayView();
        return view != nullptr && view->ContentType == contentType && view->Owner().ActiveInHierarchy();
    }
};

}  // namespace screens_testing

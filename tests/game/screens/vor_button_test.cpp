#include "game/screens/vor_button.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/ui_input.hpp"
#include "overlays_fixture.hpp"

namespace {

class VorButtonTest : public screens_testing::OverlaysTest {};

// Pointer sequences as letters: e enter, d down, x exit, u up.
TEST_F(VorButtonTest, ClicksOnlyOnAReleaseOverItAfterAPressOnIt) {
    struct Case {
        const char* sequence;
        bool interactable;
        int clicks;
        float scaleAfter;
    };
    const Case cases[] = {
        {"edu", true, 1, 1.0f},    // a plain tap
        {"ed", true, 0, 0.9f},     // held down: shrunk
        {"edxu", true, 0, 1.0f},   // dragged off and released outside
        {"edxeu", true, 0, 1.0f},  // slid off cancels the press, coming back does not restore it
        {"eu", true, 0, 1.0f},     // entered from outside without a press
        {"edu", false, 0, 1.0f},   // not interactable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sequence) + (c.interactable ? "" : " (off)"));
        Restart();
        auto* o = engine::CreateObject("Button", uiRoot);
        Stretched(o);
        o->AddComponent<engine::Image>();
        auto* button = o->AddComponent<Hushvale::VorButton>();
        button->SetInteractable(c.interactable);
        int clicks = 0;
        button->onClick.Subscribe([&] { ++clicks; });
        engine::PointerEventData e;
        for (const char* p = c.sequence; *p; ++p) {
            switch (*p) {
                case 'e': button->OnPointerEnter(e); break;
                case 'd': button->OnPointerDown(e); break;
                case 'x': button->OnPointerExit(e); break;
                case 'u':
                    button->OnPointerUp(e);
                    button->OnPointerClick(e);  // the toolkit's own click, which must not count
                    break;
            }
            Frames(15);  // longer than the 0.2 s scale
        }
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_NEAR(o->GetTransform().LocalScale().x, c.scaleAfter, 1e-4);
        EXPECT_FALSE(button->isPressed && c.clicks > 0);
    }
}

// The same through the toolkit's pointer dispatch: a tap clicks once, a press dragged off does not.
TEST_F(VorButtonTest, ThroughThePointerDispatchATapClicksOnceAndADragOffDoesNot) {
    auto* o = engine::CreateObject("Button", uiRoot);
    auto* rect = o->AddComponent<engine::RectTransform>();
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
    rect->sizeDelta = {200, 80};
    o->AddComponent<engine::Image>();
    auto* button = o->AddComponent<Hushvale::VorButton>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    Frames(1);
    const engine::Rect r = rect->ScreenRect();
    const engine::Vector2 inside{r.x + r.width / 2, r.y + r.height / 2};
    const engine::Vector2 outside{r.x - 300, r.y - 200};
    auto& input = app->Service<engine::UiInput>();

    input.PointerMove(0, inside);
    input.PointerDown(0, inside);
    Frames(15);
    EXPECT_NEAR(o->GetTransform().LocalScale().x, 0.9f, 1e-4);
    input.PointerUp(0, inside);
    Frames(15);
    EXPECT_EQ(clicks, 1);
    EXPECT_NEAR(o->GetTransform().LocalScale().x, 1.0f, 1e-4);

    input.PointerDown(0, inside);
    input.PointerMove(0, outside);
    input.PointerUp(0, outside);
    Frames(15);
    EXPECT_EQ(clicks, 1);
    EXPECT_NEAR(o->GetTransform().LocalScale().x, 1.0f, 1e-4);
}

}  // namespace

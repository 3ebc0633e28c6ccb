#include "game/screens/vor_button.hpp"

#include <gtest/gtest.h>

#include <string>

#include "screens_fixture.hpp"

namespace {

class VorButtonTest : public screens_testing::ScreensTest {};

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

}  // namespace

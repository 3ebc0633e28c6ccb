/*
 * Drives the recording cursor with a made-up mouse position and key presses, and watches which of
 * its three pictures is active and whether the system cursor is visible. Activating the object
 * hides the system cursor and shows the first picture; deactivating it gives the system cursor
 * back. In between, the position is followed on each frame, K and L step through the pictures in a
 * ring, and Space swaps between picture and system cursor.
 */
#include "game/screens/fake_cursor.hpp"

#include <gtest/gtest.h>

#include "engine/keyboard.hpp"
#include "overlays_fixture.hpp"

namespace {

class FakeCursorTest : public screens_testing::OverlaysTest {
protected:
    // The key is held for one frame and up for one frame, so each call counts as one separate
    // press, even when the same key follows.
    void Press(engine::KeyCode key) {
        auto& keys = app->Service<engine::Keyboard>();
        keys.Press(key);
        Frames(1);
        keys.Release(key);
        Frames(1);
    }
    int Shown() const {
        int shown = -1;
        for (std::size_t i = 0; i < images.size(); ++i)
            if (images[i]->ActiveSelf()) shown = shown == -1 ? static_cast<int>(i) : -2;
        return shown;  // -1 none, -2 more than one
    }
    std::vector<engine::SceneObject*> images;
};

TEST_F(FakeCursorTest, FollowsTheMouseStepsWithKAndLAndSwapsWithSpace) {
    auto* o = engine::CreateObject("Cursor", uiRoot);
    // Kept inactive until the pictures are in the list, because activation is what shows the first
    // of them.
    o->SetActive(false);
    o->AddComponent<engine::RectTransform>();
    auto* cursor = o->AddComponent<Hushvale::FakeCursor>();
    for (const char* name : {"Arrow", "Hand", "Dot"}) {
        images.push_back(engine::CreateObject(name, o));
        cursor->_cursors.emplace_back(images.back());
    }
    auto& system = app->Service<Hushvale::SystemCursor>();
    o->SetActive(true);
    EXPECT_FALSE(system.visible);
    EXPECT_EQ(Shown(), 0);

    system.position = {321, 123};
    Frames(1);
    EXPECT_FLOAT_EQ(o->GetComponent<engine::RectTransform>()->anchoredPosition.x, 321);
    EXPECT_FLOAT_EQ(o->GetComponent<engine::RectTransform>()->anchoredPosition.y, 123);

    Press(engine::KeyCode::K);
    EXPECT_EQ(Shown(), 2) << "K wraps from the first to the last";
    Press(engine::KeyCode::L);
    EXPECT_EQ(Shown(), 0) << "L wraps past the last to the first";
    Press(engine::KeyCode::L);
    EXPECT_EQ(Shown(), 1);

    Press(engine::KeyCode::Space);
    EXPECT_TRUE(system.visible);
    EXPECT_EQ(Shown(), -1);
    Press(engine::KeyCode::Space);
    EXPECT_FALSE(system.visible);
    // The chosen picture survives the swap: the second one returns, not the first.
    EXPECT_EQ(Shown(), 1);

    o->SetActive(false);
    EXPECT_TRUE(system.visible);
}

}  // namespace

/*
 * Checks how key events become per-frame key state. Press and Release only queue a change, and the
 * next frame applies it and sets the down and up edges, which are gone again one frame later. That
 * is why each test sends events, runs Frames and only then asks GetKey, GetKeyDown or GetKeyUp.
 */
#include "engine/keyboard.hpp"

#include "support/app_fixture.hpp"

namespace {

using engine::KeyCode;

class KeyboardTest : public testing_support::AppTest {
protected:
    // Looked up on every call, so a test that restarts the app asks the current service and not an
    // old reference.
    engine::Keyboard& keys() { return app->Service<engine::Keyboard>(); }
};

TEST_F(KeyboardTest, PressesTakeEffectInTheNextFrameAndDownLastsOneFrame) {
    keys().Press(KeyCode::F1);
    EXPECT_FALSE(keys().GetKey(KeyCode::F1));  // not before the Input slot
    Frames(1);
    EXPECT_TRUE(keys().GetKey(KeyCode::F1));
    EXPECT_TRUE(keys().GetKeyDown(KeyCode::F1));
    keys().Press(KeyCode::F1);  // key repeat while held
    Frames(1);
    EXPECT_TRUE(keys().GetKey(KeyCode::F1));
    EXPECT_FALSE(keys().GetKeyDown(KeyCode::F1));
    keys().Release(KeyCode::F1);
    Frames(1);
    EXPECT_FALSE(keys().GetKey(KeyCode::F1));
    EXPECT_TRUE(keys().GetKeyUp(KeyCode::F1));
    Frames(1);
    EXPECT_FALSE(keys().GetKeyUp(KeyCode::F1));
}

TEST_F(KeyboardTest, AQuickTapBetweenFramesIsBothDownAndUp) {
    keys().Press(KeyCode::Space);
    keys().Release(KeyCode::Space);
    Frames(1);
    // Both edges survive although the key ends the frame released.
    EXPECT_TRUE(keys().GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(keys().GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(keys().GetKey(KeyCode::Space));
}

TEST_F(KeyboardTest, ReleaseAllLetsGoOfHeldKeys) {
    keys().Press(KeyCode::A);
    keys().Press(KeyCode::LeftShift);
    Frames(1);
    keys().ReleaseAll();
    Frames(1);
    EXPECT_FALSE(keys().GetKey(KeyCode::A));
    EXPECT_FALSE(keys().GetKey(KeyCode::LeftShift));
    EXPECT_TRUE(keys().GetKeyUp(KeyCode::A));
}

TEST_F(KeyboardTest, ARestartForgetsHeldKeys) {
    keys().Press(KeyCode::A);
    Frames(1);
    Restart();
    Frames(1);
    EXPECT_FALSE(keys().GetKey(KeyCode::A));
}

}  // namespace

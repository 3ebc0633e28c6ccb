/*
 * Checks how a canvas designed for 600 by 720 units is scaled and laid out on screens of other
 * sizes. The tests resize the device, let the UI system collect the layout, and compare rectangles
 * in screen pixels, whose origin is the bottom left corner.
 */
#include "engine/canvas_scaler.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using engine::CanvasScaler;
using engine::Rect;
using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;
using Mode = CanvasScaler::ScreenMatchMode;

class CanvasScalerTest : public testing_support::AppTest {
protected:
    void Started() override {
        root = engine::CreateObject("UI");
        root->AddComponent<RectTransform>()->Stretch();
        root->AddComponent<engine::Canvas>();
        scaler = root->AddComponent<CanvasScaler>();
        scaler->referenceResolution = {600, 720};
    }
    engine::UiSystem& ui() { return app->Service<engine::UiSystem>(); }
    // Collect applies the new resolution to the whole canvas, so other elements can be read
    // through ScreenRect straight afterwards.
    Rect ScreenRectAfterResize(RectTransform* rect, int width, int height) {
        device->SetResolution(width, height);
        ui().Collect();
        return rect->ScreenRect();
    }

    SceneObject* root = nullptr;
    CanvasScaler* scaler = nullptr;
};

TEST_F(CanvasScalerTest, TheScaleComesFromTheReferenceByTheMatchMode) {
    struct Case {
        const char* name;
        Mode mode;
        float match;
        Vector2 screen;
        float scale;
    };
    // The two ratios are width / 600 and height / 720. For 390 by 844 they are 0.65 and about
    // 1.17, so Expand takes the smaller and Shrink the larger. For 1200 by 360 they are 2 and 0.5,
    // whose geometric mean is 1, where a plain average would give 1.25. An empty screen falls back
    // to 1 instead of scaling to nothing.
    const Case cases[] = {
        {"expand, landscape: the height decides", Mode::Expand, 0, {1280, 720}, 1.0f},
        {"expand, a phone upright: the width decides", Mode::Expand, 0, {390, 844}, 0.65f},
        {"expand, a large desktop", Mode::Expand, 0, {2560, 1440}, 2.0f},
        {"shrink takes the larger ratio", Mode::Shrink, 0, {390, 844}, 844.0f / 720.0f},
        {"match the width", Mode::MatchWidthOrHeight, 0, {1200, 360}, 2.0f},
        {"match the height", Mode::MatchWidthOrHeight, 1, {1200, 360}, 0.5f},
        {"half way is the geometric mean", Mode::MatchWidthOrHeight, 0.5f, {1200, 360}, 1.0f},
        {"an empty screen", Mode::Expand, 0, {0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scaler->screenMatchMode = c.mode;
        scaler->matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler->ScaleFactorFor(c.screen), c.scale, 1e-4f);
    }
}

TEST_F(CanvasScalerTest, ElementsFollowAResizeAtOnceAndTheSafeAreaKeepsTheMargins) {
    scaler->safeMargins = {10, 20, 30, 40};  // left, right, top, bottom
    auto* centred = engine::CreateObject("centred", root)->AddComponent<RectTransform>();
    centred->sizeDelta = {560, 100};
    auto* safe = engine::CreateObject("safe", root);
    auto* safeRect = safe->AddComponent<RectTransform>();
    safe->AddComponent<engine::SafeArea>();
    auto* corner = engine::CreateObject("corner", safe)->AddComponent<RectTransform>();
    corner->anchorMin = corner->anchorMax = corner->pivot = {1, 1};
    corner->sizeDelta = {50, 50};

    EXPECT_EQ(ScreenRectAfterResize(centred, 1280, 720), (Rect{360, 310, 560, 100}));
    // Width is 1280 - 10 - 20 and height 720 - 30 - 40, starting at the left and bottom margins.
    // Margins are in canvas units, so at scale 0.65 the left one becomes 6.5 pixels.
    EXPECT_EQ(safeRect->ScreenRect(), (Rect{10, 40, 1250, 650}));
    EXPECT_EQ(corner->ScreenRect(), (Rect{1210, 640, 50, 50}));
    // A phone held upright: 600 units across 390 pixels.
    EXPECT_EQ(ScreenRectAfterResize(centred, 390, 844), (Rect{13, 389.5f, 364, 65}));
    EXPECT_EQ(safeRect->ScreenRect(), (Rect{6.5f, 26, 370.5f, 798.5f}));
    EXPECT_EQ(corner->ScreenRect(), (Rect{344.5f, 792, 32.5f, 32.5f}));
}

TEST_F(CanvasScalerTest, AnOrientationPlacementMovesItsElementWhenTheScreenTurns) {
    auto* o = engine::CreateObject("bar", root);
    auto* rect = o->AddComponent<RectTransform>();
    auto* placement = o->AddComponent<engine::OrientationPlacement>();
    // The values are the two anchors, the pivot, the position and the size. Lying, the top edge is
    // 720 - 30 = 690, so the bar starts at 664. Upright, the scale is 1.2 and the top edge is 1280
    // - 84 * 1.2 = 1179.2, which puts it at 1148.
    placement->lying = {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -30}, {520, 26}};
    placement->upright = {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -84}, {520, 26}};
    EXPECT_EQ(ScreenRectAfterResize(rect, 1280, 720), (Rect{380, 664, 520, 26}));
    EXPECT_FALSE(placement->Upright());
    // A tween between turns keeps its way.
    rect->anchoredPosition.x = 5;
    ui().Collect();
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 5);
    EXPECT_EQ(ScreenRectAfterResize(rect, 720, 1280), (Rect{48, 1148, 624, 31.2f}));
    EXPECT_TRUE(placement->Upright());
    // Turning back applies the stored placement again, so the 5 units moved by hand are gone.
    EXPECT_EQ(ScreenRectAfterResize(rect, 1280, 720), (Rect{380, 664, 520, 26}));
}

}  // namespace

// The window on a display: the fixed scene against its reference picture, clicks through SDL's
// event queue, and what an offscreen camera drew read back.
// Sections: the fixed scene and its reference picture; lighting and the UI on top; render resolution; clicks,
// touches and keys through SDL's queue; render targets; culling; lighting shared in a draw; text pages; cameras and
// viewports; F12; materials, particles, masks; restarts, closing and the frame loop; the console's input.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/particles.hpp"
#include "engine/render_target.hpp"
#include "fixed_scene.hpp"
#include "render/image.hpp"
#include "support/window_fixture.hpp"

namespace {

using engine::Color;
using engine::Rgb24;
using engine::Vector2;
using testing_support::WindowTest;

// Mesa's software rasteriser and FreeType may move edges by a pixel between versions; a wrong colour,
// a missing piece or a shifted element moves far more than this.
constexpr double kMaxMeanDifference = 1.5;      // mean channel difference, 0..255
constexpr double kMaxDifferentFraction = 0.01;  // pixels off by more than kPixelThreshold
// Serves as Compare's limit for a pixel that is off and, in the render resolution test, as a limit
// on the summed result of Distance.
constexpr int kPixelThreshold = 40;

// Adds up the three channel differences, so the range is 0 to 765. The bytes are widened to int
// before the subtraction, which may therefore go below zero.
int Distance(Rgb24 a, Rgb24 b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

class RenderWindowTest : public WindowTest {};

// Draws world and UI together, saves the shot and compares it with the stored reference. The
// limits apply to the picture as a whole, so small rasteriser differences pass.
TEST_F(RenderWindowTest, TheFixedSceneMatchesItsReferencePicture) {
    testing_support::BuildFixedWorld();
    testing_support::BuildFixedUi();
    Frames(20);  // the burst spreads for 0.4 s
    const engine::Texture2D shot = window->Capture();
    ASSERT_EQ(shot.Width(), kWidth);
    const std::string actualPath = "fixed_scene_actual.png";
    // Written before the reference is read, so the picture exists for a look even when the
    // reference is missing or the comparison fails.
    ASSERT_TRUE(render::WritePng(actualPath, shot));

    const std::string reference = std::string(HUSHVALE_REFERENCE_DIR) + "/fixed_scene.png";
    // Only the first character counts: a value starting with 1 rewrites the reference, while an
    // unset or empty variable leaves it alone. An updating run then compares the shot with itself,
    // so it says nothing about whether the look is right.
    if (const char* update = std::getenv("HUSHVALE_UPDATE_REFERENCE"); update != nullptr && *update == '1') {
        ASSERT_TRUE(render::WritePng(reference, shot));
    }
    std::string why;
    auto expected = render::ReadPng(reference, &why);
    ASSERT_TRUE(expected) << why << " (HUSHVALE_UPDATE_REFERENCE=1 writes it)";
    const render::ImageDifference d = render::Compare(shot, *expected, kPixelThreshold);
    std::cout << "fixed scene against its reference: " << render::Describe(d) << "\n";
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.meanAbsolute, kMaxMeanDifference) << render::Describe(d) << "; see " << actualPath;
    EXPECT_LE(d.fractionDifferent, kMaxDifferentFraction) << render::Describe(d) << "; see " << actualPath;
}

// Checks single pixels against values worked out from the scene's constants, so it needs no
// reference picture and tells which part went wrong.
TEST_F(RenderWindowTest, TheSceneIsLitAndTheUiDrawsOnTopInItsColours) {
    engine::Camera* cam = testing_support::BuildFixedWorld();
    auto ui = testing_support::BuildFixedUi();
    Frames(20);
    const engine::Texture2D shot = window->Capture();
    const auto stats = window->GetRenderer().LastFrame();
    // The three meshes are ground, box and sphere; the particles are the whole burst, still within
    // its lifetime after 20 frames.
    EXPECT_EQ(stats.meshes, 3u);
    EXPECT_EQ(stats.particles, 48u);

    // The filled image: its left half in the fill colour, its right half shows the track.
    const engine::Rect fill = ui.fill->GetRectTransform()->ScreenRect();
    // A quarter and three quarters of the width are the middles of the two halves: 50 and 150 of
    // 200 units, well away from the fill's edge at 100.
    const Rgb24 left = shot.GetPixel(static_cast<int>(fill.x + fill.width * 0.25f), static_cast<int>(fill.center().y));
    const Rgb24 right = shot.GetPixel(static_cast<int>(fill.x + fill.width * 0.75f), static_cast<int>(fill.center().y));
    // The expected bytes are the UI colours times 255: 0.98, 0.62, 0.2 give 250, 158, 51, and the
    // track's 0.3, 0.3, 0.36 give 77, 77, 92. The scene's light must not change them.
    EXPECT_LE(Distance(left, {250, 158, 51}), 6) << int(left.r) << "," << int(left.g) << "," << int(left.b);
    EXPECT_LE(Distance(right, {77, 77, 92}), 6) << int(right.r) << "," << int(right.g) << "," << int(right.b);

    // The emissive sphere is brighter in blue than its albedo under any light could make it.
    // Where the camera's own conversion puts the sphere's centre, the renderer drew the sphere.
    const engine::Vector3 at = cam->WorldToScreenPoint(testing_support::kSpherePosition);
    // Screen points and picture rows both count from the bottom, so the projected point is used
    // without a flip.
    const Rgb24 sphere = shot.GetPixel(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_GT(sphere.b, 200) << int(sphere.r) << "," << int(sphere.g) << "," << int(sphere.b);

    // The text drew something light inside its rectangle.
    const engine::Rect text = ui.text->GetRectTransform()->ScreenRect();
    // Red and blue must both be high, which leaves out the dark panel and the gold part of the
    // text, whose blue is only 0x4a = 74.
    int bright = 0;
    for (int y = static_cast<int>(text.y); y < static_cast<int>(text.yMax()); ++y)
        for (int x = static_cast<int>(text.x); x < static_cast<int>(text.xMax()); ++x)
            if (shot.GetPixel(x, y).r > 200 && shot.GetPixel(x, y).b > 200) ++bright;
    EXPECT_GT(bright, 50);
}

// Pixels in the area whose step to their right-hand neighbour is sharp: a scene drawn at half the size
// and scaled up has its edges spread over two pixels, so it has far fewer of them.
int SharpSteps(const engine::Texture2D& shot, int xEnd, int threshold) {
    // A jump of 200 between two neighbours counts once at a threshold of 120; spread over two
    // pixels it becomes two steps of 100 and counts not at all. Pairs reach up to column xEnd - 1,
    // so xEnd must not exceed the picture's width.
    int steps = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x + 1 < xEnd; ++x)
            if (Distance(shot.GetPixel(x, y), shot.GetPixel(x + 1, y)) > threshold) ++steps;
    return steps;
}

// Draws the same world and UI at full and at half render resolution, then compares the two shots:
// the scene must lose sharp edges while the UI keeps every pixel within the threshold.
TEST_F(RenderWindowTest, TheSceneIsDrawnAtTheRenderResolutionAndTheUiAtTheWindowsSize) {
    struct Level {
        int level;
        int width, height;  // (level + 8) / 18 of the window, as the management controller sets it
    };
    engine::Texture2D shots[2];
    std::vector<engine::Rect> uiRects;
    // Level 10 gives (10 + 8) / 18 = 1, written as 0, 0, which stands for the window's own size.
    // Level 1 gives 9 / 18, half of each side.
    const Level levels[2] = {{10, 0, 0}, {1, kWidth / 2, kHeight / 2}};
    for (int i = 0; i < 2; ++i) {
        // The same world each time, so the two pictures differ by the resolution alone.
        scene().UnloadNonPersistent();
        // Lets the unloaded objects go before the new world is built. Any left over would show in
        // the mesh count of 3 below.
        Frames(1);
        testing_support::BuildFixedWorld();
        auto ui = testing_support::BuildFixedUi();
        app->Device().SetRenderResolution(levels[i].width, levels[i].height);
        Frames(20);
        // The rectangles are copied while this round's UI exists, because its pointers are of no
        // use after the next unload. The layout is the same in both rounds, so keeping the last
        // set is enough.
        uiRects = {ui.text->GetRectTransform()->ScreenRect(), ui.fill->GetRectTransform()->ScreenRect(),
                   ui.button->GetComponent<engine::RectTransform>()->ScreenRect()};
        shots[i] = window->Capture();
        ASSERT_EQ(shots[i].Width(), kWidth);  // the window keeps its size
        const auto& stats = window->GetRenderer().LastFrame();
        EXPECT_EQ(stats.sceneWidth, levels[i].width > 0 ? levels[i].width : kWidth);
        EXPECT_EQ(stats.sceneHeight, levels[i].height > 0 ? levels[i].height : kHeight);
        EXPECT_EQ(stats.meshes, 3u);
        EXPECT_EQ(app->Device().ScreenWidth(), kWidth);
        ASSERT_TRUE(render::WritePng(fmt::format("quality_level_{}_actual.png", levels[i].level), shots[i]));
    }
    // The scene left of the panel: at level 1 its edges are soft.
    const int full = SharpSteps(shots[0], 380, 120);
    const int half = SharpSteps(shots[1], 380, 120);
    std::cout << "sharp steps in the scene: level 10 " << full << ", level 1 " << half << "\n";
    EXPECT_GT(full, 200);
    // The softer picture must have fewer than half the sharp steps: with 300 at full size, at most
    // 149.
    EXPECT_LT(half * 2, full);
    // The UI is the same at both levels.
    for (const engine::Rect& r : uiRects) {
        // The panel under the text has an alpha of 0.85, so 15% of the scene shows through. A
        // scene difference of 100 shrinks to about 15 there and stays under the threshold.
        int differing = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); ++x)
                if (Distance(shots[0].GetPixel(x, y), shots[1].GetPixel(x, y)) > kPixelThreshold) ++differing;
        EXPECT_EQ(differing, 0);
    }
    // Back at full size the scene is drawn straight into the window again.
    app->Device().SetRenderResolution(0, 0);
    // The statistics describe the last frame drawn, so the new size shows only after another
    // frame.
    Frames(1);
    EXPECT_EQ(window->GetRenderer().LastFrame().sceneWidth, kWidth);
}

// The Post calls put events into the queue, ProcessEvents takes them out, and the next frame lets
// the UI act on them. Press and release go through in separate rounds here so that the pressed
// state can be seen in between.
TEST_F(RenderWindowTest, AClickPushedThroughSdlsQueueClicksTheButtonUnderIt) {
    auto ui = testing_support::BuildFixedUi();
    int clicks = 0;
    ui.button->onClick.Subscribe([&] { ++clicks; });
    Frames(1);
    const Vector2 centre = ui.button->Owner().GetComponent<engine::RectTransform>()->ScreenRect().center();

    window->PostMouseMove(centre);
    window->PostMouseButton(centre, true);
    window->ProcessEvents();
    Frames(1);
    EXPECT_EQ(ui.button->Owner().GetComponent<engine::Image>()->Tint(), ui.button->colors.pressed);
    // Drawn in its pressed tint: the button's green times 0.78, beside its caption.
    const Rgb24 pressed = window->Capture().GetPixel(static_cast<int>(centre.x) - 70, static_cast<int>(centre.y));
    EXPECT_LE(Distance(pressed, {50, 139, 90}), 6) << int(pressed.r) << "," << int(pressed.g) << "," << int(pressed.b);
    window->PostMouseButton(centre, false);
    window->ProcessEvents();
    Frames(1);
    // The click counts once the button is released over the element it was pressed on.
    EXPECT_EQ(clicks, 1);

    // Off the button: no click.
    const Vector2 outside{10, 10};
    window->PostMouseButton(outside, true);
    window->PostMouseButton(outside, false);
    window->ProcessEvents();
    Frames(1);
    EXPECT_EQ(clicks, 1);
}

// One camera draws into a 64 by 48 target instead of the window, and the copy of that target is
// checked pixel by pixel.
TEST_F(RenderWindowTest, ToTextureReturnsWhatTheCameraDrewIntoItsTarget) {
    auto target = std::make_shared<engine::RenderTexture>(64, 48);
    auto* camObject = engine::CreateObject("Photo Camera");
    camObject->GetTransform().SetPosition({0, 0, -3});
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
    cam->SetBackgroundColor({0, 0, 1, 1});
    cam->SetTargetTexture(target);
    // The black base colour leaves nothing for the light to brighten, so the emission set below is
    // the box's whole colour.
    auto* box = testing_support::Prop("Red", engine::Mesh::Box(), {0, 0, 0}, {0, 0, 0, 1});
    box->SharedMaterial()->SetColor("_EmissionColor", {1, 0, 0, 1});  // unlit red whatever the light does
    box->SharedMaterial()->EnableKeyword("_EMISSION");
    // The target holds the camera's picture only after a frame, so the copy is taken after this.
    Frames(1);

    const engine::Texture2D* photo = app->Service<engine::TextureRegistry>().Get(engine::CopyToTexture(target));
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->Width(), 64);
    ASSERT_EQ(photo->Height(), 48);
    // The camera looks straight at the box, so the middle of the target is red and the pixel near
    // its corner is background.
    EXPECT_EQ(photo->GetPixel(32, 24), (Rgb24{255, 0, 0}));
    EXPECT_EQ(photo->GetPixel(1, 1), (Rgb24{0, 0, 255}));
    // The box is where the camera's conversion says, in the target's pixels.
    const engine::Vector3 corner = cam->WorldToScreenPoint({0.5f, 0.5f, -0.5f});
    EXPECT_EQ(photo->GetPixel(static_cast<int>(corner.x) - 2, static_cast<int>(corner.y) - 2), (Rgb24{255, 0, 0}));
    EXPECT_EQ(photo->GetPixel(static_cast<int>(corner.x) + 2, static_cast<int>(corner.y) + 2), (Rgb24{0, 0, 255}));
    // No camera draws the screen: it shows the sky, not the photo's red.
    EXPECT_NE(window->Capture().GetPixel(kWidth / 2, kHeight / 2), (Rgb24{255, 0, 0}));
}

// Two fingers go down in one batch of events and one is lifted, which must click the button
// without disturbing the other finger.
TEST_F(RenderWindowTest, TwoFingersAreTwoPointersAndATapClicks) {
    auto ui = testing_support::BuildFixedUi();
    int clicks = 0;
    ui.button->onClick.Subscribe([&] { ++clicks; });
    Frames(1);
    const Vector2 centre = ui.button->Owner().GetComponent<engine::RectTransform>()->ScreenRect().center();
    using Phase = render::Window::TouchPhase;
    window->PostTouch(0, {20, 20}, Phase::Down);  // a finger resting elsewhere
    window->PostTouch(1, centre, Phase::Down);
    window->ProcessEvents();
    Frames(1);
    auto& input = app->Service<engine::UiInput>();
    // Fingers are numbered one higher as pointers: finger 0 is pointer 1 and finger 1 is pointer
    // 2, because pointer 0 belongs to the mouse.
    EXPECT_TRUE(input.IsPressed(1));
    EXPECT_TRUE(input.IsPressed(2));
    EXPECT_FALSE(input.IsPressed(0));  // no mouse made up from the touches
    window->PostTouch(1, centre, Phase::Up);
    window->ProcessEvents();
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // Lifting the second finger leaves the first one pressed.
    EXPECT_TRUE(input.IsPressed(1));
}

TEST_F(RenderWindowTest, WithOneTrackedTouchASecondFingerIsDroppedUntilTheFirstLifts) {
    auto ui = testing_support::BuildFixedUi();
    int clicks = 0;
    ui.button->onClick.Subscribe([&] { ++clicks; });
    auto& input = app->Service<engine::UiInput>();
    input.multiTouch = false;
    Frames(1);
    const Vector2 centre = ui.button->Owner().GetComponent<engine::RectTransform>()->ScreenRect().center();
    using Phase = render::Window::TouchPhase;
    auto tapButton = [&] {
        window->PostTouch(1, centre, Phase::Down);
        window->PostTouch(1, centre + Vector2{3, 0}, Phase::Move);
        window->PostTouch(1, centre, Phase::Up);
        window->ProcessEvents();
        Frames(1);
    };
    window->PostTouch(0, {20, 20}, Phase::Down);
    window->ProcessEvents();
    Frames(1);
    tapButton();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(input.IsPressed(2));
    EXPECT_EQ(input.Hovered(2), nullptr);
    window->PostTouch(0, {20, 20}, Phase::Up);
    window->ProcessEvents();
    Frames(1);
    tapButton();
    EXPECT_EQ(clicks, 1);
}

// Feeds the renderer one hand-made mesh at a time in place of the engine's scene, so its count of
// drawn meshes is 1 or 0 and shows directly whether the mesh was left out.
TEST_F(RenderWindowTest, MeshesOutsideTheViewAreNotDrawnButThoseReachingIntoItAre) {
    struct Case {
        const char* name;
        engine::Vector3 position;
        float scale;
        bool drawn;
    };
    // The large box tells a test of bounds from a test of centres: its centre at x = 9, z = 5 is
    // out of view, but with a scale of 10 it spans x from 4 to 14 and z from 0 to 10, and so
    // reaches into the picture.
    const Case cases[] = {
        {"ahead", {0, 0, 5}, 1, true},
        {"behind", {0, 0, -5}, 1, false},
        {"far to the right", {40, 0, 5}, 1, false},
        {"centre outside, reaching in", {9, 0, 5}, 10, true},
        {"beyond the far plane", {0, 0, 600}, 1, false},
    };
    static const auto box = render::GeometryOf(*engine::Mesh::Box());
    for (const Case& c : cases) {
        // The source is called while a frame is drawn and refers to this round's case, so it is
        // good only for frames run before the round ends.
        window->GetRenderer().SetSceneSource([&](engine::Application&, render::SceneView& v) {
            v.cameras.push_back(render::CameraDraw{});  // at the origin, looking along +z
            render::MeshDraw m;
            m.geometry = box;
            m.model = render::Trs(c.position, engine::Quaternion::identity(), {c.scale, c.scale, c.scale});
            v.meshes.push_back(m);
        });
        Frames(1);
        EXPECT_EQ(window->GetRenderer().LastFrame().meshes, c.drawn ? 1u : 0u) << c.name;
    }
}

// A copy is lit the same whatever shares its draw: a copy scaled unevenly (which turns the run's normals by
// the full normal matrix), a glowing one, or nothing.
TEST_F(RenderWindowTest, AMeshIsLitTheSameWhateverItsNeighboursAre) {
    struct Case {
        const char* name;
        bool seeThrough;
        engine::Vector3 neighbourScale;
        engine::Color neighbourGlow;
        bool neighbour;
    };
    const Case cases[] = {
        {"alone", false, {1, 1, 1}, engine::Color::black(), false},
        {"beside a copy scaled unevenly", false, {1.5f, 0.6f, 1}, engine::Color::black(), true},
        {"beside a glowing copy", false, {1, 1, 1}, {0.3f, 0.2f, 0.1f, 1}, true},
        {"see-through, alone", true, {1, 1, 1}, engine::Color::black(), false},
        {"see-through, beside a glowing copy scaled unevenly", true, {1.5f, 0.6f, 1}, {0.3f, 0.2f, 0.1f, 1}, true},
    };
    static const auto sphere = render::GeometryOf(*engine::Mesh::Sphere(1.0f, 24, 12));
    // The copy's half of the picture: left of where the neighbour reaches.
    auto left = [](const engine::Texture2D& shot) {
        engine::Texture2D part(kWidth * 6 / 10, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < part.Width(); ++x) part.SetPixel(x, y, shot.GetPixel(x, y));
        return part;
    };
    engine::Texture2D alone[2];
    for (const Case& c : cases) {
        window->GetRenderer().SetSceneSource([&](engine::Application&, render::SceneView& v) {
            v.cameras.push_back(render::CameraDraw{});  // at the origin, looking along +z
            const float alpha = c.seeThrough ? 0.6f : 1.0f;
            render::MeshDraw m;
            m.geometry = sphere;
            m.model = render::Trs({0, 0, 5}, engine::Quaternion::Euler(20, 35, 10), {1, 1, 1});
            m.albedo = {0.8f, 0.4f, 0.3f, alpha};
            v.meshes.push_back(m);
            if (!c.neighbour) return;
            m.model = render::Trs({3.5f, 0, 5}, engine::Quaternion::Euler(0, 50, 0), c.neighbourScale);
            m.emission = c.neighbourGlow;
            v.meshes.push_back(m);
        });
        Frames(1);
        const engine::Texture2D part = left(window->Capture());
        engine::Texture2D& reference = alone[c.seeThrough ? 1 : 0];
        if (!c.neighbour) {
            reference = part;
            continue;
        }
        const render::ImageDifference d = render::Compare(part, reference, 1);
        EXPECT_LE(d.maxAbsolute, 1) << c.name << ": " << render::Describe(d);
    }
}

// Texts share texture pages: one placed after pages of others draws as it does alone on a fresh page.
TEST_F(RenderWindowTest, ATextDrawsTheSameOnAnyPageOfTheTextCache) {
    auto* canvas = engine::CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>()->Stretch();
    auto* label = engine::CreateObject("Label", canvas);
    label->AddComponent<engine::RectTransform>()->Stretch();
    auto* text = label->AddComponent<engine::Text>();
    text->fontSize = 80;
    text->alignment = engine::TextAnchor::MiddleCenter;
    // Each about a third of a page wide and a tenth high: a few pages' worth.
    for (int i = 0; i < 60; ++i) {
        text->text = fmt::format("Filler {:03}", i);
        Frames(1);
    }
    text->text = "Hushvale 42";
    Frames(1);
    const engine::Texture2D crowded = window->Capture();
    // Long undrawn texts go and their pages with them; the same text then lands on an emptied page.
    text->text = "";
    Frames(400);
    text->text = "Hushvale 42";
    Frames(1);
    const engine::Texture2D fresh = window->Capture();
    const render::ImageDifference d = render::Compare(crowded, fresh, 0);
    EXPECT_EQ(d.maxAbsolute, 0) << render::Describe(d);
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) lit += Distance(fresh.GetPixel(x, y), {255, 255, 255}) < 60 ? 1 : 0;
    EXPECT_GT(lit, 500);  // the text is there, white
}

// Viewports are fractions of the window counted from its bottom left, and each camera clears its
// own part to a plain colour, so the pixels tell which camera drew last where.
TEST_F(RenderWindowTest, EveryCameraDrawsInItsViewportInDepthOrder) {
    struct Spec {
        engine::Rect viewport;
        float depth;
        engine::Color background;
    };
    // Left half red, right half green, and a blue corner over the green drawn last by its depth.
    for (const Spec& spec : {Spec{{0, 0, 0.5f, 1}, 0, {1, 0, 0, 1}}, Spec{{0.75f, 0.5f, 0.25f, 0.5f}, 2, {0, 0, 1, 1}},
                             Spec{{0.5f, 0, 0.5f, 1}, 1, {0, 1, 0, 1}}}) {
        // The cameras are created with depths 0, 2, 1. Drawn in order of creation, green would
        // cover the blue corner; blue stays on top only if they are sorted by depth.
        auto* cam = engine::CreateObject("Camera")->AddComponent<engine::Camera>();
        cam->SetViewportRect(spec.viewport);
        cam->SetDepth(spec.depth);
        cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
        cam->SetBackgroundColor(spec.background);
    }
    Frames(1);
    const engine::Texture2D shot = window->Capture();
    EXPECT_EQ(shot.GetPixel(10, 10), (Rgb24{255, 0, 0}));
    // The columns on either side of the middle, and the top row, check that the viewports meet
    // without a gap or an overlap there.
    EXPECT_EQ(shot.GetPixel(kWidth / 2 - 1, kHeight - 1), (Rgb24{255, 0, 0}));
    EXPECT_EQ(shot.GetPixel(kWidth / 2 + 1, 10), (Rgb24{0, 255, 0}));
    EXPECT_EQ(shot.GetPixel(kWidth - 10, kHeight - 10), (Rgb24{0, 0, 255}));
    EXPECT_EQ(window->GetRenderer().LastFrame().cameras, 3u);
}

TEST_F(RenderWindowTest, F12WritesAScreenshotIntoItsFolder) {
    namespace fs = std::filesystem;
    const fs::path folder = screenshotFolder;
    auto pictures = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("hushvale-", 0) == 0) ++n;
        return n;
    };
    const int before = pictures();
    window->PostKey(engine::KeyCode::F12, true);
    window->ProcessEvents();
    Frames(1);
    window->Present();
    EXPECT_EQ(pictures(), before + 1);
    EXPECT_FALSE(app->Service<engine::Keyboard>().GetKeyDown(engine::KeyCode::F12));  // the window's own key
}

// The screen size, used for layout and pointers, must stay apart from the render size, used for
// the scene. The test draws and clicks an element in the far corner, where a mix-up of the two
// shows most.
TEST_F(RenderWindowTest, ALoweredRenderResolutionLeavesTheUiAndItsPointersAtTheWindowsSize) {
    app->Device().SetRenderResolution(kWidth / 2, kHeight / 2);  // what the quality setting does
    auto* canvas = engine::CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>()->Stretch();
    auto* corner = testing_support::Element(canvas, "Corner", {1, 1}, {-20, -20}, {40, 40});
    corner->Owner().AddComponent<engine::Image>()->color = {1, 0, 1, 1};
    int clicks = 0;
    corner->Owner().AddComponent<engine::Button>()->onClick.Subscribe([&] { ++clicks; });
    Frames(1);
    EXPECT_EQ(window->GetRenderer().LastFrame().sceneWidth, kWidth / 2);
    const engine::Texture2D shot = window->Capture();
    ASSERT_EQ(shot.Width(), kWidth);
    // The 40-unit corner stays 40 pixels: only the scene is scaled up.
    EXPECT_EQ(shot.GetPixel(kWidth - 30, kHeight - 30), (Rgb24{255, 0, 255}));
    // The element covers the last 40 pixels each way, so 50 in from the corner is outside it. Were
    // the UI drawn at half size and scaled up, it would cover 80 and this pixel would be magenta.
    EXPECT_NE(shot.GetPixel(kWidth - 50, kHeight - 50), (Rgb24{255, 0, 255}));
    // A click on the window's corner lands on the element drawn there.
    const Vector2 centre = corner->ScreenRect().center();
    int wx = 0, wy = 0;
    // UI points have y going up and window points have y going down, so a centre 20 below the top
    // comes out as y = 20.
    window->ToWindow(centre, wx, wy);
    EXPECT_NEAR(wx, kWidth - 20, 1);  // window pixels, y down
    EXPECT_NEAR(wy, 20, 1);
    window->PostMouseButton(centre, true);
    window->PostMouseButton(centre, false);
    window->ProcessEvents();
    Frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(app->Device().ScreenWidth(), kWidth);
    EXPECT_EQ(app->Device().RenderWidth(), kWidth / 2);
}

// A texture of four different texels on a tinted box shows both that colours are multiplied and
// that the mesh's UVs spread the whole texture over the face.
TEST_F(RenderWindowTest, AMaterialsTextureIsMultipliedWithItsColourAtTheMeshsUvs) {
    app->Service<engine::RenderWorld>().Settings().ambientLight = engine::Color::white();  // no shading
    auto* cam = engine::CreateObject("Camera")->AddComponent<engine::Camera>();
    cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
    engine::Texture2D four(2, 2);
    four.SetPixel(0, 0, {255, 0, 0});
    four.SetPixel(1, 0, {0, 255, 0});
    four.SetPixel(0, 1, {0, 0, 255});
    four.SetPixel(1, 1, {255, 255, 255});
    auto* box = testing_support::Prop("Crate", engine::Mesh::Box(), {0, 0, 3}, {1, 1, 0.5f, 1});
    // The registry takes over the pixels, and the material keeps only what Add returns, so four
    // must not be used after this.
    box->SharedMaterial()->SetTexture("_MainTex", app->Service<engine::TextureRegistry>().Add(std::move(four)));
    Frames(1);
    const engine::Texture2D shot = window->Capture();
    // Around the face's centre: the four texels, each times the yellowish colour.
    const std::vector<Rgb24> allowed{{255, 0, 0}, {0, 255, 0}, {0, 0, 128}, {255, 255, 128}};
    std::vector<Rgb24> seen;
    for (float dx : {-0.25f, 0.25f})
        for (float dy : {-0.25f, 0.25f}) {
            // The box is centred at z = 3, so its near face is at 2.5 and spans -0.5 to 0.5.
            // Offsets of 0.25 hit the middle of each quarter, away from the borders where texels
            // could blend.
            const engine::Vector3 p = cam->WorldToScreenPoint({dx, dy, 2.5f});
            const Rgb24 c = shot.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), c), allowed.end())
                << int(c.r) << "," << int(c.g) << "," << int(c.b);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
    // Four different colours mean each texel was seen once. Which quarter shows which texel is
    // left open.
    EXPECT_EQ(seen.size(), 4u);
}

// Draws a single motionless particle, so its place, shape and colour can be worked out exactly.
TEST_F(RenderWindowTest, AParticleIsASquareInItsColourTimesItsEffectsMaterial) {
    auto* camObject = engine::CreateObject("Camera");
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
    cam->SetBackgroundColor({0, 0, 0, 1});
    auto* o = engine::CreateObject("Puff");
    o->GetTransform().SetPosition({0, 0, 4});
    auto* puff = o->AddComponent<engine::ParticleSystem>();
    // Without the automatic start, the Emit call below is what makes the one particle. Zero speed
    // and a point shape keep it at the object's position.
    puff->main.playOnAwake = false;
    puff->main.startSpeed = 0.0f;
    puff->main.startSize = 1.0f;
    puff->main.startColor = {1, 1, 0.5f, 1};
    puff->shape.shape = engine::ParticleShape::Point;
    // The start colour {1, 1, 0.5} times the material's {0, 1, 1} is {0, 1, 0.5}, which the pixels
    // show as 0, 255, 128.
    puff->material = std::make_shared<engine::Material>("Puff", engine::Color{0, 1, 1, 1});
    puff->Emit(1);
    Frames(1);
    const engine::Texture2D shot = window->Capture();
    const engine::Vector3 at = cam->WorldToScreenPoint({0, 0, 4});
    // The particle is 1 wide, so its sides are 0.5 from the centre. This point is about 0.64 away
    // along the diagonal: inside a square, but outside a disc of radius 0.5.
    const engine::Vector3 edge = cam->WorldToScreenPoint({0.45f, 0.45f, 4});  // near its corner: a square
    EXPECT_EQ(shot.GetPixel(static_cast<int>(at.x), static_cast<int>(at.y)), (Rgb24{0, 255, 128}));
    EXPECT_EQ(shot.GetPixel(static_cast<int>(edge.x), static_cast<int>(edge.y)), (Rgb24{0, 255, 128}));
}

// Two separate checks share one canvas: a masked element on the left and a textured picture on the
// right.
TEST_F(RenderWindowTest, MasksClipTheirChildrenAndRawImagesShowTexturesTheRightWayUp) {
    auto* canvas = engine::CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>()->Stretch();
    auto* mask = testing_support::Element(canvas, "Mask", {0.25f, 0.5f}, {0, 0}, {100, 100});
    mask->Owner().AddComponent<engine::RectMask2D>();
    // The child is 300 wide in a mask of 100, so it sticks out 100 on either side. The probes 20
    // beyond the mask would be red if it did not clip.
    auto* wide = testing_support::Element(&mask->Owner(), "Wide", {0.5f, 0.5f}, {0, 0}, {300, 40});
    wide->Owner().AddComponent<engine::Image>()->color = {1, 0, 0, 1};

    // Four pixels: bottom row red, green; top row blue, white.
    engine::Texture2D four(2, 2);
    four.SetPixel(0, 0, {255, 0, 0});
    four.SetPixel(1, 0, {0, 255, 0});
    four.SetPixel(0, 1, {0, 0, 255});
    four.SetPixel(1, 1, {255, 255, 255});
    auto* picture = testing_support::Element(canvas, "Picture", {0.75f, 0.5f}, {0, 0}, {100, 100});
    auto* raw = picture->Owner().AddComponent<engine::RawImage>();
    raw->texture = app->Service<engine::TextureRegistry>().Add(std::move(four));
    Frames(1);
    const engine::Texture2D shot = window->Capture();

    const engine::Rect m = mask->ScreenRect();
    EXPECT_EQ(shot.GetPixel(static_cast<int>(m.center().x), static_cast<int>(m.center().y)), (Rgb24{255, 0, 0}));
    EXPECT_NE(shot.GetPixel(static_cast<int>(m.xMax()) + 20, static_cast<int>(m.center().y)), (Rgb24{255, 0, 0}));
    EXPECT_NE(shot.GetPixel(static_cast<int>(m.xMin()) - 20, static_cast<int>(m.center().y)), (Rgb24{255, 0, 0}));

    const engine::Rect r = picture->ScreenRect();
    // Takes fractions of the picture's rectangle from its bottom left. The probes at 0.1 and 0.9
    // lie near the corners, away from the middle where the four texels meet.
    auto at = [&](float u, float v) {
        return shot.GetPixel(static_cast<int>(r.x + u * r.width), static_cast<int>(r.y + v * r.height));
    };
    EXPECT_EQ(at(0.1f, 0.1f), (Rgb24{255, 0, 0}));
    EXPECT_EQ(at(0.9f, 0.1f), (Rgb24{0, 255, 0}));
    EXPECT_EQ(at(0.1f, 0.9f), (Rgb24{0, 0, 255}));
    EXPECT_EQ(at(0.9f, 0.9f), (Rgb24{255, 255, 255}));
}

// Replaces the application and its window within one test and checks that text is measured and
// drawn again afterwards.
TEST_F(RenderWindowTest, ARestartedApplicationOpensItsOwnWindowAndFonts) {
    // Fonts of another library open at the same time, as a measuring test would have.
    auto spare = render::FontLibrary::Open();
    ASSERT_TRUE(spare);
    // Closed while the first window and its fonts are still open, so closing one library is tried
    // with another one in use.
    spare.reset();
    // The window was opened on the application that Restart replaces, so it has to go first.
    window.reset();
    Restart();
    std::string why;
    render::WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.hidden = true;
    window = render::Window::Open(*app, options, &why);
    ASSERT_NE(window, nullptr) << why;
    auto ui = testing_support::BuildFixedUi();
    Frames(1);
    // Texts measure with the new fonts, not the headless estimate of half the size per character.
    EXPECT_NE(ui.text->PreferredWidth(), 0.5f * 18 * 15);  // "Followers 1,204"
    const engine::Rect text = ui.text->GetRectTransform()->ScreenRect();
    const engine::Texture2D shot = window->Capture();
    int bright = 0;
    for (int y = static_cast<int>(text.y); y < static_cast<int>(text.yMax()); ++y)
        for (int x = static_cast<int>(text.x); x < static_cast<int>(text.xMax()); ++x)
            if (shot.GetPixel(x, y).r > 200 && shot.GetPixel(x, y).b > 200) ++bright;
    EXPECT_GT(bright, 50);
}

// A close request has to end the loop early and tell the components on the way out, with the pause
// before the quit.
TEST_F(RenderWindowTest, ClosingTheWindowPausesThenQuitsTheGame) {
    // Writes into a list owned by the test, so the entries can be read whatever becomes of the
    // component when the game quits.
    struct Journal : engine::Component {
        std::vector<std::string>* lines = nullptr;
        void OnApplicationPause(bool paused) override { lines->push_back(paused ? "pause" : "resume"); }
        void OnApplicationQuit() override { lines->push_back("quit"); }
    };
    std::vector<std::string> lines;
    engine::CreateObject("Journal")->AddComponent<Journal>()->lines = &lines;
    Frames(1);
    window->PostClose();
    render::RunOptions run;
    // A limit so that the test still ends if the close is not noticed. A clock below 5 s then
    // shows that the close ended the loop.
    run.seconds = 5.0;
    // True means the loop ended on a request to quit; running out of its time gives false, as the
    // next test expects.
    EXPECT_TRUE(render::RunFrameLoop(*app, *window, run));
    EXPECT_LT(app->Clock().realtimeSinceStartup, 5.0);
    // Comparing the whole list also rules out a repeated call or a resume in between.
    EXPECT_EQ(lines, (std::vector<std::string>{"pause", "quit"}));
}

TEST_F(RenderWindowTest, TheFrameLoopStopsAfterItsGameTimeAndWritesTheScreenshot) {
    // The process id in the name keeps runs going on at the same time from overwriting each
    // other's picture.
    const auto path = std::filesystem::temp_directory_path() / ("hv-shot-" + std::to_string(::getpid()) + ".png");
    render::RunOptions run;
    run.seconds = 0.2;
    run.screenshot = path.string();
    EXPECT_FALSE(render::RunFrameLoop(*app, *window, run));
    EXPECT_GE(app->Clock().realtimeSinceStartup, 0.2);
    auto written = render::ReadPng(path.string());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Width(), kWidth);
    std::filesystem::remove(path);
}

// An ordinary key goes through to the game's keyboard, while F1 is used by the window to show its
// console.
TEST_F(RenderWindowTest, KeysPushedThroughSdlReachTheKeyboardAndF1TogglesTheConsole) {
    window->PostKey(engine::KeyCode::D, true);
    window->ProcessEvents();
    Frames(1);
    EXPECT_TRUE(app->Service<engine::Keyboard>().GetKeyDown(engine::KeyCode::D));
    EXPECT_FALSE(window->Console().Visible());
    window->PostKey(engine::KeyCode::F1, true);
    // Press and release arrive in one batch and the console stays visible, so the toggle happens
    // once and not again on release.
    window->PostKey(engine::KeyCode::F1, false);
    window->ProcessEvents();
    Frames(1);
    EXPECT_TRUE(window->Console().Visible());
    engine::Log::Info("a line for the console");
    // The console's list takes the line as it is logged, with its level in front, without waiting
    // for a frame.
    EXPECT_EQ(window->Console().Tail()->Lines().back(), "info: a line for the console");
}

}  // namespace

namespace {

// Clicks the same spot with the console hidden and then shown, then a spot beside it. Only the
// click over the open console may be kept from the game.
TEST_F(RenderWindowTest, TheGameGetsNoMouseInputWhileTheConsoleWantsIt) {
    auto* canvas = engine::CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>()->Stretch();
    auto* o = engine::CreateObject("Everywhere", canvas);
    // The button covers the whole screen, so a click that reaches the game is counted wherever it
    // lands.
    o->AddComponent<engine::RectTransform>()->Stretch();
    o->AddComponent<engine::Image>()->color = {0.2f, 0.3f, 0.4f, 1};
    int clicks = 0;
    o->AddComponent<engine::Button>()->onClick.Subscribe([&] { ++clicks; });
    engine::Log::Info("console test line");

    const Vector2 overConsole{100, static_cast<float>(kHeight) - 100};  // the console opens at the top left
    auto click = [&] {
        // The move gets a frame of its own, so the console can learn that the pointer is over it
        // before the button goes down.
        window->PostMouseMove(overConsole);
        window->ProcessEvents();
        Frames(1);
        window->PostMouseButton(overConsole, true);
        window->PostMouseButton(overConsole, false);
        window->ProcessEvents();
        Frames(1);
    };
    click();
    // Shows that the spot can be clicked while the console is hidden, so an unchanged count later
    // is the console's doing.
    EXPECT_EQ(clicks, 1);

    window->PostKey(engine::KeyCode::F1, true);
    window->ProcessEvents();
    Frames(1);
    ASSERT_TRUE(window->Console().Visible());
    click();
    EXPECT_TRUE(window->ConsoleWantsMouse());
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(render::WritePng("console_actual.png", window->Capture()));

    // Off the console the game has the mouse again (the console lets go of a click a frame later).
    const Vector2 beside{static_cast<float>(kWidth) - 40, 40};
    window->PostMouseMove(beside);
    window->ProcessEvents();
    Frames(2);
    EXPECT_FALSE(window->ConsoleWantsMouse());
    window->PostMouseButton(beside, true);
    window->PostMouseButton(beside, false);
    window->ProcessEvents();
    Frames(1);
    // One more than before: the click over the console was dropped, not held back and delivered
    // later.
    EXPECT_EQ(clicks, 2);
}

}  // namespace

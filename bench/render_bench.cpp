// One drawn frame of a 2,000-mesh scene with UI at 1280×720, and the same with the scene drawn smaller, on whatever
// OpenGL the display offers (Mesa's software rasteriser under Xvfb here): run it as
//   xvfb-run -a -s "-screen 0 1280x720x24" build/default/bench/render_bench
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/device.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/ui.hpp"
#include "render/window.hpp"

namespace {

// The meshes are engine components, gathered by the renderer every frame as in the game.
void BuildWorld(int count) {
    auto* camObject = engine::CreateObject("Main Camera");
    camObject->GetTransform().SetPosition({0, 14, -30});
    camObject->GetTransform().SetEulerAngles({28, 0, 0});
    camObject->AddComponent<engine::Camera>();
    engine::CreateObject("Sun")->AddComponent<engine::Light>()->GetTransform().SetEulerAngles({50, -30, 0});
    const auto box = engine::Mesh::Box({0.8f, 0.8f, 0.8f});
    const auto sphere = engine::Mesh::Sphere(0.45f);
    std::vector<std::shared_ptr<engine::Material>> materials;
    // Red rises from 0.3 to 0.93 and blue falls from 0.8 to 0.31, so the eight colours differ and
    // stay within 0 to 1.
    for (int k = 0; k < 8; ++k) {
        materials.push_back(std::make_shared<engine::Material>(
            "m", engine::Color{0.3f + 0.09f * static_cast<float>(k), 0.5f, 0.8f - 0.07f * static_cast<float>(k), 1}));
    }
    // Props take materials in turn, so every eighth one is emissive: 250 of 2000.
    materials[0]->SetColor("_EmissionColor", {0.4f, 0.3f, 0.1f, 1});
    materials[0]->EnableKeyword("_EMISSION");
    // The side of the smallest square grid that holds them all: 2000 gives 45. A count of 0 gives
    // 0, but then the loop that divides by it does not run.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int i = 0; i < count; ++i) {
        auto* o = engine::CreateObject("Prop");
        // Centres the columns around x = 0. With a side of 45, prop 100 is in column 10 and row 2,
        // so x is -12.5 and z is 2, placed at -15 and 2.4 after the 1.2 spacing.
        const float x = static_cast<float>(i % side) - static_cast<float>(side) * 0.5f;
        // The integer division is intended: it gives the row number.
        const float z = static_cast<float>(i / side);
        o->GetTransform().SetPosition({x * 1.2f, 0.5f, z * 1.2f});
        o->GetTransform().SetEulerAngles({0, static_cast<float>(i * 7), 0});
        // Two meshes and eight materials make only eight pairs, because even props are boxes with
        // even materials and odd ones spheres with odd materials. The meshes and materials are
        // shared, not created per prop.
        o->AddComponent<engine::MeshRenderer>(i % 2 == 0 ? box : sphere, materials[static_cast<std::size_t>(i % 8)]);
    }
}

// A HUD's worth of screens: panels, a filled bar, a dozen texts and buttons.
void BuildUi() {
    auto* canvas = engine::CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>()->Stretch();
    for (int i = 0; i < 12; ++i) {
        auto* o = engine::CreateObject("Row", canvas);
        auto* rt = o->AddComponent<engine::RectTransform>();
        // Both anchors sit on one point, so `sizeDelta` is the row's full size instead of an
        // addition to a stretched one.
        rt->anchorMin = rt->anchorMax = {0, 1};
        // Rows are 50 apart and 44 high, which leaves a gap of 6. The last one is at -590, still
        // inside a height of 720.
        rt->anchoredPosition = {170, -40.0f - 50.0f * static_cast<float>(i)};
        rt->sizeDelta = {300, 44};
        o->AddComponent<engine::Image>()->color = {0.1f, 0.1f, 0.2f, 0.8f};
        o->AddComponent<engine::Button>();
        auto* label = engine::CreateObject("Label", o);
        label->AddComponent<engine::RectTransform>()->Stretch();
        auto* text = label->AddComponent<engine::Text>();
        // Mixes plain, bold and coloured parts in one string; row 3 asks for a bold 3 and a
        // coloured +36.
        text->text = "Row <b>" + std::to_string(i) + "</b> <color=#ffcc00>+" + std::to_string(i * 12) + "</color>";
        text->fontSize = 20;
        text->alignment = engine::TextAnchor::MiddleCenter;
    }
    auto* bar = engine::CreateObject("Bar", canvas);
    auto* rt = bar->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 0};
    rt->anchoredPosition = {0, 40};
    rt->sizeDelta = {600, 30};
    auto* fill = bar->AddComponent<engine::Image>();
    fill->type = engine::ImageType::Filled;
    fill->fillMethod = engine::FillMethod::Horizontal;
    fill->SetFillAmount(0.6f);
}

// Frames of `meshes` meshes with the scene drawn at (level + 8) / 18 of the window, as live tuning sets it.
void DrawFrames(benchmark::State& state, int meshes, int level) {
    // Tested before anything is built, so a machine without a display skips the benchmark with a
    // reason.
    if (!render::DisplayAvailable()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    config.logToFile = false;
    engine::Application app(std::move(config));
    render::WindowOptions options;
    options.hidden = true;
    // With vsync on, Present could wait for the display's refresh and the result would show that
    // wait instead of the drawing cost.
    options.vsync = false;
    std::string why;
    auto window = render::Window::Open(app, options, &why);
    if (!window) {
        state.SkipWithError(why.c_str());
        return;
    }
    BuildWorld(meshes);
    // Level 10 gives 18/18, the full size, so the device is left alone. Level 1 gives a half, 640
    // by 360, and level 5 gives 13/18, which rounds to 924 by 520.
    if (level < 10) {
        const float share = static_cast<float>(level + 8) / 18.0f;
        app.Device().SetRenderResolution(static_cast<int>(std::nearbyint(share * 1280.0f)),
                                         static_cast<int>(std::nearbyint(share * 720.0f)));
    }
    // The closure owns one EngineScene that is kept from frame to frame; it is `mutable` because
    // calling it may change that object.
    window->GetRenderer().SetSceneSource([gather = render::EngineScene{}](engine::Application& a,
                                                                          render::SceneView& v) mutable {
        gather(a, v);
        // Adds 200 particles after the engine's own scene has been gathered, in 10 rows of 20: x
        // runs from -10 to 9 and y from 4 to 8.5.
        for (int i = 0; i < 200; ++i)
            v.particles.push_back({{static_cast<float>(i % 20) - 10.0f, 4.0f + static_cast<float>(i / 20) * 0.5f, 5.0f},
                                   0.3f,
                                   {1, 0.8f, 0.3f, 0.8f}});
    });
    BuildUi();
    // One whole frame is drawn before the loop, so work done only the first time is not timed.
    app.Tick(1.0 / 60);
    window->Present();
    for (auto _ : state) {
        window->ProcessEvents();
        app.Tick(1.0 / 60);
        window->Present();
    }
    // A reference into the renderer, so the counters must be copied out before the window is reset
    // below. It describes the last frame only.
    const auto& stats = window->GetRenderer().LastFrame();
    state.counters["meshes"] = static_cast<double>(stats.meshes);
    state.counters["ui"] = static_cast<double>(stats.uiItems);
    state.counters["draws"] = static_cast<double>(stats.drawCalls);
    // As a rate, the iteration count is divided by the elapsed time, and each iteration draws one
    // frame.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sceneWidth"] = static_cast<double>(stats.sceneWidth);
    // The window was opened on the application, so it goes first, while the application is still
    // running.
    window.reset();
    app.Shutdown();
}

// With an argument of 0 there are no props, which leaves the cost of the interface, the particles
// and the frame itself.
void BM_DrawFrame(benchmark::State& state) { DrawFrames(state, static_cast<int>(state.range(0)), 10); }
// Wall time is used because drawing may happen outside this thread, where its CPU time would not
// show it.
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The busy scene at a quality level: what a lower level buys on this renderer.
void BM_DrawFrameAtQualityLevel(benchmark::State& state) { DrawFrames(state, 2000, static_cast<int>(state.range(0))); }
BENCHMARK(BM_DrawFrameAtQualityLevel)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// One drawn frame of a 2,000-mesh scene with UI at 1280×720, and the same with the scene drawn smaller, on whatever
// OpenGL the display offers (Mesa's software rasteriser under Xvfb here): run it as
//   scripts/with-display build/default/bench/render_bench
// BM_LevelFrame draws the game's own levels (the whole game, offline, on its mode panel) with each of the looks
// alone, none and all of them, and reports each one's median frame.
// BM_DrawFrameVsFloor interleaves the game's frame with the plainest draw of the same meshes (one
// instanced draw per mesh type, Lambert shading, nothing else) frame by frame and reports both medians,
// in real and in process CPU time (the rasteriser's threads included), and their ratios.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/device.hpp"
#include "engine/looks.hpp"
#include "engine/matrix.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/preferences.hpp"
#include "engine/ui.hpp"
#include "game/flow/game_constants.hpp"
#include "game_run.hpp"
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

// The game's 200 sparks, added to whatever the engine scene gathers.
void AddSparks(render::SceneView& v) {
    for (int i = 0; i < 200; ++i)
        v.particles.push_back({{static_cast<float>(i % 20) - 10.0f, 4.0f + static_cast<float>(i / 20) * 0.5f, 5.0f},
                               0.3f,
                               {1, 0.8f, 0.3f, 0.8f}});
}

// The busy scene in a hidden window, drawn once; `body` then runs the benchmark's loop.
template <class Body>
void WithBusyScene(benchmark::State& state, int meshes, int level, Body body) {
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
    options.vsync = false;
    std::string why;
    auto window = render::Window::Open(app, options, &why);
    if (!window) {
        state.SkipWithError(why.c_str());
        return;
    }
    BuildWorld(meshes);
    if (level < 10) {
        const float share = static_cast<float>(level + 8) / 18.0f;
        app.Device().SetRenderResolution(static_cast<int>(std::nearbyint(share * 1280.0f)),
                                         static_cast<int>(std::nearbyint(share * 720.0f)));
    }
    window->GetRenderer().SetSceneSource(
        [gather = render::EngineScene{}](engine::Application& a, render::SceneView& v) mutable {
            gather(a, v);
            AddSparks(v);
        });
    BuildUi();
    app.Tick(1.0 / 60);
    window->Present();
    body(app, *window);
    const auto& stats = window->GetRenderer().LastFrame();
    state.counters["meshes"] = static_cast<double>(stats.meshes);
    state.counters["ui"] = static_cast<double>(stats.uiItems);
    state.counters["draws"] = static_cast<double>(stats.drawCalls);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sceneWidth"] = static_cast<double>(stats.sceneWidth);
    window.reset();
    app.Shutdown();
}

// One frame of the game: events, the tick (whose render slot draws) and the swap.
void GameFrame(engine::Application& app, render::Window& window) {
    window.ProcessEvents();
    app.Tick(1.0 / 60);
    window.Present();
}

// Frames of `meshes` meshes with the scene drawn at (level + 8) / 18 of the window, as live tuning sets it.
void DrawFrames(benchmark::State& state, int meshes, int level) {
    WithBusyScene(state, meshes, level, [&](engine::Application& app, render::Window& window) {
        for (auto _ : state) GameFrame(app, window);
    });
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

constexpr const char* kFloorVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in vec4 iColour;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColour;
void main() {
    vNormal = mat3(iModel) * aNormal;
    vColour = iColour;
    gl_Position = uViewProj * (iModel * vec4(aPos, 1.0));
})";

constexpr const char* kFloorFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColour;
uniform vec3 uLightDir;
uniform vec3 uLight;
uniform vec3 uAmbient;
out vec4 outColor;
void main() {
    float diffuse = max(dot(normalize(vNormal), -uLightDir), 0.0);
    outColor = vec4(vColour.rgb * (uAmbient + uLight * diffuse), vColour.a);
})";

GLuint Shader(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

// The floor: each mesh type's triangles as the scene hands them (positions, normals, indices) and every
// copy's model matrix and colour, uploaded once; a frame clears, draws each type instanced and swaps.
class Floor {
public:
    explicit Floor(const render::SceneView& v) {
        program_ = glCreateProgram();
        const GLuint vs = Shader(GL_VERTEX_SHADER, kFloorVertex), fs = Shader(GL_FRAGMENT_SHADER, kFloorFragment);
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        ok_ = linked != 0 && !v.cameras.empty() && v.cameras[0].view && v.cameras[0].projection;
        if (!ok_) return;
        engine::Matrix4x4 proj, view;
        proj.m = *v.cameras[0].projection;
        view.m = *v.cameras[0].view;
        viewProj_ = (proj * view).m;
        light_ = v.lightColor;
        ambient_ = v.ambient;
        const engine::Vector3 l = v.lightDirection.normalized();
        lightDir_ = {l.x, l.y, l.z};
        std::map<const render::MeshGeometry*, std::vector<float>> copies;
        for (const render::MeshDraw& m : v.meshes) {
            auto& c = copies[m.geometry.get()];
            c.insert(c.end(), m.model.begin(), m.model.end());
            c.insert(c.end(), {m.albedo.r, m.albedo.g, m.albedo.b, m.albedo.a});
        }
        for (const auto& [g, instances] : copies) types_.push_back(Upload(*g, instances));
    }
    ~Floor() {
        for (Type& t : types_) {
            glDeleteVertexArrays(1, &t.vao);
            GLuint buffers[3] = {t.vertices, t.indices, t.instances};
            glDeleteBuffers(3, buffers);
        }
        glDeleteProgram(program_);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    bool Ok() const { return ok_; }

    void Frame(render::Window& window) const {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, window.DrawableWidth(), window.DrawableHeight());
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glUseProgram(program_);
        glUniformMatrix4fv(glGetUniformLocation(program_, "uViewProj"), 1, GL_FALSE, viewProj_.data());
        glUniform3f(glGetUniformLocation(program_, "uLightDir"), lightDir_[0], lightDir_[1], lightDir_[2]);
        glUniform3f(glGetUniformLocation(program_, "uLight"), light_.r, light_.g, light_.b);
        glUniform3f(glGetUniformLocation(program_, "uAmbient"), ambient_.r, ambient_.g, ambient_.b);
        for (const Type& t : types_) {
            glBindVertexArray(t.vao);
            glDrawElementsInstanced(GL_TRIANGLES, t.count, GL_UNSIGNED_INT, nullptr, t.copies);
        }
        glBindVertexArray(0);
        glDisable(GL_CULL_FACE);
        window.GetPlatform().SwapBuffers();
    }

private:
    struct Type {
        GLuint vao = 0, vertices = 0, indices = 0, instances = 0;
        GLsizei count = 0, copies = 0;
    };

    static void Attribute(GLuint location, GLint size, GLsizei stride, std::size_t floats, bool perCopy) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(floats * sizeof(float)));
        glVertexAttribDivisor(location, perCopy ? 1 : 0);
    }

    static Type Upload(const render::MeshGeometry& g, const std::vector<float>& instances) {
        Type t;
        std::vector<float> vertices;
        for (std::size_t i = 0; i < g.positions.size(); ++i) {
            const auto& p = g.positions[i];
            const auto& n = g.normals[i];
            vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        glGenVertexArrays(1, &t.vao);
        glGenBuffers(1, &t.vertices);
        glGenBuffers(1, &t.indices);
        glGenBuffers(1, &t.instances);
        glBindVertexArray(t.vao);
        glBindBuffer(GL_ARRAY_BUFFER, t.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STATIC_DRAW);
        Attribute(0, 3, 6 * sizeof(float), 0, false);
        Attribute(1, 3, 6 * sizeof(float), 3, false);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indices.size() * sizeof(std::uint32_t)),
                     g.indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, t.instances);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(float)), instances.data(),
                     GL_STATIC_DRAW);
        for (GLuint c = 0; c < 4; ++c) Attribute(2 + c, 4, 20 * sizeof(float), c * 4, true);
        Attribute(6, 4, 20 * sizeof(float), 16, true);
        glBindVertexArray(0);
        t.count = static_cast<GLsizei>(g.indices.size());
        t.copies = static_cast<GLsizei>(instances.size() / 20);
        return t;
    }

    GLuint program_ = 0;
    bool ok_ = false;
    render::Mat4 viewProj_{};
    std::array<float, 3> lightDir_{};
    engine::Color light_, ambient_;
    std::vector<Type> types_;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Both clocks around one frame, which ends when the driver has finished it.
struct Times {
    double real = 0.0;
    double cpu = 0.0;
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class Frame>
Times Timed(Frame frame) {
    const auto r0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    frame();
    glFinish();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count(), ProcessCpuSeconds() - c0};
}

// The game's frame against the floor, alternating frame by frame so both see the same load.
void BM_DrawFrameVsFloor(benchmark::State& state) {
    WithBusyScene(state, static_cast<int>(state.range(0)), 10, [&](engine::Application& app, render::Window& window) {
        render::SceneView view;
        render::EngineScene{}(app, view);
        const Floor floor(view);
        if (!floor.Ok()) {
            state.SkipWithError("the floor's shaders or camera are missing");
            return;
        }
        floor.Frame(window);
        std::vector<double> gameReal, gameCpu, floorReal, floorCpu;
        for (auto _ : state) {
            const Times g = Timed([&] { GameFrame(app, window); });
            const Times f = Timed([&] { floor.Frame(window); });
            gameReal.push_back(g.real);
            gameCpu.push_back(g.cpu);
            floorReal.push_back(f.real);
            floorCpu.push_back(f.cpu);
        }
        const double gr = Median(gameReal), fr = Median(floorReal), gc = Median(gameCpu), fc = Median(floorCpu);
        state.counters["game_ms"] = gr * 1e3;
        state.counters["floor_ms"] = fr * 1e3;
        state.counters["ratio"] = fr > 0.0 ? gr / fr : 0.0;
        state.counters["game_cpu_ms"] = gc * 1e3;
        state.counters["floor_cpu_ms"] = fc * 1e3;
        state.counters["cpu_ratio"] = fc > 0.0 ? gc / fc : 0.0;
    });
}
BENCHMARK(BM_DrawFrameVsFloor)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The looks of one measurement: none, each alone, all.
struct LookMode {
    const char* name;
    engine::LookSet set;
};
std::vector<LookMode> LookModes() {
    engine::LookSet none;
    for (engine::Look l : engine::kLooks) none.Set(l, false);
    std::vector<LookMode> modes{{"none", none}};
    const char* names[] = {"shadows", "lamp", "smooth", "aa", "gamma"};
    for (std::size_t i = 0; i < engine::kLooks.size(); ++i) {
        engine::LookSet one = none;
        one.Set(engine::kLooks[i], true);
        modes.push_back({names[i], one});
    }
    modes.push_back({"all", engine::LookSet{}});
    return modes;
}

// A real level: the game started offline at player level `level` (so it builds that level), left on its mode panel
// with the streamer idling, each look mode drawn for a while and then timed frame by frame to the driver's end: the
// median frame in real time and in process CPU time (the rasteriser's threads included).
void BM_LevelFrame(benchmark::State& state) {
    if (!render::DisplayAvailable()) {
        state.SkipWithError("no display: run under scripts/with-display");
        return;
    }
    const int level = static_cast<int>(state.range(0));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hushvale-render-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto prefs = engine::MakeMemoryPreferenceStore();
    prefs->SetInt(std::string(Hushvale::StatKeys::PlayerLevel), level);
    engine::AppConfig config;
    config.dataDir = dir.string();
    config.preferences = std::move(prefs);
    config.seed = 3;
    config.logToFile = false;
    {
        engine::Application app(std::move(config));
        app::Options options;
        options.offline = true;
        options.dataDir = dir.string();
        app::GameRun run(options, app);
        render::WindowOptions windowOptions;
        windowOptions.hidden = true;
        windowOptions.vsync = false;
        std::string why;
        auto window = render::Window::Open(app, windowOptions, &why);
        if (!window) {
            state.SkipWithError(why.c_str());
            return;
        }
        // The level is built and its fade is gone.
        for (int i = 0; i < 240; ++i) GameFrame(app, *window);
        auto& looks = app.Service<engine::Looks>();
        for (auto _ : state) {
            for (const LookMode& mode : LookModes()) {
                for (engine::Look l : engine::kLooks) looks.Override(l, mode.set.On(l));
                for (int i = 0; i < 20; ++i) GameFrame(app, *window);
                std::vector<double> real, cpu;
                for (int i = 0; i < 90; ++i) {
                    const Times t = Timed([&] { GameFrame(app, *window); });
                    real.push_back(t.real * 1e3);
                    cpu.push_back(t.cpu * 1e3);
                }
                state.counters[std::string(mode.name) + "_ms"] = Median(real);
                state.counters[std::string(mode.name) + "_cpu_ms"] = Median(cpu);
                // What was measured, to look at: HUSHVALE_SCREENSHOT_DIR=folder.
                if (const char* shots = std::getenv("HUSHVALE_SCREENSHOT_DIR"); shots != nullptr && *shots != '\0') {
                    window->RequestScreenshot(std::string(shots) + "/level_" + std::to_string(level) + "_" + mode.name +
                                              ".png");
                    GameFrame(app, *window);
                }
            }
        }
        state.counters["meshes"] = static_cast<double>(window->GetRenderer().LastFrame().meshes);
        window.reset();
        app.Shutdown();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LevelFrame)->DenseRange(1, 10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

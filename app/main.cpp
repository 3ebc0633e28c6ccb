// Hushvale: boots the engine and runs the frame loop, in a window or headless.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "game_run.hpp"
#include "options.hpp"
#include "render/window.hpp"
#include "runtime/vor_log.hpp"

namespace {

std::atomic<bool> g_stop{false};
extern "C" void OnSignal(int) { g_stop = true; }

void RunHeadless(engine::Application& application, const app::Options& options) {
    const double dt = 1.0 / options.fps;
    // A run that counts levels has no time limit of its own but a generous one per level.
    const double seconds = options.seconds.value_or(options.levels ? *options.levels * app::kMaxSecondsPerLevel
                                                                   : app::kDefaultHeadlessSeconds);
    const std::int64_t frames = app::FramesFor(seconds, options.fps);
    auto& clock = application.Clock();
    // Paced runs keep the engine's real time in step with the wall clock, as talking to a server needs.
    const auto wallStart = std::chrono::steady_clock::now();
    // Counting frames, not summing dt, so a long run ends on the frame it should.
    for (std::int64_t frame = 0; frame < frames && !g_stop && !application.QuitRequested(); ++frame) {
        application.Tick(dt);
        if (!options.unpaced) {
            std::this_thread::sleep_until(
                wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(clock.realtimeSinceStartup / options.speed)));
        }
    }
    application.Quit();
    engine::Log::Info("Ran " + std::to_string(clock.frameCount) + " frames (" +
                      std::to_string(clock.realtimeSinceStartup) + " s) headless.");
}

void RunWindowed(engine::Application& application, std::unique_ptr<render::Window> window,
                 const app::Options& options) {
    render::RunOptions run;
    run.seconds = options.seconds;
    run.screenshot = options.screenshot;
    run.stop = &g_stop;
    render::RunFrameLoop(application, *window, run);
    window.reset();
}

}  // namespace

int main(int argc, char** argv) {
    app::Options options;
    if (auto code = app::ParseOptions(argc, argv, options)) return *code;

    engine::Log::AddSink(std::make_shared<engine::StderrLogSink>());
    if (!options.headless && !render::DisplayAvailable()) {
        engine::Log::Info("No display; running headless.");
        options.headless = true;
    }
    if (options.headless && !options.screenshot.empty()) {
        engine::Log::Warning("A headless run draws nothing; --screenshot is ignored.");
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    engine::AppConfig config;
    config.dataDir = options.dataDir;
    config.seed = options.seedGiven ? options.seed : std::random_device{}();
    int exitCode = 0;
    try {
        engine::Application application(std::move(config));
        // Class-level switch: set after the application exists so a restart resets it.
        VantorUtilities::VorLog::ApplyEnvironment();
        if (options.debugLog) VantorUtilities::VorLog::SetDebugModeOn(true);
        app::GameRun run(options, application);
        std::unique_ptr<render::Window> window;
        if (!options.headless) {
            render::WindowOptions windowOptions;
            windowOptions.screenshotFolder = options.dataDir;
            std::string why;
            window = render::Window::Open(application, windowOptions, &why);
            if (!window) engine::Log::Warning("Cannot open the window (" + why + "); running headless.");
            if (window && options.console) window->Console().SetVisible(true);
        }
        const bool windowed = window != nullptr;
        if (windowed) {
            RunWindowed(application, std::move(window), options);
        } else {
            RunHeadless(application, options);
        }
        if (const auto* limit = run.Limit()) {
            std::printf("hushvale: %s\n", run.Summary().c_str());
            std::fflush(stdout);
            if (!limit->Reached() && !g_stop && !windowed) {
                std::fprintf(stderr, "hushvale: the time ran out before %d levels were over\n", *options.levels);
                exitCode = 3;
            }
        }
        application.Shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hushvale: %s\n", e.what());
        exitCode = 1;
    }
    engine::Log::ClearSinks();
    return exitCode;
}

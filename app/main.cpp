// Hushvale: boots the engine and runs the frame loop, in a window or headless.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "autoplay.hpp"
#include "content/startup_scene.hpp"
#include "debug/debug_options.hpp"
#include "engine/application.hpp"
#include "engine/http.hpp"
#include "engine/log.hpp"
#include "game/flow/in_game_controller.hpp"
#include "gm_startup.hpp"
#include "options.hpp"
#include "render/window.hpp"
#include "runtime/vor_log.hpp"
#include "trace.hpp"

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
            std::this_thread::sleep_until(wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(clock.realtimeSinceStartup)));
        }
    }
    application.Quit();
    engine::Log::Info("Ran " + std::to_string(clock.frameCount) + " frames (" +
                      std::to_string(clock.realtimeSinceStartup) + " s) headless.");
}

// Ends the run once the given number of levels are over and what they sent the tracker has been answered
// (bounded, so an unreachable tracker does not hold the exit).
class LevelLimit {
public:
    LevelLimit(engine::Application& application, int levels) : _left(levels) {
        _ended = Hushvale::InGameController::GameEnded.Subscribe([this](bool) { --_left; });
        _hook = application.AddFrameHook(engine::FrameSlot::EndOfFrame, [this, &application] {
            if (_left > 0) return;
            const double now = application.Clock().realtimeSinceStartup;
            if (_doneAt < 0) _doneAt = now;
            if (application.Service<engine::HttpClient>().InFlight() == 0 || now - _doneAt > 5.0) {
                engine::Log::Info("The levels asked for are over; ending the run.");
                application.RequestQuit();
            }
        });
    }

private:
    int _left;
    double _doneAt = -1.0;
    engine::Subscription _ended;
    engine::Subscription _hook;
};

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
        app::StartManagementClient(options, application);
        app::StartAnalytics(options, application);
        Hushvale::DebugOptions::OnStartup();
        auto startup = HushvaleContent::BuildStartupScene(application, app::ContentDir());
        if (!startup) throw std::runtime_error("the game's content cannot be loaded");
        app::Trace trace;
        if (!options.trace.empty()) {
            std::string why;
            if (!trace.Open(options.trace, &why)) throw std::runtime_error(why);
            trace.Attach(application);
        }
        std::optional<LevelLimit> limit;
        if (options.levels) limit.emplace(application, *options.levels);
        if (options.autoplay) {
            auto* bot = engine::CreateObject("Autoplay")->AddComponent<app::Autoplay>();
            bot->SetPaced(!options.headless || !options.unpaced);
        }
        std::unique_ptr<render::Window> window;
        if (!options.headless) {
            render::WindowOptions windowOptions;
            windowOptions.screenshotFolder = options.dataDir;
            std::string why;
            window = render::Window::Open(application, windowOptions, &why);
            if (!window) engine::Log::Warning("Cannot open the window (" + why + "); running headless.");
            if (window && options.console) window->Console().SetVisible(true);
        }
        if (window) {
            RunWindowed(application, std::move(window), options);
        } else {
            RunHeadless(application, options);
        }
        application.Shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hushvale: %s\n", e.what());
        exitCode = 1;
    }
    engine::Log::ClearSinks();
    return exitCode;
}

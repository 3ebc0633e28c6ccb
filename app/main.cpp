// Hushvale: boots the engine and runs the frame loop, in a window or headless.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "engine/application.hpp"
#include "engine/data_folder_lock.hpp"
#include "engine/device.hpp"
#include "engine/log.hpp"
#include "engine/preferences.hpp"
#include "game/screens/fake_cursor.hpp"
#include "game_run.hpp"
#include "options.hpp"
#include "render/platform.hpp"
#include "render/window.hpp"
#include "runtime/vor_log.hpp"

namespace {

std::atomic<bool> g_stop{false};
extern "C" void OnSignal(int) { g_stop = true; }

void RunHeadless(engine::Application& application, const app::Options& options, const app::LevelLimit* limit) {
    const double dt = 1.0 / options.fps;
    // A run that counts levels has no time limit of its own but a generous one per level.
    const double seconds = options.seconds.value_or(options.levels ? *options.levels * app::kMaxSecondsPerLevel
                                                                   : app::kDefaultHeadlessSeconds);
    const std::int64_t frames = app::FramesFor(seconds, options.fps);
    auto& clock = application.Clock();
    // Paced runs keep the engine's real time in step with the wall clock, as talking to a server needs.
    const auto wallStart = std::chrono::steady_clock::now();
    // Counting frames, not summing dt, so a long run ends on the frame it should.
    // Once the levels are over the run waits for the tracker (bounded by the limit itself), however many
    // frames that takes; unpaced, it lets the network have the processor meanwhile.
    auto waiting = [limit] { return limit != nullptr && limit->Reached(); };
    for (std::int64_t frame = 0; (frame < frames || waiting()) && !g_stop && !application.QuitRequested(); ++frame) {
        application.Tick(dt);
        if (options.unpaced && waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

// Windowed runs with --screenshots: a picture of each screen once its opening animation has settled.
class ScreenRecorder {
public:
    ScreenRecorder(engine::Application& application, render::Window& window, app::Trace& trace, std::string folder)
        : _application(application), _window(window), _trace(trace), _folder(std::move(folder)) {
        std::filesystem::create_directories(_folder);
        _trace.listener = [this](const std::string& event, const engine::Json& fields) { OnEvent(event, fields); };
        _hook = application.AddFrameHook(engine::FrameSlot::EndOfFrame, [this] { Take(); });
        _shots.push_back({0.2, "loading"});  // the loading panel opened before anything could listen
    }
    ~ScreenRecorder() { _trace.listener = nullptr; }
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

private:
    struct Shot {
        double at;
        std::string name;
    };
    void OnEvent(const std::string& event, const engine::Json& fields) {
        std::string what;
        double settle = 0.0;
        const std::string content = fields.value("content", "");
        if (event.ends_with("_opened") && content != "InGamePanel" && content != "GameOverPanel") {
            // The game's two panels have shots of their own once their animations are over.
            what = event + "_" + content;
            settle = 1.2;
        } else if (event == "step_started") {
            what = event + "_" + fields.value("step", "");
            settle = 1.5;  // the fade reveals the step
        } else if (event == "level_playable") {
            what = event;
        } else if (event == "item_picked") {
            what = "trigger_buttons";
            settle = 0.8;  // the camera has moved to the item, the buttons are up
        } else if (event == "trigger_chosen") {
            what = "drag_hint";
            settle = 1.2;  // the hands are at the item, the hint asks for a drag
        } else if (event == "progress" && fields.value("progress", 0.0) == 0.5) {
            what = "performing";
        } else if (event == "coins_granted") {
            what = "coins_and_league";
            settle = 3.0;  // the league table has climbed, the coins are flying
        } else if (event == "progress" && fields.value("progress", 0.0) == 1.0) {
            what = "social_card";
            settle = 1.5;  // the photo is in and the reactions are counting
        }
        if (what.empty()) return;
        _shots.push_back({_application.Clock().realtimeSinceStartup + settle, SnakeCase(what)});
    }
    // "panel_opened_InGamePanel" -> "panel_opened_in_game_panel": file names are lower snake case.
    static std::string SnakeCase(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c >= 'A' && c <= 'Z') {
                if (i > 0 && text[i - 1] != '_') out += '_';
                out += static_cast<char>(c - 'A' + 'a');
            } else {
                out += c;
            }
        }
        return out;
    }
    void Take() {
        const double now = _application.Clock().realtimeSinceStartup;
        for (auto it = _shots.begin(); it != _shots.end(); ++it) {
            if (it->at > now) continue;
            char number[16];
            std::snprintf(number, sizeof number, "%02d_", ++_count);
            _window.RequestScreenshot(_folder + "/" + number + it->name + ".png");
            _shots.erase(it);
            return;  // one a frame: the window writes one per present
        }
    }

    engine::Application& _application;
    render::Window& _window;
    app::Trace& _trace;
    std::string _folder;
    std::vector<Shot> _shots;
    int _count = 0;
    engine::Subscription _hook;
};

void RunWindowed(engine::Application& application, render::Window& window, app::GameRun& run,
                 const app::Options& options) {
#ifdef __EMSCRIPTEN__
    // The browser runs the frames after this function has returned to the page and its stack is reused:
    // what the frames use lives as long as the page.
    static std::optional<ScreenRecorder> recorder;
    static engine::Subscription cursorIn, cursorOut;
#else
    std::optional<ScreenRecorder> recorder;
    engine::Subscription cursorIn, cursorOut;
#endif
    if (!options.screenshots.empty()) recorder.emplace(application, window, run.GetTrace(), options.screenshots);
    if (auto* bot = run.Bot()) {
#ifdef __EMSCRIPTEN__
        // In the browser the bot's finger is a touch on the page's canvas, dispatched as the page's own event.
        bot->SetFinger([&window](app::Autoplay::Touch touch, engine::Vector2 at) {
            int x = 0, y = 0;
            window.ToWindow(at, x, y);
            EM_ASM({ Module.botTouch($0, $1, $2); }, static_cast<int>(touch), x, y);
        });
#else
        // The bot's finger comes in through the window's event queue, as the mouse does.
        bot->SetFinger([&window](app::Autoplay::Touch touch, engine::Vector2 at) {
            if (touch == app::Autoplay::Touch::Move) window.PostMouseMove(at);
            else window.PostMouseButton(at, touch == app::Autoplay::Touch::Down);
        });
#endif
    }
    if (auto* cursor = options.fakeCursor ? run.FakeCursor() : nullptr) {
        // The drawn cursor follows the window's mouse, and the system's shows only when it says so.
        auto& system = application.Service<Hushvale::SystemCursor>();
        cursorIn = application.AddFrameHook(engine::FrameSlot::Input, [&window, &system] {
            if (auto at = window.MousePosition()) system.position = *at;
        });
        cursorOut = application.AddFrameHook(engine::FrameSlot::EndOfFrame,
                                             [&window, &system] { window.ShowSystemCursor(system.visible); });
        cursor->SetActive(true);
    }
    render::RunOptions runOptions;
    runOptions.seconds = options.seconds;
    runOptions.screenshot = options.screenshot;
    runOptions.stop = &g_stop;
    render::RunFrameLoop(application, window, runOptions);
    if (auto* bot = run.Bot()) bot->SetFinger(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    app::Options options;
    if (auto code = app::ParseOptions(argc, argv, options)) return *code;

    // The log file keeps everything; the terminal the game's record only when asked for.
    const char* debugEnv = std::getenv("HUSHVALE_DEBUG_LOG");
    const bool debugLog = options.debugLog || (debugEnv != nullptr && std::string_view(debugEnv) == "1");
    engine::Log::AddSink(std::make_shared<engine::StderrLogSink>(options.verbose || debugLog));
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
            windowOptions.width = options.windowWidth;
            windowOptions.height = options.windowHeight;
            std::string why;
            window = render::Window::Open(application, windowOptions, &why);
            if (!window) engine::Log::Warning("Cannot open the window (" + why + "); running headless.");
            if (window && options.console) window->Console().SetVisible(true);
        }
        const bool windowed = window != nullptr;
        if (windowed) {
            RunWindowed(application, *window, run, options);
            window.reset();
        } else {
            application.Device().SetResolution(options.windowWidth, options.windowHeight);
            RunHeadless(application, options, run.Limit());
        }
        if (run.NoLevel()) {
            std::fprintf(stderr, "hushvale: not one level can be built (the log says why); the game cannot go on\n");
            exitCode = app::kExitError;
        }
        // One more try for what a full disk refused; what is still only in memory is lost with the process.
        application.Prefs().Flush();
        const engine::SaveHealth saved = application.Prefs().Health();
        if (const auto* limit = run.Limit()) {
            std::printf("hushvale: %s\n", run.Summary().c_str());
            std::fflush(stdout);
            if (run.NoLevel()) {
                // Said above.
            } else if (!limit->Reached() && !g_stop && !windowed) {
                std::fprintf(stderr, "hushvale: the time ran out before %d levels were over\n", *options.levels);
                exitCode = app::kExitOutOfTime;
            } else if (limit->TimedOut()) {
                exitCode = app::kExitNotAcknowledged;
            }
        }
        if (saved.unsaved > 0) {
            std::fprintf(stderr, "hushvale: progress was not saved: %s\n",
                         std::string(engine::Describe(saved.problem)).c_str());
            if (exitCode == 0 || exitCode == app::kExitNotAcknowledged) exitCode = app::kExitNotSaved;
        }
        application.Shutdown();
    } catch (const engine::DataFolderInUse& e) {
        std::fprintf(stderr, "hushvale: %s: %s\n", e.what(), e.Folder().c_str());
        exitCode = app::kExitDataFolderInUse;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hushvale: %s\n", e.what());
        exitCode = app::kExitError;
    }
    engine::Log::ClearSinks();
    return exitCode;
}

// The real-time frame loop over the window's platform.
#include <algorithm>
#include <string>

#include "engine/device.hpp"
#include "engine/log.hpp"
#include "render/window.hpp"

namespace render {
namespace {

class FrameLoop {
public:
    FrameLoop(engine::Application& app, Window& window, const RunOptions& options)
        : app_(app),
          window_(window),
          platform_(window.GetPlatform()),
          options_(options),
          previous_(platform_.Seconds()) {}

    // One frame; false when the loop is over.
    bool Step() {
        window_.ProcessEvents();
        if (window_.CloseRequested()) {
            // Closing the window is leaving the app: it pauses first, as a phone would, then quits.
            engine::Log::Info("The window was closed after " + std::to_string(app_.Clock().frameCount) + " frames.");
            app_.Pause(true);
            app_.Quit();
            closed_ = true;
            return false;
        }
        if (app_.QuitRequested() || (options_.stop != nullptr && options_.stop->load())) return false;
        const double now = platform_.Seconds();
        const double dt = std::min(0.25, now - previous_);
        previous_ = now;
        app_.Tick(dt);
        const bool done = options_.seconds && app_.Clock().realtimeSinceStartup + 1e-9 >= *options_.seconds;
        if (done && !options_.screenshot.empty()) {
            window_.RequestScreenshot(options_.screenshot);
            screenshotTaken_ = true;
        }
        window_.Present();
        if (done) return false;
        // Vsync paces a visible window; a hidden one or a virtual display would spin without this.
        const int fps = app_.Device().TargetFrameRate() > 0 ? app_.Device().TargetFrameRate() : 60;
        const double left = now + 1.0 / fps - platform_.Seconds();
        if (left > 0.001) platform_.Sleep(left);
        return true;
    }

    // True when the player closed the window.
    bool Finish() const {
        if (closed_) return true;
        const auto& clock = app_.Clock();
        engine::Log::Info("Ran " + std::to_string(clock.frameCount) + " frames (" +
                          std::to_string(clock.realtimeSinceStartup) + " s) in the window.");
        if (!options_.screenshot.empty() && !screenshotTaken_)
            engine::Log::Warning("The run ended before its time was up; no screenshot written to " +
                                 options_.screenshot + ".");
        return false;
    }

private:
    engine::Application& app_;
    Window& window_;
    Platform& platform_;
    const RunOptions& options_;
    double previous_;
    bool closed_ = false;
    bool screenshotTaken_ = false;
};

}  // namespace

bool RunFrameLoop(engine::Application& app, Window& window, const RunOptions& options) {
#ifdef __EMSCRIPTEN__
    // The browser calls the frames after this returns to the page, its stack reused: the loop and its
    // options live as long as the page.
    auto* loop = new FrameLoop(app, window, *new RunOptions(options));
    window.GetPlatform().RunFrames([loop] { return loop->Step(); });
    return false;
#else
    FrameLoop loop(app, window, options);
    window.GetPlatform().RunFrames([&loop] { return loop.Step(); });
    return loop.Finish();
#endif
}

}  // namespace render

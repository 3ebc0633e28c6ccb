#pragma once
// The game window: the platform's window and OpenGL context (loaded through libepoxy), the renderer, the
// text measurer, input and screenshots. Only a windowed run makes one; headless runs never start a platform.
//
// Input: the mouse is pointer 0 and each finger of a touch screen pointer 1 + its index; positions
// become the UI's screen pixels (origin bottom-left). Keys feed engine::Keyboard. F1 toggles the
// debug console, F12 saves a screenshot. While the console wants the mouse or the keyboard the game
// gets none of it (a press the game already took still gets its release).
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/application.hpp"
#include "engine/keyboard.hpp"
#include "engine/render_target.hpp"
#include "engine/ui_texture.hpp"
#include "render/console.hpp"
#include "render/platform.hpp"
#include "render/renderer.hpp"

namespace engine {
class UiInput;
}

namespace render {

struct WindowOptions {
    int width = 1280;
    int height = 720;
    std::string title = "Hushvale";
    bool vsync = true;
    bool hidden = false;                 // tests draw without showing a window
    std::string screenshotFolder = ".";  // where F12 writes
};

// Lives inside the application's lifetime: destroy it before the application.
class Window {
public:
    // On the build's platform. Null, with the reason, when the platform, the context or the renderer
    // cannot start.
    static std::unique_ptr<Window> Open(engine::Application& app, const WindowOptions& options = {},
                                        std::string* error = nullptr);
    // On a platform already open (its context current).
    static std::unique_ptr<Window> Open(engine::Application& app, std::unique_ptr<Platform> platform,
                                        const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles what the platform has queued: input for the game, F1, F12, resizing, focus, closing.
    void ProcessEvents();
    // The player closed the window.
    bool CloseRequested() const { return closeRequested_; }

    // Shows the frame drawn in the last Tick's Render slot (writing any screenshot asked for first).
    void Present();

    // What the last Tick drew.
    engine::Texture2D Capture() const;
    // Written by the next Present; false at once when the path is empty.
    bool RequestScreenshot(std::string path);
    bool SaveScreenshot(const std::string& path) const;

    // Synthetic input through the platform's own event queue, taken by the next ProcessEvents like the
    // player's (the autoplay bot and the window tests use them). Positions are UI screen pixels.
    void PostMouseMove(engine::Vector2 screen);
    void PostMouseButton(engine::Vector2 screen, bool down);
    void PostKey(engine::KeyCode key, bool down);
    enum class TouchPhase { Down, Move, Up };
    void PostTouch(int finger, engine::Vector2 screen, TouchPhase phase);
    void PostClose();

    int DrawableWidth() const { return width_; }
    int DrawableHeight() const { return height_; }
    // What the 3D scene is drawn at: the device's render resolution when one is set (the graphics
    // quality), else the drawable size. The UI is always drawn at the drawable size.
    void SceneSize(int& width, int& height) const;
    Renderer& GetRenderer() { return *renderer_; }
    Platform& GetPlatform() { return *platform_; }
    DebugConsole& Console() { return console_; }
    bool ConsoleWantsMouse() const;
    bool ConsoleWantsKeyboard() const;
    // The mouse's last position over the window in the UI's screen pixels (pushed events too); none
    // before it has moved there.
    std::optional<engine::Vector2> MousePosition() const;
    // Shows or hides the system's mouse cursor (a drawn cursor can take its place in recordings).
    void ShowSystemCursor(bool shown);

    // The game's screen, and the UI on it, is the window's drawable size whatever the scene is drawn at.
    // Window coordinates (y down, in window units) to the UI's screen pixels (y up).
    engine::Vector2 ToScreen(float windowX, float windowY) const;
    // Where the UI's screen point lies in window coordinates (the inverse of ToScreen).
    void ToWindow(engine::Vector2 screen, int& windowX, int& windowY) const;

private:
    Window(engine::Application& app, std::unique_ptr<Platform> platform, const WindowOptions& options);
    bool StartConsole();
    void HandleEvent(const PlatformEvent& e);
    void HandleWindowEvent(const PlatformEvent& e, engine::UiInput& input);
    void HandleMouse(const PlatformEvent& e, engine::UiInput& input, bool consoleMouse);
    void HandleTouch(const PlatformEvent& e, engine::UiInput& input, bool consoleMouse);
    void HandleKey(const PlatformEvent& e);
    PlatformEvent MouseEvent(PlatformEvent::Kind kind, engine::Vector2 screen) const;
    void UpdateSize();
    void ApplyVSync(int count);
    void Draw();

    engine::Application& app_;
    WindowOptions options_;
    std::unique_ptr<Platform> platform_;
    [[maybe_unused]] bool imguiStarted_ = false;  // the browser build has no console
    std::shared_ptr<FontLibrary> fonts_;
    std::unique_ptr<Renderer> renderer_;
    std::shared_ptr<engine::RenderTargetReader> reader_;
    DebugConsole console_;
    engine::Application::HookId hook_ = 0;
    int width_ = 0;
    int height_ = 0;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    bool closeRequested_ = false;
    bool minimized_ = false;
    int vsync_ = -1;
    bool drawn_ = false;
    std::string pendingScreenshot_;
    double lastSeconds_ = 0.0;
    double frameSeconds_ = 0.0;
    int screenshotCount_ = 0;
    std::optional<engine::Vector2> consoleMouse_;  // window coordinates
    bool consoleMouseHeld_ = false;
    bool consoleMousePressed_ = false;
};

struct RunOptions {
    std::optional<double> seconds;  // game time to run, then stop
    std::string screenshot;         // written once `seconds` have passed (or at the end)
    const std::atomic<bool>* stop = nullptr;
};

// The real-time frame loop: events, Tick with the real time since the previous frame (capped at a
// quarter second), present; paced to the device's target frame rate when vsync does not pace it.
// Runs until the window is closed, the game asks to quit, *stop is set or `seconds` have passed.
// Then quits the application (OnApplicationQuit); a closed window pauses it first. Shutdown is the
// caller's. Returns true when the player closed the window.
bool RunFrameLoop(engine::Application& app, Window& window, const RunOptions& options);

}  // namespace render

#pragma once
// The platform under the game window: a native window with an OpenGL context of the renderer's version,
// its input as plain events, a clock, vertical sync, sizes and the cursor, and the loop that drives the
// frames. SDL2 is the desktop's platform; no type of it shows here, so another platform (a browser's
// canvas) can stand behind the same interface.
#include <functional>
#include <memory>
#include <string>

#include "engine/haptics.hpp"
#include "engine/keyboard.hpp"

namespace render {

struct PlatformOptions {
    int width = 1280;  // window units
    int height = 720;
    std::string title = "Hushvale";
    bool hidden = false;  // tests draw without showing a window
};

// What the player (or a posted event) did. The mouse's positions are window coordinates (y down, in
// window units), a finger's are normalised to the window (0..1, y down).
struct PlatformEvent {
    enum class Kind {
        Quit,  // the window was closed
        Resized,
        MouseLeft,  // the mouse left the window
        FocusGained,
        FocusLost,
        Minimized,
        Restored,
        MouseDown,  // the main (left) button
        MouseUp,
        MouseMove,
        TouchDown,
        TouchMove,
        TouchUp,
        KeyDown,
        KeyUp,
    };
    Kind kind = Kind::Quit;
    float x = 0.0f;
    float y = 0.0f;
    int finger = 0;  // which finger of a touch screen
    engine::KeyCode key = engine::KeyCode::None;
    bool repeat = false;  // a key down repeated while it is held
};

class Platform {
public:
    virtual ~Platform() = default;

    // Each event that came since the last call, in order.
    virtual void PollEvents(const std::function<void(const PlatformEvent&)>& handle) = 0;
    // Queued behind the player's input and taken by a later PollEvents like it.
    virtual void PostEvent(const PlatformEvent& event) = 0;
    // Calls frame until it returns false: back to back on the desktop, where the frame paces itself; a
    // browser would call it once an animation frame.
    virtual void RunFrames(const std::function<bool()>& frame) = 0;

    // The drawable in pixels, the window in window units; pixels per window unit is the pixel density.
    virtual void DrawableSize(int& width, int& height) const = 0;
    virtual void WindowSize(int& width, int& height) const = 0;
    float PixelDensity() const;
    // Asks for a new window size in window units; the platform's Resized event follows once it took.
    // False where the window's size is not the program's to choose (a browser's canvas).
    virtual bool ResizeWindow(int /*width*/, int /*height*/) { return false; }

    // The window's GL context current on this thread; SwapBuffers shows what was drawn.
    virtual void MakeCurrent() = 0;
    virtual void SwapBuffers() = 0;
    // False when the display cannot sync to its refresh.
    virtual bool SetVSync(bool on) = 0;

    // Seconds on a steady clock; Sleep gives the time back to the system.
    virtual double Seconds() const = 0;
    virtual void Sleep(double seconds) = 0;

    virtual void ShowCursor(bool shown) = 0;
    // The windowing system, for the log.
    virtual std::string Describe() const = 0;

    // The debug console's input: started once Dear ImGui's context exists (false when it cannot be),
    // fed every event PollEvents sees, told of each new console frame, stopped before the context goes.
    virtual bool StartConsoleInput() = 0;
    virtual void ConsoleNewFrame() = 0;
    virtual void StopConsoleInput() = 0;

    // The device's vibration motor, opened only when the device has one; null otherwise.
    virtual std::unique_ptr<engine::HapticMotor> OpenHapticMotor() { return nullptr; }
};

// Whether a display is there to open a window on (X11 or Wayland on the desktop).
bool DisplayAvailable();

// The build's platform with its window open and its GL context current; null, with the reason, when the
// window or the context cannot be had.
std::unique_ptr<Platform> OpenPlatform(const PlatformOptions& options, std::string* error = nullptr);

}  // namespace render

// The desktop platform: SDL2's window, OpenGL context, event queue, clock and cursor, and Dear ImGui's
// SDL2 input back end for the console, SDL's haptic rumble. The only file that includes SDL's video and
// event headers.
#include <SDL2/SDL.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdlib>

#include "gl_version.hpp"
#include "render/platform.hpp"

namespace render {
namespace {

using detail::kGlVersion;
using Kind = PlatformEvent::Kind;

// Letters, digits and function keys are mapped by their distance from the first of their range, so
// both enumerations must run through them in the same order without gaps: SDLK_d is 3 past SDLK_a
// and becomes A + 3. A key that is not listed becomes None.
engine::KeyCode ToKey(SDL_Keycode k) {
    using engine::KeyCode;
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        default: return KeyCode::None;
    }
}

// The inverse of ToKey, found by trying candidates through it, so the pairs are written down once.
// A key added to ToKey's switch has to join the first list here too, or posting it gives
// SDLK_UNKNOWN.
SDL_Keycode FromKey(engine::KeyCode key) {
    for (SDL_Keycode k :
         {SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_TAB, SDLK_DELETE, SDLK_LEFT, SDLK_RIGHT, SDLK_UP,
          SDLK_DOWN, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT, SDLK_RALT})
        if (ToKey(k) == key) return k;
    for (SDL_Keycode k = SDLK_a; k <= SDLK_z; ++k)
        if (ToKey(k) == key) return k;
    for (SDL_Keycode k = SDLK_0; k <= SDLK_9; ++k)
        if (ToKey(k) == key) return k;
    for (SDL_Keycode k = SDLK_F1; k <= SDLK_F12; ++k)
        if (ToKey(k) == key) return k;
    return SDLK_UNKNOWN;
}

// The window's own events; false for those the game does not follow.
bool FromWindowEvent(const SDL_WindowEvent& w, PlatformEvent& out) {
    switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = Kind::Quit; return true;
        // SDL follows a size change with a resize event when the user or the window system caused
        // it, so one change can be reported twice. The event carries no size; the receiver asks
        // DrawableSize or WindowSize.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: out.kind = Kind::Resized; return true;
        case SDL_WINDOWEVENT_LEAVE: out.kind = Kind::MouseLeft; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = Kind::FocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = Kind::FocusLost; return true;
        case SDL_WINDOWEVENT_MINIMIZED: out.kind = Kind::Minimized; return true;
        case SDL_WINDOWEVENT_RESTORED: out.kind = Kind::Restored; return true;
        default: return false;
    }
}

// SDL's event as the platform's; false for those the game does not follow. Mouse events SDL makes from
// touches are dropped (the fingers come as themselves), and of the buttons only the left one counts.
bool FromSdl(const SDL_Event& e, PlatformEvent& out) {
    switch (e.type) {
        case SDL_QUIT: out.kind = Kind::Quit; return true;
        case SDL_WINDOWEVENT: return FromWindowEvent(e.window, out);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            out.kind = e.type == SDL_MOUSEBUTTONDOWN ? Kind::MouseDown : Kind::MouseUp;
            // In window coordinates, which on a high-density display are not pixels of the
            // drawable.
            out.x = static_cast<float>(e.button.x);
            out.y = static_cast<float>(e.button.y);
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            out.kind = Kind::MouseMove;
            out.x = static_cast<float>(e.motion.x);
            out.y = static_cast<float>(e.motion.y);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            out.kind = e.type == SDL_FINGERDOWN     ? Kind::TouchDown
                       : e.type == SDL_FINGERMOTION ? Kind::TouchMove
                                                    : Kind::TouchUp;
            // Finger ids are small per touch device on most systems.
            out.finger = static_cast<int>(e.tfinger.fingerId & 0xffff);
            // Fingers come as fractions of the window, 0 to 1, unlike the mouse: the middle of an
            // 800 wide window is 0.5 here and 400 there.
            out.x = e.tfinger.x;
            out.y = e.tfinger.y;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.kind = e.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
            // The key as the user's layout names it, not its place on the keyboard. Keys ToKey
            // does not know are still reported, as None.
            out.key = ToKey(e.key.keysym.sym);
            out.repeat = e.key.repeat != 0;
            return true;
        default: return false;
    }
}

// Builds an event that FromSdl reads back as the same input, so posted input takes the path of
// real input, the console's included.
SDL_Event ToSdl(const PlatformEvent& p, Uint32 windowId) {
    // Zeroed, so a posted mouse event does not carry SDL_TOUCH_MOUSEID, which FromSdl would drop,
    // and a posted key does not count as a repeat.
    SDL_Event e{};
    switch (p.kind) {
        case Kind::MouseMove:
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = windowId;
            // SDL's mouse positions are whole numbers, so a fraction is cut off: 10.7 arrives as
            // 10.
            e.motion.x = static_cast<Sint32>(p.x);
            e.motion.y = static_cast<Sint32>(p.y);
            break;
        case Kind::MouseDown:
        case Kind::MouseUp: {
            const bool down = p.kind == Kind::MouseDown;
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = windowId;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<Sint32>(p.x);
            e.button.y = static_cast<Sint32>(p.y);
            break;
        }
        case Kind::KeyDown:
        case Kind::KeyUp:
            e.type = p.kind == Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = windowId;
            e.key.state = p.kind == Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = FromKey(p.key);
            // FromSdl reads only the key code, but the console's back end gets the whole event, so
            // the physical key is filled in to match.
            e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
            break;
        case Kind::TouchDown:
        case Kind::TouchMove:
        case Kind::TouchUp:
            e.type = p.kind == Kind::TouchDown   ? SDL_FINGERDOWN
                     : p.kind == Kind::TouchMove ? SDL_FINGERMOTION
                                                 : SDL_FINGERUP;
            // FromSdl ignores the touch device, so one fixed id does for all posted fingers; the
            // finger id tells them apart.
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = p.finger;
            e.tfinger.x = p.x;
            e.tfinger.y = p.y;
            e.tfinger.pressure = p.kind == Kind::TouchUp ? 0.0f : 1.0f;
            e.tfinger.windowID = windowId;
            break;
        default: e.type = SDL_QUIT; break;
    }
    return e;
}

// The first haptic device that can rumble; SDL's haptic part runs only while it is open.
class SdlHapticMotor final : public engine::HapticMotor {
public:
    // Takes over an open device that is ready to rumble, along with one start of SDL's haptic
    // subsystem; the destructor gives back both.
    explicit SdlHapticMotor(SDL_Haptic* haptic) : haptic_(haptic) {}
    ~SdlHapticMotor() override {
        // The device has to be closed while its subsystem still runs.
        SDL_HapticClose(haptic_);
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
    // A copy would close the same device a second time.
    SdlHapticMotor(const SdlHapticMotor&) = delete;
    SdlHapticMotor& operator=(const SdlHapticMotor&) = delete;

    // Null when haptics cannot start or no device rumbles. The start of the subsystem is balanced
    // on each way out: by the motor's destructor on success, by the call at the end otherwise.
    static std::unique_ptr<engine::HapticMotor> Open() {
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return nullptr;
        for (int i = 0; i < SDL_NumHaptics(); ++i) {
            SDL_Haptic* haptic = SDL_HapticOpen(i);
            if (haptic == nullptr) continue;
            if (SDL_HapticRumbleSupported(haptic) == SDL_TRUE && SDL_HapticRumbleInit(haptic) == 0)
                return std::make_unique<SdlHapticMotor>(haptic);
            // It opened but cannot rumble, so it is closed before the next one is tried.
            SDL_HapticClose(haptic);
        }
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        return nullptr;
    }

    // A device that went away mid-run fails the call, which is all there is to it.
    void Play(engine::HapticPulse /*pulse*/, engine::HapticShape shape) override {
        // A strength of 1.7 plays as 1. A negative duration becomes 0; cast directly to unsigned,
        // -5 would be a rumble of some 49 days.
        SDL_HapticRumblePlay(haptic_, std::clamp(shape.strength, 0.0f, 1.0f),
                             static_cast<Uint32>(std::max(shape.milliseconds, 0)));
    }

private:
    SDL_Haptic* haptic_;
};

// Owns the window, its OpenGL context and one start of SDL's video and event subsystems. Open
// fills the members in order and the destructor undoes those that were reached, so a platform
// whose Open failed halfway can be destroyed like any other. The console's input is not among
// them: StopConsoleInput belongs before destruction.
class SdlPlatform final : public Platform {
public:
    ~SdlPlatform() override {
        // In reverse order of their making: the context goes before its window, and SDL's video
        // part last.
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool Open(const PlatformOptions& options, std::string* error);

    void PollEvents(const std::function<void(const PlatformEvent&)>& handle) override {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
            // The console sees each event first, including those FromSdl turns down, such as text
            // input.
            if (console_) ImGui_ImplSDL2_ProcessEvent(&e);
            PlatformEvent p;
            if (FromSdl(e, p)) handle(p);
        }
    }
    void PostEvent(const PlatformEvent& event) override {
        SDL_Event e = ToSdl(event, SDL_GetWindowID(window_));
        // SDL copies the event into its queue, so the local one may go. It is handled by a later
        // poll, or by the one in progress if a handler posted it.
        SDL_PushEvent(&e);
    }
    void RunFrames(const std::function<bool()>& frame) override {
        // The frame function does the work; this blocks until it returns false.
        while (frame()) {
        }
    }

    // Pixels to draw into, while WindowSize gives screen coordinates: a window of 800×600 can have
    // a drawable of 1600×1200 on a high-density display.
    void DrawableSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(window_, &width, &height); }
    void WindowSize(int& width, int& height) const override { SDL_GetWindowSize(window_, &width, &height); }
    bool ResizeWindow(int width, int height) override {
        if (width <= 0 || height <= 0) return false;
        SDL_SetWindowSize(window_, width, height);
        // True means the size was asked for. The window system may settle on another, so the real
        // one has to be read back.
        return true;
    }

    void MakeCurrent() override { SDL_GL_MakeCurrent(window_, context_); }
    void SwapBuffers() override { SDL_GL_SwapWindow(window_); }
    // False when the driver refuses the interval.
    bool SetVSync(bool on) override { return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }

    double Seconds() const override {
        // The counter starts at an arbitrary point, so only differences between two readings mean
        // anything. Both are made double before the division to keep the fraction of a second.
        return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
    }
    // Cut to whole milliseconds: 0.0025 asks for 2, and anything under 0.001 for 0. The seconds
    // must not be negative, as the cast to unsigned has no defined result for them.
    void Sleep(double seconds) override { SDL_Delay(static_cast<Uint32>(seconds * 1000.0)); }

    void ShowCursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
    std::string Describe() const override {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver != nullptr ? driver : "unknown";
    }

    bool StartConsoleInput() override {
        // Needs the window and context from Open and a current ImGui context. The result also
        // decides whether PollEvents passes events on to the console.
        console_ = ImGui_ImplSDL2_InitForOpenGL(window_, context_);
        return console_;
    }
    void ConsoleNewFrame() override { ImGui_ImplSDL2_NewFrame(); }
    void StopConsoleInput() override {
        // The flag makes a second stop, or one without a start, do nothing.
        if (console_) ImGui_ImplSDL2_Shutdown();
        console_ = false;
    }
    std::unique_ptr<engine::HapticMotor> OpenHapticMotor() override { return SdlHapticMotor::Open(); }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool started_ = false;
    bool console_ = false;
};

bool SdlPlatform::Open(const PlatformOptions& options, std::string* error) {
    // Adds SDL's last error to the reason, so it has to run before another SDL call can replace
    // that error. What was already opened is left to the destructor.
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why) + SDL_GetError();
        return false;
    };
    // Our own pointer ids for touches: SDL must not turn them into mouse events too.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The other way round as well: otherwise one click could arrive both as a mouse button and as
    // a finger.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // By default SDL asks X11 window managers to switch compositing off for its window; this
    // leaves it on. The hint has to be set before the window is made.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot start SDL video: ");
    // Set only after the start succeeded, so the destructor never takes back a start that did not
    // happen.
    started_ = true;
    // The attributes have to be in place before the window is created, since its pixel format is
    // chosen from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlVersion.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlVersion.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        kGlVersion.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(1, options.width), std::max(1, options.height), flags);
    if (window_ == nullptr) return fail("cannot open a window: ");
    // From here on the context needs the window, which must outlive it.
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) return fail(std::string("cannot make an ") + kGlVersion.name + " context: ");
    SDL_GL_MakeCurrent(window_, context_);
    return true;
}

}  // namespace

// Looks only at the environment and connects to nothing, so Open can still fail after a true. A
// variable that is set but empty counts as not set.
bool DisplayAvailable() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return true;
    return false;
}

std::unique_ptr<Platform> OpenPlatform(const PlatformOptions& options, std::string* error) {
    auto platform = std::make_unique<SdlPlatform>();
    // On failure the half-opened platform is destroyed on return; the error text is a copy made
    // before that.
    if (!platform->Open(options, error)) return nullptr;
    return platform;
}

}  // namespace render

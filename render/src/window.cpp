/*
 * Opens an SDL window with an OpenGL 3.3 context, draws the game and a debug console into it, and
 * feeds its input to the engine. Window::Open builds everything in order and hooks Draw into the
 * app's Render slot, so a frame is drawn while the app ticks. RunFrameLoop repeats the cycle of
 * ProcessEvents, Tick and Present. Events go to the console first and reach the game only where
 * the console does not claim them. Window coordinates count from the top left and engine
 * coordinates from the bottom left in drawable pixels, with ToScreen and ToWindow converting
 * between them. The Post methods queue made-up events that take the same path as real ones.
 */
#include "render/window.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/device.hpp"
#include "engine/keyboard.hpp"
#include "engine/log.hpp"
#include "engine/render_target.hpp"
#include "engine/ui.hpp"
#include "engine/ui_input.hpp"
#include "render/image.hpp"

namespace render {
namespace {

// Fingers get ids from 1 upwards, in HandleEvent, so no touch can collide with the mouse.
constexpr int kMousePointer = 0;

// Letters, digits and function keys are mapped by offset, which needs both enums to run in the
// same order without gaps: SDLK_c is 2 past SDLK_a and becomes A + 2. Unlisted keys become None.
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

// Searches for the key that ToKey maps to this one, so the pairs are written down only once. A
// named key added to ToKey must join the first list here too, or PostKey cannot send it. None
// matches no candidate and gives SDLK_UNKNOWN.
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

// The time is UTC and counted in whole seconds, so two calls within a second return the same name;
// the F12 handler adds a counter.
std::string TimestampName() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "hushvale-%Y%m%d-%H%M%S", &tm);
    return buf;
}

// ToTexture and ReadPixels of the engine read the framebuffers the renderer drew into.
class FramebufferReader final : public engine::RenderTargetReader {
public:
    explicit FramebufferReader(Renderer& renderer) : renderer_(renderer) {}
    // Reads into a local picture first, so the caller's texture is untouched when this returns
    // false.
    bool Read(const engine::RenderTexture& target, engine::Texture2D& into) override {
        engine::Texture2D picture;
        if (!renderer_.ReadTarget(target.Id(), picture)) return false;
        // The framebuffer may still have the size it was last drawn at; a picture that does not
        // fit the target counts as a failed read.
        if (picture.Width() != target.Width() || picture.Height() != target.Height()) return false;
        into = std::move(picture);
        return true;
    }

private:
    // Not owned. The window's destructor takes the reader away from the engine before it frees the
    // renderer.
    Renderer& renderer_;
};

}  // namespace

// Looks only at the environment and does not try to connect; a variable that is set but empty
// counts as missing.
bool DisplayAvailable() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return true;
    return false;
}

Window::Window(engine::Application& app, const WindowOptions& options) : app_(app), options_(options) {}

// Each step records what it started in the window object. A failure returns early, and the
// destructor of the half-built window undoes just the steps that were reached.
std::unique_ptr<Window> Window::Open(engine::Application& app, const WindowOptions& options, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Window> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::unique_ptr<Window> w(new Window(app, options));
    // Our own pointer ids for touches: SDL must not turn them into mouse events too.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start SDL video: ") + SDL_GetError());
    w->sdlStarted_ = true;
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(1, options.width), std::max(1, options.height), flags);
    if (w->window_ == nullptr) return fail(std::string("cannot open a window: ") + SDL_GetError());
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_ == nullptr) return fail(std::string("cannot make an OpenGL 3.3 core context: ") + SDL_GetError());
    // The renderer and the console's backend make GL calls while they start, so the context has to
    // be current from here on.
    SDL_GL_MakeCurrent(w->window_, w->context_);
    w->ApplyVSync(options.vsync ? 1 : 0);
    // Tells the device what was applied, so that the first Present sees no difference to act on.
    app.Device().SetVSyncCount(w->vsync_);

    std::string why;
    // The fonts come before the renderer because the renderer is built on them.
    w->fonts_ = FontLibrary::Open({}, &why);
    if (!w->fonts_) return fail(why);
    w->renderer_ = Renderer::Create(w->fonts_, &why);
    if (!w->renderer_) return fail(why);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the game
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(w->window_, w->context_) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui::DestroyContext();
        return fail("cannot start the debug console");
    }
    // From here on the destructor is responsible for shutting down the backends and the ImGui
    // context.
    w->imguiStarted_ = true;

    w->UpdateSize();
    app.Service<engine::UiSystem>().SetTextMeasurer(std::make_shared<TtfTextMeasurer>(w->fonts_));
    w->reader_ = std::make_shared<FramebufferReader>(*w->renderer_);
    app.Service<engine::RenderTargets>().SetReader(w->reader_);
    // The hook holds a plain pointer to the window, so the destructor must remove it before
    // anything else goes. The app is held by reference and has to outlive the window.
    w->hook_ = app.AddFrameHook(engine::FrameSlot::Render, [raw = w.get()] { raw->Draw(); });
    // Starts the frame timer after the slow setup, which would otherwise count towards the first
    // frame's time.
    w->lastCounter_ = SDL_GetPerformanceCounter();
    const char* driver = SDL_GetCurrentVideoDriver();
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    engine::Log::Info(fmt::format("Window {}x{} on the {} video driver, OpenGL {}.", w->width_, w->height_,
                                  driver != nullptr ? driver : "unknown", version != nullptr ? version : "unknown"));
    return w;
}

// Takes down in reverse: first the engine's links to this window, then the console, the renderer,
// the context and the window. The checks let it run on a window that Open gave up on halfway.
Window::~Window() {
    if (hook_ != 0) app_.RemoveFrameHook(hook_);
    // The scene's texts measure with the headless estimate again once the fonts are gone.
    if (auto* ui = app_.FindService<engine::UiSystem>(); ui != nullptr && fonts_) ui->SetTextMeasurer(nullptr);
    // The reader is cleared only if it is still this window's own; one installed later by someone
    // else stays.
    if (auto* targets = app_.FindService<engine::RenderTargets>(); targets != nullptr && targets->Reader() == reader_)
        targets->SetReader(nullptr);
    // The OpenGL backend deletes its GL objects here, so this has to come before the context is
    // deleted.
    if (imguiStarted_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    renderer_.reset();  // its GL objects go while the context is current
    fonts_.reset();
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Keeps two sizes: width_ and height_ in drawable pixels, windowWidth_ and windowHeight_ in the
// units of mouse events. On a high-DPI display they differ.
void Window::UpdateSize() {
    const int oldWidth = width_;
    const int oldHeight = height_;
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
    // With nothing to draw on, the device keeps the resolution it had.
    if (width_ <= 0 || height_ <= 0) return;
    engine::DeviceServices& device = app_.Device();
    device.SetResolution(width_, height_);
    // A scene drawn smaller keeps its share of a window that changes size.
    if (oldWidth > 0 && oldHeight > 0 && device.RenderWidth() > 0 && device.RenderHeight() > 0 &&
        (oldWidth != width_ || oldHeight != height_)) {
        const auto scaled = [](int render, int now, int before) {
            // A scene 960 wide in a window going from 1920 to 1280 becomes 960 * 1280 / 1920 =
            // 640. Doubles avoid overflow in the product, and the result never falls below one
            // pixel.
            return std::max(1, static_cast<int>(std::lround(static_cast<double>(render) * now / before)));
        };
        device.SetRenderResolution(scaled(device.RenderWidth(), width_, oldWidth),
                                   scaled(device.RenderHeight(), height_, oldHeight));
    }
}

// The device's render size counts only when both of its sides are positive; otherwise the scene is
// drawn at the window's full pixel size.
void Window::SceneSize(int& width, int& height) const {
    const engine::DeviceServices& device = app_.Device();
    width = device.RenderWidth() > 0 && device.RenderHeight() > 0 ? device.RenderWidth() : width_;
    height = device.RenderWidth() > 0 && device.RenderHeight() > 0 ? device.RenderHeight() : height_;
}

// Empty until the first mouse event has arrived.
std::optional<engine::Vector2> Window::MousePosition() const {
    if (!consoleMouse_) return std::nullopt;
    return ToScreen(consoleMouse_->x, consoleMouse_->y);
}

void Window::ShowSystemCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

// For a window of 800x600 with 1600x1200 pixels, the pointer at (100, 50) becomes (100.5 * 2, 1200
// - 50.5 * 2) = (201, 1099).
engine::Vector2 Window::ToScreen(float wx, float wy) const {
    const float sx = windowWidth_ > 0 ? static_cast<float>(width_) / static_cast<float>(windowWidth_) : 1.0f;
    const float sy = windowHeight_ > 0 ? static_cast<float>(height_) / static_cast<float>(windowHeight_) : 1.0f;
    // The centre of the pixel under the pointer, counted from the bottom.
    return {(wx + 0.5f) * sx, static_cast<float>(height_) - (wy + 0.5f) * sy};
}

// The inverse of ToScreen: with the same sizes (201, 1099) gives 100.5 and 50.5, and rounding down
// removes the half again, leaving (100, 50).
void Window::ToWindow(engine::Vector2 screen, int& wx, int& wy) const {
    const float sx = width_ > 0 ? static_cast<float>(windowWidth_) / static_cast<float>(width_) : 1.0f;
    const float sy = height_ > 0 ? static_cast<float>(windowHeight_) / static_cast<float>(height_) : 1.0f;
    wx = static_cast<int>(std::floor(screen.x * sx));
    wy = static_cast<int>(std::floor((static_cast<float>(height_) - screen.y) * sy));
}

// ImGui works out WantCaptureMouse when a frame begins, so the answer reflects the last frame
// drawn. A hidden console never claims the mouse.
bool Window::ConsoleWantsMouse() const { return console_.Visible() && ImGui::GetIO().WantCaptureMouse; }

void Window::ProcessEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) HandleEvent(e);
}

// Every event passes three stages: ImGui, the console's own record of the mouse, and then the
// engine. Mouse events that SDL made from touches are left out of the last two, since fingers are
// handled on their own.
void Window::HandleEvent(const SDL_Event& e) {
    if (imguiStarted_) ImGui_ImplSDL2_ProcessEvent(&e);
    // The console follows the mouse events themselves (pushed ones too), not the pointer's polled state.
    if (e.type == SDL_MOUSEMOTION && e.motion.which != SDL_TOUCH_MOUSEID) {
        consoleMouse_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
    } else if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.which != SDL_TOUCH_MOUSEID &&
               e.button.button == SDL_BUTTON_LEFT) {
        consoleMouse_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
        consoleMouseHeld_ = e.type == SDL_MOUSEBUTTONDOWN;
        // Stays set until Draw has shown it to the console, even if the release arrives in the
        // same batch of events.
        if (consoleMouseHeld_) consoleMousePressed_ = true;
    }
    auto& input = app_.Service<engine::UiInput>();
    const bool consoleMouse = ConsoleWantsMouse();
    const bool consoleKeys = console_.Visible() && ImGui::GetIO().WantCaptureKeyboard;
    switch (e.type) {
        case SDL_QUIT: closeRequested_ = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closeRequested_ = true; break;
                // SDL can send both events for a single resize. The second finds the size
                // unchanged, so the scene is not scaled twice.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: UpdateSize(); break;
                case SDL_WINDOWEVENT_LEAVE: input.PointerLeave(kMousePointer); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: app_.Focus(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    app_.Focus(false);
                    // Keys let go while another window has the focus send no release here, so all
                    // are released now.
                    app_.Service<engine::Keyboard>().ReleaseAll();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // The flag keeps pauses paired: a repeated minimise event does not pause the
                    // app again.
                    if (!minimized_) app_.Pause(true);
                    minimized_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    // Restored also follows un-maximising: only a minimised window resumes the game.
                    if (minimized_) app_.Pause(false);
                    minimized_ = false;
                    break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A press over the console never reaches the game, which also keeps the game from
            // seeing its release below.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || consoleMouse) break;
            input.PointerDown(kMousePointer, ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            // A press the game took gets its release even over the console.
            if (consoleMouse && !input.IsPressed(kMousePointer)) break;
            input.PointerUp(kMousePointer, ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // Over the console the game's pointer leaves, so nothing stays hovered beneath it. A
            // drag that began in the game goes on until its release.
            if (consoleMouse && !input.IsPressed(kMousePointer)) {
                input.PointerLeave(kMousePointer);
                break;
            }
            input.PointerMove(kMousePointer, ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fingers come normalised to the window; their ids are small per touch device on most systems.
            const int id = 1 + static_cast<int>(e.tfinger.fingerId & 0xffff);
            // SDL counts y from the top and the engine from the bottom: y = 0.25 in a window 800
            // pixels high becomes 600.
            const engine::Vector2 p{e.tfinger.x * static_cast<float>(width_),
                                    (1.0f - e.tfinger.y) * static_cast<float>(height_)};
            if (e.type == SDL_FINGERDOWN) {
                if (!consoleMouse) input.PointerDown(id, p);
            } else if (e.type == SDL_FINGERMOTION) {
                // A finger the game already holds is followed across the console, so its drag does
                // not break off.
                if (!consoleMouse || input.IsPressed(id)) input.PointerMove(id, p);
            } else {
                if (!consoleMouse || input.IsPressed(id)) input.PointerUp(id, p);
                // A lifted finger is nowhere, unlike a mouse after its button comes up, so its
                // pointer is removed after the release.
                input.PointerLeave(id);
            }
            break;
        }
        case SDL_KEYDOWN:
            // Only the first key-down toggles; the repeats of a held key would make the console
            // flicker.
            if (e.key.keysym.sym == SDLK_F1 && e.key.repeat == 0) {
                console_.Toggle();
                break;
            }
            if (e.key.keysym.sym == SDLK_F12 && e.key.repeat == 0) {
                // The first screenshot has no suffix and the next ones get -1, -2 and so on. The
                // file is written by the next Present that has a drawn frame.
                RequestScreenshot(options_.screenshotFolder + "/" + TimestampName() +
                                  (screenshotCount_ > 0 ? fmt::format("-{}", screenshotCount_) : "") + ".png");
                ++screenshotCount_;
                break;
            }
            if (!consoleKeys) app_.Service<engine::Keyboard>().Press(ToKey(e.key.keysym.sym));
            break;
        case SDL_KEYUP:
            // Releases always go through, so no key stays held behind the console.
            app_.Service<engine::Keyboard>().Release(ToKey(e.key.keysym.sym));
            break;
        default: break;
    }
}

// Runs inside the app's tick, through the hook set in Open. The scene is drawn first and the
// console goes on top of it; showing the result is left to Present.
void Window::Draw() {
    const std::uint64_t now = SDL_GetPerformanceCounter();
    // Real time between two draws, in seconds. It is only handed to the console; the game's own
    // step comes from RunFrameLoop.
    frameSeconds_ = static_cast<double>(now - lastCounter_) / static_cast<double>(SDL_GetPerformanceFrequency());
    lastCounter_ = now;
    SDL_GL_MakeCurrent(window_, context_);
    int sceneWidth = 0;
    int sceneHeight = 0;
    SceneSize(sceneWidth, sceneHeight);
    renderer_->DrawFrame(app_, width_, height_, sceneWidth, sceneHeight);
    if (imguiStarted_) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        // Must stay between the two NewFrame calls: the SDL backend's writes the polled mouse
        // state, which this replaces, and ImGui::NewFrame then reads it. Posted events move no
        // real pointer, so polling would miss them.
        if (consoleMouse_) io.MousePos = ImVec2(consoleMouse_->x, consoleMouse_->y);
        // A press and release between two frames still counts as a press for this frame.
        io.MouseDown[0] = consoleMouseHeld_ || consoleMousePressed_;
        consoleMousePressed_ = false;
        ImGui::NewFrame();
        console_.Draw(app_, frameSeconds_);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    // Until this is set, Capture returns an empty picture and Present holds back a requested
    // screenshot.
    drawn_ = true;
}

// Takes engine coordinates. Nothing happens at once: the event waits in SDL's queue for the next
// ProcessEvents. The zeroed fields leave the mouse id at 0, so HandleEvent does not take it for a
// touch.
void Window::PostMouseMove(engine::Vector2 screen) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window_);
    ToWindow(screen, e.motion.x, e.motion.y);
    SDL_PushEvent(&e);
}

void Window::PostMouseButton(engine::Vector2 screen, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window_);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    ToWindow(screen, e.button.x, e.button.y);
    SDL_PushEvent(&e);
}

// A key that FromKey does not know is sent as SDLK_UNKNOWN and arrives at the keyboard as None.
void Window::PostKey(engine::KeyCode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window_);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = FromKey(key);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    SDL_PushEvent(&e);
}

// Undoes the scaling that HandleEvent applies to fingers: y = 600 in a window 800 pixels high is
// sent as 1 - 600 / 800 = 0.25. Finger 0 arrives as pointer 1.
void Window::PostTouch(int finger, engine::Vector2 screen, TouchPhase phase) {
    SDL_Event e{};
    e.type = phase == TouchPhase::Down ? SDL_FINGERDOWN : phase == TouchPhase::Move ? SDL_FINGERMOTION : SDL_FINGERUP;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = width_ > 0 ? screen.x / static_cast<float>(width_) : 0.0f;
    e.tfinger.y = height_ > 0 ? 1.0f - screen.y / static_cast<float>(height_) : 0.0f;
    e.tfinger.pressure = phase == TouchPhase::Up ? 0.0f : 1.0f;
    e.tfinger.windowID = SDL_GetWindowID(window_);
    SDL_PushEvent(&e);
}

// Sets CloseRequested once the event is processed, so RunFrameLoop ends just as if the user had
// closed the window.
void Window::PostClose() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

engine::Texture2D Window::Capture() const {
    if (!drawn_) return {};
    return renderer_->ReadPixels(width_, height_);
}

// There is room for one request, so a second before the next Present replaces the first. An empty
// path is refused because an empty string means that nothing is pending.
bool Window::RequestScreenshot(std::string path) {
    if (path.empty()) return false;
    pendingScreenshot_ = std::move(path);
    return true;
}

bool Window::SaveScreenshot(const std::string& path) const {
    std::string why;
    const engine::Texture2D image = Capture();
    // A width of zero is how Capture reports that no frame has been drawn.
    if (image.Width() == 0) {
        engine::Log::Error("No frame drawn yet; no screenshot written to " + path + ".");
        return false;
    }
    if (!WritePng(path, image, &why)) {
        engine::Log::Error("Cannot write the screenshot " + path + ": " + why);
        return false;
    }
    engine::Log::Info("Screenshot written to " + path + ".");
    return true;
}

// Any positive count becomes an interval of 1. The count asked for is remembered even when the
// driver refuses it; otherwise Present would see a difference and try again every frame.
void Window::ApplyVSync(int count) {
    vsync_ = count;
    if (SDL_GL_SetSwapInterval(count > 0 ? 1 : 0) != 0 && count > 0)
        engine::Log::Info("The display does not sync to its refresh; the frame loop paces itself.");
}

void Window::Present() {
    // The game may switch vertical sync at any time through the device services.
    if (app_.Device().VSyncCount() != vsync_) ApplyVSync(app_.Device().VSyncCount());
    // Has to happen before the swap, after which the back buffer's content is undefined. A request
    // made before the first frame waits for it.
    if (!pendingScreenshot_.empty() && drawn_) {
        SaveScreenshot(pendingScreenshot_);
        // Cleared whether or not the file could be written, so a bad path logs one error and not
        // one per frame.
        pendingScreenshot_.clear();
    }
    SDL_GL_SwapWindow(window_);
}

// Returns true when the window was closed, and false when the app quit, the stop flag was raised
// or the time ran out. Events come before the tick, so input acts in the same frame.
bool RunFrameLoop(engine::Application& app, Window& window, const RunOptions& options) {
    using Clock = std::chrono::steady_clock;
    auto& clock = app.Clock();
    auto previous = Clock::now();
    bool screenshotTaken = false;
    while (true) {
        window.ProcessEvents();
        if (window.CloseRequested()) {
            // Closing the window is leaving the app: it pauses first, as a phone would, then quits.
            engine::Log::Info("The window was closed after " + std::to_string(clock.frameCount) + " frames.");
            app.Pause(true);
            app.Quit();
            return true;
        }
        if (app.QuitRequested() || (options.stop != nullptr && options.stop->load())) break;
        const auto now = Clock::now();
        // A long stall, such as a dragged window or a breakpoint, advances the game by a quarter
        // of a second at most: 3 s still become 0.25.
        const double dt = std::min(0.25, std::chrono::duration<double>(now - previous).count());
        previous = now;
        app.Tick(dt);
        // The small tolerance keeps rounding in the clock's sum from costing an extra frame.
        // Without a time limit the loop never ends here.
        const bool done = options.seconds && clock.realtimeSinceStartup + 1e-9 >= *options.seconds;
        if (done && !options.screenshot.empty()) {
            // Asked for after the last tick and before Present, so the picture shows the final
            // frame.
            window.RequestScreenshot(options.screenshot);
            screenshotTaken = true;
        }
        window.Present();
        if (done) break;
        // Vsync paces a visible window; a hidden one or a virtual display would spin without this.
        const int fps = app.Device().TargetFrameRate() > 0 ? app.Device().TargetFrameRate() : 60;
        // Measured from the start of the frame, so the time spent in Tick and Present counts. At
        // 60 frames a second a frame lasts 16.7 ms; after 6 ms of work 10.7 are left, cut to a
        // delay of 10.
        const auto frameEnd =
            now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const auto left = frameEnd - Clock::now();
        if (left > std::chrono::milliseconds(1))
            SDL_Delay(static_cast<Uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    }
    engine::Log::Info("Ran " + std::to_string(clock.frameCount) + " frames (" +
                      std::to_string(clock.realtimeSinceStartup) + " s) in the window.");
    // Reached with no picture taken when a quit or the stop flag ended the loop early.
    if (!options.screenshot.empty() && !screenshotTaken)
        engine::Log::Warning("The run ended before its time was up; no screenshot written to " + options.screenshot +
                             ".");
    return false;
}

}  // namespace render

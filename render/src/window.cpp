/*
 * Ties a platform, the renderer and the debug console to the engine's application. Platform events
 * come in through ProcessEvents and are shared out between console and game, the application's
 * render hook calls Draw, and Present saves a requested screenshot and shows the frame. Positions
 * change units on the way: events use window units from the top left, the game uses drawable
 * pixels from the bottom left. Opening and closing depend on order, since the renderer's GL
 * objects need the platform's context and the application holds pointers into the window until
 * they are withdrawn.
 */
#include "render/window.hpp"

#include <fmt/format.h>

#include "gl.hpp"
// Dear ImGui's core is a desktop library only: the browser build has no console to draw.
#ifdef __EMSCRIPTEN__
#define HUSHVALE_CONSOLE 0
#else
#define HUSHVALE_CONSOLE 1
#endif
#if HUSHVALE_CONSOLE
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#endif

#include <algorithm>
#include <cmath>
#include <ctime>

#include "engine/device.hpp"
#include "engine/haptics.hpp"
#include "engine/keyboard.hpp"
#include "engine/log.hpp"
#include "engine/looks.hpp"
#include "engine/render_target.hpp"
#include "engine/ui.hpp"
#include "engine/ui_input.hpp"
#include "gl_version.hpp"
#include "render/image.hpp"

namespace render {
namespace {

// Fingers take the ids from 1 up in HandleTouch, so mouse and touch stay separate pointers.
constexpr int kMousePointer = 0;
using Kind = PlatformEvent::Kind;

// The time is UTC, to the second; the caller adds a counter to tell later screenshots apart.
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
    // Reads into a picture of its own first, so the caller's texture stays untouched when the
    // target cannot be read or its size no longer matches.
    bool Read(const engine::RenderTexture& target, engine::Texture2D& into) override {
        engine::Texture2D picture;
        if (!renderer_.ReadTarget(target.Id(), picture)) return false;
        if (picture.Width() != target.Width() || picture.Height() != target.Height()) return false;
        into = std::move(picture);
        return true;
    }

private:
    Renderer& renderer_;
};

}  // namespace

float Platform::PixelDensity() const {
    int drawable = 0, unused = 0, window = 0;
    DrawableSize(drawable, unused);
    WindowSize(window, unused);
    // 1600 drawable pixels over a window width of 800 give 2; a window without width counts as 1.
    return window > 0 ? static_cast<float>(drawable) / static_cast<float>(window) : 1.0f;
}

Window::Window(engine::Application& app, std::unique_ptr<Platform> platform, const WindowOptions& options)
    : app_(app), options_(options), platform_(std::move(platform)) {}

// Makes the system's own platform and hands it to the other Open, which does the rest.
std::unique_ptr<Window> Window::Open(engine::Application& app, const WindowOptions& options, std::string* error) {
    PlatformOptions platform;
    platform.width = options.width;
    platform.height = options.height;
    platform.title = options.title;
    platform.hidden = options.hidden;
    auto opened = OpenPlatform(platform, error);
    if (!opened) return nullptr;
    return Open(app, std::move(opened), options, error);
}

std::unique_ptr<Window> Window::Open(engine::Application& app, std::unique_ptr<Platform> platform,
                                     const WindowOptions& options, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Window> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // From here on an early return destroys the window, so the destructor has to cope with one
    // that is only half set up.
    std::unique_ptr<Window> w(new Window(app, std::move(platform), options));
    w->ApplyVSync(options.vsync ? 1 : 0);
    // The device gets the same count that ApplyVSync stored, even if the display refused it;
    // otherwise Present would see a difference and apply it again.
    app.Device().SetVSyncCount(w->vsync_);

    std::string why;
    w->fonts_ = FontLibrary::Open({}, &why);
    if (!w->fonts_) return fail(why);
    // The GL objects are made here, so the platform must already have its context.
    w->renderer_ = Renderer::Create(w->fonts_, &why);
    if (!w->renderer_) return fail(why);
    if (!w->StartConsole()) return fail("cannot start the debug console");

    // The application learns the real resolution before the first frame is drawn.
    w->UpdateSize();
    app.Service<engine::UiSystem>().SetTextMeasurer(std::make_shared<TtfTextMeasurer>(w->fonts_));
    w->reader_ = std::make_shared<FramebufferReader>(*w->renderer_);
    app.Service<engine::RenderTargets>().SetReader(w->reader_);
    // The hook holds a plain pointer to the window, so the destructor must remove it.
    w->hook_ = app.AddFrameHook(engine::FrameSlot::Render, [raw = w.get()] { raw->Draw(); });
    app.Service<engine::Haptics>().SetMotor(w->platform_->OpenHapticMotor());
    // Starts the clock here, so the first frame's time is not counted from the platform's own
    // zero.
    w->lastSeconds_ = w->platform_->Seconds();
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    app.Service<engine::Looks>().AddConsoleOptions();
    engine::Log::Info(fmt::format("Window {}x{} on the {} video driver, OpenGL {}.", w->width_, w->height_,
                                  w->platform_->Describe(), version != nullptr ? version : "unknown"));
    return w;
}

// Starts Dear ImGui with the platform's input and the GL backend. On failure it undoes its own
// steps, because the destructor cleans up only when imguiStarted_ is set. Without a console it
// simply succeeds.
bool Window::StartConsole() {
#if HUSHVALE_CONSOLE
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the game
    ImGui::StyleColorsDark();
    if (!platform_->StartConsoleInput() || !ImGui_ImplOpenGL3_Init(detail::kGlVersion.glsl)) {
        platform_->StopConsoleInput();
        ImGui::DestroyContext();
        return false;
    }
    imguiStarted_ = true;
#endif
    return true;
}

// Withdraws what the application was given, then frees the parts in reverse order of their making.
// Services are looked up and tested, since one may not be there.
Window::~Window() {
    if (hook_ != 0) app_.RemoveFrameHook(hook_);
    // The scene's texts measure with the headless estimate again once the fonts are gone.
    if (auto* ui = app_.FindService<engine::UiSystem>(); ui != nullptr && fonts_) ui->SetTextMeasurer(nullptr);
    // Another reader may have been set since; only this window's own is taken away.
    if (auto* targets = app_.FindService<engine::RenderTargets>(); targets != nullptr && targets->Reader() == reader_)
        targets->SetReader(nullptr);
#if HUSHVALE_CONSOLE
    if (imguiStarted_) {
        ImGui_ImplOpenGL3_Shutdown();
        platform_->StopConsoleInput();
        ImGui::DestroyContext();
    }
#endif
    if (auto* haptics = app_.FindService<engine::Haptics>()) haptics->SetMotor(nullptr);  // before SDL goes
    renderer_.reset();  // its GL objects go while the context is current
    fonts_.reset();
    // Last, because the console's shutdown and the renderer's GL objects still need its context.
    platform_.reset();
}

void Window::UpdateSize() {
    const int oldWidth = width_;
    const int oldHeight = height_;
    platform_->DrawableSize(width_, height_);
    platform_->WindowSize(windowWidth_, windowHeight_);
    // A window with no area leaves the application's resolution at its last usable value.
    if (width_ <= 0 || height_ <= 0) return;
    engine::DeviceServices& device = app_.Device();
    device.SetResolution(width_, height_);
    // A scene drawn smaller keeps its share of a window that changes size.
    if (oldWidth > 0 && oldHeight > 0 && device.RenderWidth() > 0 && device.RenderHeight() > 0 &&
        (oldWidth != width_ || oldHeight != height_)) {
        const auto scaled = [](int render, int now, int before) {
            // A scene 500 wide in a window going from 1000 to 1600 becomes 500 * 1600 / 1000 =
            // 800. The double keeps the product from overflowing an int, and the result is at
            // least 1.
            return std::max(1, static_cast<int>(std::lround(static_cast<double>(render) * now / before)));
        };
        device.SetRenderResolution(scaled(device.RenderWidth(), width_, oldWidth),
                                   scaled(device.RenderHeight(), height_, oldHeight));
    }
}

void Window::SceneSize(int& width, int& height) const {
    const engine::DeviceServices& device = app_.Device();
    // The render size counts only when both sides are positive; otherwise the scene is drawn at
    // the window's full size.
    width = device.RenderWidth() > 0 && device.RenderHeight() > 0 ? device.RenderWidth() : width_;
    height = device.RenderWidth() > 0 && device.RenderHeight() > 0 ? device.RenderHeight() : height_;
}

std::optional<engine::Vector2> Window::MousePosition() const {
    if (!consoleMouse_) return std::nullopt;
    return ToScreen(consoleMouse_->x, consoleMouse_->y);
}

void Window::ShowSystemCursor(bool shown) { platform_->ShowCursor(shown); }

// With a window of 800 by 600 and a drawable of 1600 by 1200, window point (50, 0) becomes (50.5 *
// 2, 1200 - 0.5 * 2) = (101, 1199).
engine::Vector2 Window::ToScreen(float wx, float wy) const {
    const float sx = windowWidth_ > 0 ? static_cast<float>(width_) / static_cast<float>(windowWidth_) : 1.0f;
    const float sy = windowHeight_ > 0 ? static_cast<float>(height_) / static_cast<float>(windowHeight_) : 1.0f;
    // The centre of the pixel under the pointer, counted from the bottom.
    return {(wx + 0.5f) * sx, static_cast<float>(height_) - (wy + 0.5f) * sy};
}

// The way back from ToScreen. Rounding down undoes the half pixel added there: in the same window
// (101, 1199) gives 50.5 and 0.5, hence (50, 0).
void Window::ToWindow(engine::Vector2 screen, int& wx, int& wy) const {
    const float sx = width_ > 0 ? static_cast<float>(windowWidth_) / static_cast<float>(width_) : 1.0f;
    const float sy = height_ > 0 ? static_cast<float>(windowHeight_) / static_cast<float>(height_) : 1.0f;
    wx = static_cast<int>(std::floor(screen.x * sx));
    wy = static_cast<int>(std::floor((static_cast<float>(height_) - screen.y) * sy));
}

#if HUSHVALE_CONSOLE
// Dear ImGui works out its capture flags in NewFrame, so these answers come from the last frame
// drawn. A hidden console claims nothing.
bool Window::ConsoleWantsMouse() const { return console_.Visible() && ImGui::GetIO().WantCaptureMouse; }
bool Window::ConsoleWantsKeyboard() const { return console_.Visible() && ImGui::GetIO().WantCaptureKeyboard; }
#else
bool Window::ConsoleWantsMouse() const { return false; }
bool Window::ConsoleWantsKeyboard() const { return false; }
#endif

void Window::ProcessEvents() {
    platform_->PollEvents([this](const PlatformEvent& e) { HandleEvent(e); });
}

void Window::HandleEvent(const PlatformEvent& e) {
    // The console follows the mouse events themselves (pushed ones too), not the pointer's polled state.
    if (e.kind == Kind::MouseMove) {
        consoleMouse_ = {e.x, e.y};
    } else if (e.kind == Kind::MouseDown || e.kind == Kind::MouseUp) {
        consoleMouse_ = {e.x, e.y};
        consoleMouseHeld_ = e.kind == Kind::MouseDown;
        // Stays set until Draw has used it, even if the release arrives first.
        if (consoleMouseHeld_) consoleMousePressed_ = true;
    }
    auto& input = app_.Service<engine::UiInput>();
    const bool consoleMouse = ConsoleWantsMouse();
    switch (e.kind) {
        case Kind::MouseDown:
        case Kind::MouseUp:
        case Kind::MouseMove: HandleMouse(e, input, consoleMouse); break;
        case Kind::TouchDown:
        case Kind::TouchMove:
        case Kind::TouchUp: HandleTouch(e, input, consoleMouse); break;
        case Kind::KeyDown:
        case Kind::KeyUp: HandleKey(e); break;
        default: HandleWindowEvent(e, input); break;
    }
}

void Window::HandleWindowEvent(const PlatformEvent& e, engine::UiInput& input) {
    switch (e.kind) {
        case Kind::Quit: closeRequested_ = true; break;
        case Kind::Resized: UpdateSize(); break;
        case Kind::MouseLeft: input.PointerLeave(kMousePointer); break;
        case Kind::FocusGained: app_.Focus(true); break;
        case Kind::FocusLost:
            app_.Focus(false);
            // Releases made while another window has the focus do not arrive here, so held keys
            // would otherwise stay down.
            app_.Service<engine::Keyboard>().ReleaseAll();
            break;
        case Kind::Minimized:
            // A repeated Minimized must not pause twice; the flag pairs each pause with one
            // resume.
            if (!minimized_) app_.Pause(true);
            minimized_ = true;
            break;
        case Kind::Restored:
            // Restored also follows un-maximising: only a minimised window resumes the game.
            if (minimized_) app_.Pause(false);
            minimized_ = false;
            break;
        default: break;
    }
}

void Window::HandleMouse(const PlatformEvent& e, engine::UiInput& input, bool consoleMouse) {
    const engine::Vector2 at = ToScreen(e.x, e.y);
    if (e.kind == Kind::MouseDown) {
        if (!consoleMouse) input.PointerDown(kMousePointer, at);
    } else if (e.kind == Kind::MouseUp) {
        // A press the game took gets its release even over the console.
        if (!consoleMouse || input.IsPressed(kMousePointer)) input.PointerUp(kMousePointer, at);
    } else if (consoleMouse && !input.IsPressed(kMousePointer)) {
        input.PointerLeave(kMousePointer);
    } else {
        input.PointerMove(kMousePointer, at);
    }
}

void Window::HandleTouch(const PlatformEvent& e, engine::UiInput& input, bool consoleMouse) {
    // Finger 0 becomes pointer 1, since 0 is the mouse.
    const int id = 1 + e.finger;
    // Fingers come normalised to the window.
    const engine::Vector2 p{e.x * static_cast<float>(width_), (1.0f - e.y) * static_cast<float>(height_)};
    if (e.kind == Kind::TouchDown) {
        if (!consoleMouse) input.PointerDown(id, p);
    } else if (e.kind == Kind::TouchMove) {
        if (!consoleMouse || input.IsPressed(id)) input.PointerMove(id, p);
    } else {
        if (!consoleMouse || input.IsPressed(id)) input.PointerUp(id, p);
        // A lifted finger no longer points at anything, so its pointer is taken away even when the
        // console had the press.
        input.PointerLeave(id);
    }
}

void Window::HandleKey(const PlatformEvent& e) {
    auto& keyboard = app_.Service<engine::Keyboard>();
    if (e.kind == Kind::KeyUp) {
        // Releases always go through, so no key stays held behind the console.
        keyboard.Release(e.key);
        return;
    }
    // Without a console F1 goes to the game like other keys.
    if (HUSHVALE_CONSOLE && e.key == engine::KeyCode::F1 && !e.repeat) {
        console_.Toggle();
    } else if (e.key == engine::KeyCode::F12 && !e.repeat) {
        // The first name has no number and the second ends in "-1", so two shots within one second
        // do not overwrite each other.
        RequestScreenshot(options_.screenshotFolder + "/" + TimestampName() +
                          (screenshotCount_ > 0 ? fmt::format("-{}", screenshotCount_) : "") + ".png");
        ++screenshotCount_;
    } else if (!ConsoleWantsKeyboard()) {
        keyboard.Press(e.key);
    }
}

// Runs from the application's render hook. It takes the real time since the last frame for the
// console, draws the scene at its own size into the window, and puts the console on top.
void Window::Draw() {
    const double now = platform_->Seconds();
    frameSeconds_ = now - lastSeconds_;
    lastSeconds_ = now;
    platform_->MakeCurrent();
    int sceneWidth = 0;
    int sceneHeight = 0;
    SceneSize(sceneWidth, sceneHeight);
    renderer_->DrawFrame(app_, width_, height_, sceneWidth, sceneHeight);
#if HUSHVALE_CONSOLE
    if (imguiStarted_) {
        // The backend and the platform prepare their input before ImGui::NewFrame, which reads the
        // position and button set here.
        ImGui_ImplOpenGL3_NewFrame();
        platform_->ConsoleNewFrame();
        ImGuiIO& io = ImGui::GetIO();
        if (consoleMouse_) io.MousePos = ImVec2(consoleMouse_->x, consoleMouse_->y);
        // A press and release between two frames still counts as a press for this frame.
        io.MouseDown[0] = consoleMouseHeld_ || consoleMousePressed_;
        // Cleared once used, so a quick click lasts exactly one frame.
        consoleMousePressed_ = false;
        ImGui::NewFrame();
        console_.Draw(app_, frameSeconds_);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
#endif
    // From now on Capture has a picture to read.
    drawn_ = true;
}

// Rounds to whole window units, as ToScreen expects: it adds the half pixel again when the event
// is handled.
PlatformEvent Window::MouseEvent(PlatformEvent::Kind kind, engine::Vector2 screen) const {
    PlatformEvent e;
    e.kind = kind;
    int x = 0, y = 0;
    ToWindow(screen, x, y);
    e.x = static_cast<float>(x);
    e.y = static_cast<float>(y);
    return e;
}

// Posted input joins the platform's queue and is handled by ProcessEvents like real input, so the
// console can claim it too.
void Window::PostMouseMove(engine::Vector2 screen) { platform_->PostEvent(MouseEvent(Kind::MouseMove, screen)); }

void Window::PostMouseButton(engine::Vector2 screen, bool down) {
    platform_->PostEvent(MouseEvent(down ? Kind::MouseDown : Kind::MouseUp, screen));
}

void Window::PostKey(engine::KeyCode key, bool down) {
    PlatformEvent e;
    e.kind = down ? Kind::KeyDown : Kind::KeyUp;
    e.key = key;
    platform_->PostEvent(e);
}

// The inverse of HandleTouch: at a height of 600, y = 150 is posted as 1 - 150 / 600 = 0.75 and
// comes back as 150.
void Window::PostTouch(int finger, engine::Vector2 screen, TouchPhase phase) {
    PlatformEvent e;
    e.kind = phase == TouchPhase::Down ? Kind::TouchDown : phase == TouchPhase::Move ? Kind::TouchMove : Kind::TouchUp;
    e.finger = finger;
    e.x = width_ > 0 ? screen.x / static_cast<float>(width_) : 0.0f;
    e.y = height_ > 0 ? 1.0f - screen.y / static_cast<float>(height_) : 0.0f;
    platform_->PostEvent(e);
}

// The event is left as built by default, so its default kind decides what HandleEvent does.
void Window::PostClose() { platform_->PostEvent(PlatformEvent{}); }

engine::Texture2D Window::Capture() const {
    if (!drawn_) return {};
    return renderer_->ReadPixels(width_, height_);
}

// Only notes the path; Present writes the file. A second request before then replaces the first.
bool Window::RequestScreenshot(std::string path) {
    if (path.empty()) return false;
    pendingScreenshot_ = std::move(path);
    return true;
}

bool Window::SaveScreenshot(const std::string& path) const {
    std::string why;
    const engine::Texture2D image = Capture();
    // An empty picture is how Capture says that nothing has been drawn.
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

void Window::ApplyVSync(int count) {
    // Stored even if the display refuses, so Present does not try again each frame.
    vsync_ = count;
    if (!platform_->SetVSync(count > 0) && count > 0)
        engine::Log::Info("The display does not sync to its refresh; the frame loop paces itself.");
}

void Window::Present() {
    // The game may switch vertical sync at any time through the device services.
    if (app_.Device().VSyncCount() != vsync_) ApplyVSync(app_.Device().VSyncCount());
    // The picture is read before the swap, since a back buffer's contents are undefined
    // afterwards. A request made before the first drawn frame waits for it.
    if (!pendingScreenshot_.empty() && drawn_) {
        SaveScreenshot(pendingScreenshot_);
        // Cleared even when writing failed, so the error is logged once and not on every frame.
        pendingScreenshot_.clear();
    }
    platform_->SwapBuffers();
}

}  // namespace render

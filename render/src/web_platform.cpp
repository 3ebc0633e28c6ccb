// The browser's platform: the page's canvas with a WebGL2 context, its pointer, touch and key events,
// the page's visibility as focus and pause, the browser's animation frames and its clock.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string_view>

#include "gl_version.hpp"
#include "render/platform.hpp"

namespace render {
namespace {

using Kind = PlatformEvent::Kind;
// The script in ShowCursor spells this selector out again, because EM_ASM text cannot see a C++
// constant; the two must stay the same.
constexpr const char* kCanvas = "#canvas";

// Translates the browser's name for a physical key, which does not depend on the keyboard layout.
// Letters, digits and function keys are computed by offset, so their enum values must be
// consecutive: "KeyC" gives 'C' - 'A' = 2, hence A + 2. A name not covered gives None, which OnKey
// leaves to the browser.
engine::KeyCode ToKey(std::string_view code) {
    using engine::KeyCode;
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (code[3] - 'A'));
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (code[5] - '0'));
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        // Reads up to the terminating zero, so the view must come from a C string, as OnKey's
        // does. "F12" gives 12 and so F1 + 11.
        const int n = std::atoi(code.data() + 1);
        if (n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
    }
    struct Named {
        std::string_view code;
        KeyCode key;
    };
    static constexpr Named kNamed[] = {
        {"Space", KeyCode::Space},
        {"Enter", KeyCode::Return},
        {"Escape", KeyCode::Escape},
        {"Backspace", KeyCode::Backspace},
        {"Tab", KeyCode::Tab},
        {"Delete", KeyCode::Delete},
        {"ArrowLeft", KeyCode::LeftArrow},
        {"ArrowRight", KeyCode::RightArrow},
        {"ArrowUp", KeyCode::UpArrow},
        {"ArrowDown", KeyCode::DownArrow},
        {"ShiftLeft", KeyCode::LeftShift},
        {"ShiftRight", KeyCode::RightShift},
        {"ControlLeft", KeyCode::LeftControl},
        {"ControlRight", KeyCode::RightControl},
        {"AltLeft", KeyCode::LeftAlt},
        {"AltRight", KeyCode::RightAlt},
    };
    for (const Named& n : kNamed)
        if (n.code == code) return n.key;
    return KeyCode::None;
}

class WebPlatform final : public Platform {
public:
    // The listeners hold a plain pointer to this object, so they go before anything else. The
    // context is zero or negative when Open failed or never ran, and then there is none to
    // destroy.
    ~WebPlatform() override {
        emscripten_html5_remove_all_event_listeners();
        if (context_ > 0) emscripten_webgl_destroy_context(context_);
    }

    bool Open(const PlatformOptions& options, std::string* error);

    void PollEvents(const std::function<void(const PlatformEvent&)>& handle) override {
        // Handling may post more; those wait for the next poll, as on the desktop.
        std::deque<PlatformEvent> events;
        // Looping over the queue itself would not do: a push_back during the loop invalidates a
        // deque's iterators.
        events.swap(queue_);
        for (const PlatformEvent& e : events) handle(e);
    }
    void PostEvent(const PlatformEvent& event) override { queue_.push_back(event); }
    void RunFrames(const std::function<bool()>& frame) override {
        // The browser calls back once an animation frame; the page's script never blocks.
        frame_ = frame;
        // A rate of 0 selects the browser's animation frames. The last argument, true, simulates
        // an endless loop: Emscripten leaves this call by throwing, so the code after RunFrames in
        // the caller does not run. The lambda captures nothing because a plain function pointer is
        // needed. When the frame function returns false, the loop is cancelled.
        emscripten_set_main_loop_arg(
            [](void* self) {
                auto* platform = static_cast<WebPlatform*>(self);
                if (!platform->frame_()) emscripten_cancel_main_loop();
            },
            this, 0, true);
    }

    void DrawableSize(int& width, int& height) const override {
        // These are the canvas's own pixels, as set by FitCanvas, while WindowSize gives its size
        // in CSS pixels. The ratio of the two is what PixelDensity reports.
        emscripten_get_canvas_element_size(kCanvas, &width, &height);
    }
    void WindowSize(int& width, int& height) const override {
        double w = 0.0, h = 0.0;
        emscripten_get_element_css_size(kCanvas, &w, &h);
        width = static_cast<int>(std::lround(w));
        height = static_cast<int>(std::lround(h));
    }

    void MakeCurrent() override { emscripten_webgl_make_context_current(context_); }
    void SwapBuffers() override {}                 // the browser shows the frame when the callback returns
    // Answering true also keeps Window::ApplyVSync from logging that the display does not sync.
    bool SetVSync(bool) override { return true; }  // animation frames follow the display

    double Seconds() const override { return emscripten_get_now() / 1000.0; }
    void Sleep(double) override {}  // the browser paces the frames

    void ShowCursor(bool shown) override {
        // The flag goes in as a number, which the script reads as $0.
        EM_ASM({ document.querySelector('#canvas').style.cursor = $0 ? 'auto' : 'none'; }, shown ? 1 : 0);
    }
    std::string Describe() const override { return "browser"; }

    // Window::StartConsole does not ask for this in a browser build, where the console is compiled
    // out.
    bool StartConsoleInput() override { return false; }
    void ConsoleNewFrame() override {}
    void StopConsoleInput() override {}

private:
    // Events without a position, such as MouseLeft or Resized, leave x and y at zero.
    void Push(Kind kind, float x = 0.0f, float y = 0.0f) {
        PlatformEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        queue_.push_back(e);
    }
    // The canvas follows the page's size at the display's pixel density.
    void FitCanvas() {
        // Only the canvas's pixel count is set here, not its size on the page. At 390 CSS pixels
        // and a density of 3 it becomes 1170 pixels wide. The lower bound of 1 keeps a collapsed
        // canvas from getting a size of zero.
        double w = 0.0, h = 0.0;
        emscripten_get_element_css_size(kCanvas, &w, &h);
        const double density = emscripten_get_device_pixel_ratio();
        emscripten_set_canvas_element_size(kCanvas, std::max(1, static_cast<int>(std::lround(w * density))),
                                           std::max(1, static_cast<int>(std::lround(h * density))));
    }

    // Emscripten takes plain functions, so the handlers are static and get the object back through
    // the user pointer. Returning true prevents the browser's default action for the event; false
    // lets it happen.
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* m, void* self);
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* t, void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* k, void* self);
    static EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void* self);
    static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* v, void* self);
    static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* self);

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    // Filled by the browser's callbacks and PostEvent, emptied by PollEvents.
    std::deque<PlatformEvent> queue_;
    std::function<bool()> frame_;
    long touch_ = -1;  // the one finger followed, by its browser id
    // The last visibility reported, so that a repeated notice pushes nothing.
    bool hidden_ = false;
};

// Positions are passed on in CSS pixels from the top left, the units of WindowSize;
// Window::ToScreen converts them. Only button 0, the main one, makes press and release events, and
// the others keep the browser's behaviour.
EM_BOOL WebPlatform::OnMouse(int type, const EmscriptenMouseEvent* m, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    const auto x = static_cast<float>(m->targetX), y = static_cast<float>(m->targetY);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (m->button == 0) p->Push(Kind::MouseDown, x, y);
            return m->button == 0;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (m->button == 0) p->Push(Kind::MouseUp, x, y);
            return m->button == 0;
        case EMSCRIPTEN_EVENT_MOUSEMOVE: p->Push(Kind::MouseMove, x, y); return true;
        case EMSCRIPTEN_EVENT_MOUSELEAVE: p->Push(Kind::MouseLeft); return true;
        default: return false;
    }
}

EM_BOOL WebPlatform::OnTouch(int type, const EmscriptenTouchEvent* t, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    double w = 0.0, h = 0.0;
    // Touch positions are sent as fractions of the canvas, so its CSS size is needed, not its
    // pixel count.
    emscripten_get_element_css_size(kCanvas, &w, &h);
    for (int i = 0; i < t->numTouches; ++i) {
        const EmscriptenTouchPoint& point = t->touches[i];
        // The list also holds fingers that are down but did not cause this event.
        if (!point.isChanged) continue;
        // One finger, as on the desktop: the first down is followed until it lifts, the others are ignored.
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART && p->touch_ < 0) p->touch_ = point.identifier;
        if (point.identifier != p->touch_) continue;
        PlatformEvent e;
        // A cancelled touch arrives here too and counts as a lift, so the press does not stay
        // held.
        e.kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? Kind::TouchDown
                 : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Kind::TouchMove
                                                      : Kind::TouchUp;
        e.finger = 0;
        // At 400 CSS pixels of width, a touch at 100 gives 0.25. The y fraction runs from the top;
        // Window::HandleTouch turns it over.
        e.x = w > 0.0 ? static_cast<float>(point.targetX / w) : 0.0f;
        e.y = h > 0.0 ? static_cast<float>(point.targetY / h) : 0.0f;
        p->queue_.push_back(e);
        // Frees the place for the next touch start. A second finger still resting on the canvas is
        // not taken over, since only a start can set the followed id.
        if (e.kind == Kind::TouchUp) p->touch_ = -1;
    }
    return true;  // no mouse events made from the touches, no scrolling or zooming of the page
}

EM_BOOL WebPlatform::OnKey(int type, const EmscriptenKeyboardEvent* k, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    PlatformEvent e;
    e.kind = type == EMSCRIPTEN_EVENT_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
    e.key = ToKey(k->code);
    e.repeat = k->repeat != 0;
    // Unknown keys stay with the browser, so its other shortcuts keep working.
    if (e.key == engine::KeyCode::None) return false;
    p->queue_.push_back(e);
    return true;
}

EM_BOOL WebPlatform::OnFocus(int type, const EmscriptenFocusEvent*, void* self) {
    static_cast<WebPlatform*>(self)->Push(type == EMSCRIPTEN_EVENT_FOCUS ? Kind::FocusGained : Kind::FocusLost);
    return false;
}

EM_BOOL WebPlatform::OnVisibility(int, const EmscriptenVisibilityChangeEvent* v, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    // A hidden page is a phone's app in the background: it loses focus and pauses, and comes back.
    const bool hidden = v->hidden != 0;
    // Passing each change on once keeps the pairs below balanced.
    if (hidden == p->hidden_) return false;
    p->hidden_ = hidden;
    if (hidden) {
        p->Push(Kind::FocusLost);
        p->Push(Kind::Minimized);
    } else {
        // The reverse order of hiding: the game resumes first and gets its focus after that.
        p->Push(Kind::Restored);
        p->Push(Kind::FocusGained);
    }
    return false;
}

EM_BOOL WebPlatform::OnResize(int, const EmscriptenUiEvent*, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    // The canvas must have its new size before the event is handled, because Window::UpdateSize
    // then reads it back through DrawableSize.
    p->FitCanvas();
    p->Push(Kind::Resized);
    return false;
}

// Makes the context and only then registers the listeners, so a failed Open leaves none behind.
// The listeners keep this object's address, so it must not move afterwards; OpenPlatform holds it
// on the heap.
bool WebPlatform::Open(const PlatformOptions&, std::string* error) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = detail::kGlVersion.major == 3 ? 2 : 1;  // WebGL2 is OpenGL ES 3.0
    attributes.minorVersion = 0;
    // Without an alpha channel the page cannot show through where the drawn alpha is below one.
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    // Sizes the canvas before the context exists, so the first frame already has the right
    // resolution.
    FitCanvas();
    context_ = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context_ <= 0) {
        if (error) *error = std::string("cannot make an ") + detail::kGlVersion.name + " (WebGL2) context";
        return false;
    }
    emscripten_webgl_make_context_current(context_);
    emscripten_set_mousedown_callback(kCanvas, this, true, &WebPlatform::OnMouse);
    // Listening on the document catches a release outside the canvas, which would otherwise leave
    // the button held.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, &WebPlatform::OnMouse);
    emscripten_set_mousemove_callback(kCanvas, this, true, &WebPlatform::OnMouse);
    emscripten_set_mouseleave_callback(kCanvas, this, true, &WebPlatform::OnMouse);
    emscripten_set_touchstart_callback(kCanvas, this, true, &WebPlatform::OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, true, &WebPlatform::OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, true, &WebPlatform::OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, true, &WebPlatform::OnTouch);
    // Keys are heard on the window because a canvas does not take keyboard focus by itself.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebPlatform::OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebPlatform::OnKey);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebPlatform::OnFocus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebPlatform::OnFocus);
    emscripten_set_visibilitychange_callback(this, true, &WebPlatform::OnVisibility);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebPlatform::OnResize);
    return true;
}

}  // namespace

bool DisplayAvailable() { return true; }  // the page always has its canvas

std::unique_ptr<Platform> OpenPlatform(const PlatformOptions& options, std::string* error) {
    auto platform = std::make_unique<WebPlatform>();
    // A platform that failed to open is destroyed on return; its destructor copes with the missing
    // context.
    if (!platform->Open(options, error)) return nullptr;
    return platform;
}

}  // namespace render

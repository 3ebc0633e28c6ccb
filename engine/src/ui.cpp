/*
 * Places rectangles of a scene hierarchy on the screen, lays them out, shapes images and text, and
 * gathers graphics into a sorted draw list that also answers pointer hits. Positions are not
 * stored: a frame (screen origin, scale, unscaled size) is worked out from the top of the
 * hierarchy down on request, so a changed anchor or size shows at the next question. Layout
 * controllers write into the anchors and size deltas those frames are built from, which is why
 * Collect rebuilds layouts before it walks the scene. Ray casts read that list from the back.
 */
#include "engine/ui.hpp"
// Sections:
//   frames          screen, canvas and child frames of rectangles; layout children (anonymous namespace)
//   Rect, UiFrame   intersection, screen rectangles, screen to local points
//   RectTransform   local rectangles, stretching, sizes
//   Canvas, Image   root canvases; image shapes for fills and aspect fitting
//   Text            rich-text parsing, preferred sizes, screen layout, links
//   Button          interactable state, tints, pointer down/up/click/enter/exit
//   layout          preferred sizes, the vertical layout group, the content size fitter
//   UiSystem        the text measurer, layout rebuilds, the draw list walk, ray casts

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/application.hpp"
#include "engine/canvas_scaler.hpp"
#include "engine/device.hpp"

namespace engine {
namespace {

float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

UiFrame ScreenFrameOf(Application& app) {
    DeviceServices& d = app.Device();
    return {{0, 0}, {1, 1}, {static_cast<float>(d.ScreenWidth()), static_cast<float>(d.ScreenHeight())}};
}

UiFrame RootCanvasFrame(const Canvas& canvas, const UiFrame& screen) {
    const CanvasScaler* scaler = canvas.GetComponent<CanvasScaler>();
    // An enabled scaler overrides canvas.scaleFactor. A factor of 0 or less becomes 1, since the
    // size is divided by it. A 1920 by 1080 screen at factor 2 gives 960 by 540 units.
    const float own = scaler != nullptr && scaler->Enabled() ? scaler->ScaleFactorFor(screen.size) : canvas.scaleFactor;
    const float s = own > 0.0f ? own : 1.0f;
    return {screen.origin, {s, s}, screen.size / s};
}

// Size is the span between the anchors plus sizeDelta. In an 800 by 600 parent with both anchors
// and the pivot at 0.5 and sizeDelta 200 by 100, the pivot lands on 400, 300 and the bottom left
// on 300, 250. Local scale works about the pivot: at scale 2 the corner moves to 200, 200 while
// size stays 200 by 100, for scale is carried apart. Rotation does not enter.
UiFrame ChildFrame(const UiFrame& parent, const RectTransform& rt) {
    const Vector2 aMin = Vector2::Scale(parent.size, rt.anchorMin);
    const Vector2 aMax = Vector2::Scale(parent.size, rt.anchorMax);
    const Vector2 size = aMax - aMin + rt.sizeDelta;
    const Vector2 pivotAt = aMin + Vector2::Scale(aMax - aMin, rt.pivot) + rt.anchoredPosition;
    const Vector3 ls = rt.GetTransform().LocalScale();
    const Vector2 scale{ls.x, ls.y};
    const Vector2 bottomLeft = pivotAt - Vector2::Scale(scale, Vector2::Scale(size, rt.pivot));
    return {parent.ToScreen(bottomLeft), Vector2::Scale(parent.scale, scale), size};
}

// From the top of the hierarchy down, as the drawing pass does; `inCanvas` once a canvas is above.
UiFrame FrameDown(const SceneObject& cur, const UiFrame& screen, bool& inCanvas) {
    const UiFrame frame = cur.Parent() != nullptr ? FrameDown(*cur.Parent(), screen, inCanvas) : screen;
    const Canvas* canvas = cur.GetComponent<Canvas>();
    // The outermost canvas fills the screen and its own RectTransform is ignored; a nested canvas
    // is placed like an ordinary child. Walk makes the same choice, and the two must change
    // together.
    if (canvas != nullptr && !inCanvas) {
        inCanvas = true;
        return RootCanvasFrame(*canvas, screen);
    }
    if (const auto* rt = cur.GetComponent<RectTransform>()) return ChildFrame(frame, *rt);
    return frame;
}

UiFrame FrameOf(const SceneObject& o) {
    bool inCanvas = false;
    return FrameDown(o, ScreenFrameOf(Application::Current()), inCanvas);
}

UiFrame ParentFrameOf(const SceneObject& o) {
    return o.Parent() != nullptr ? FrameOf(*o.Parent()) : ScreenFrameOf(Application::Current());
}

template <class T>
T* Live(const SceneObject& o) {
    for (const auto& c : o.Components())
        if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && c->IsAlive() && c->Enabled() && !c->IsDestroyPending())
            return t;
    return nullptr;
}

bool Gone(const SceneObject& o) { return !o.IsAlive() || o.IsDestroyPending(); }

// Column 0..2 (left, centre, right) and row 0..2 (upper, middle, lower).
int AnchorColumn(TextAnchor a) { return static_cast<int>(a) % 3; }
int AnchorRow(TextAnchor a) { return static_cast<int>(a) / 3; }

std::vector<Vector2> Quad(const Rect& r) { return {r.min(), {r.xMax(), r.y}, r.max(), {r.x, r.yMax()}}; }

float WrapDegrees(float d) {
    float r = std::fmod(d, 360.0f);
    return r < 0.0f ? r + 360.0f : r;
}

Vector2 Direction(float degrees) {
    const double rad = degrees * std::numbers::pi / 180.0;
    return {static_cast<float>(std::cos(rad)), static_cast<float>(std::sin(rad))};
}

// Where a ray from c (inside or on the edge of r) leaves r.
Vector2 ExitPoint(const Rect& r, Vector2 c, Vector2 d) {
    // Takes the nearest edge the ray heads for. Components close to zero are skipped, as dividing
    // by them would give huge or undefined distances.
    constexpr float kTiny = 1e-6f;
    float t = std::numeric_limits<float>::max();
    if (d.x > kTiny) t = std::min(t, (r.xMax() - c.x) / d.x);
    if (d.x < -kTiny) t = std::min(t, (r.xMin() - c.x) / d.x);
    if (d.y > kTiny) t = std::min(t, (r.yMax() - c.y) / d.y);
    if (d.y < -kTiny) t = std::min(t, (r.yMin() - c.y) / d.y);
    return c + d * t;
}

// The children a group places, in hierarchy order. Each one returned has a RectTransform, which
// PlanVertical relies on when it stores the pointer unchecked.
std::vector<SceneObject*> LayoutChildren(const SceneObject& o) {
    std::vector<SceneObject*> out;
    for (auto* child : o.Children()) {
        if (Gone(*child) || !child->ActiveSelf() || child->GetComponent<RectTransform>() == nullptr) continue;
        if (auto* le = Live<LayoutElement>(*child); le != nullptr && le->ignoreLayout) continue;
        out.push_back(child);
    }
    return out;
}

// Layout controllers of the subtree, parents first; on one object fitters before groups.
template <class F>
void ForEachLayout(SceneObject& o, F&& f) {
    if (Gone(o) || !o.ActiveSelf()) return;
    // Which of the object's components to lay out is settled before any of them runs.
    constexpr std::size_t kKept = 64;
    const auto& components = o.Components();
    if (components.size() > kKept) {  // more than a mask holds: listed
        std::vector<LayoutController*> here;
        for (const auto& c : components)
            if (auto* l = dynamic_cast<LayoutController*>(c.get());
                l != nullptr && c->IsAlive() && c->Enabled() && !c->IsDestroyPending())
                here.push_back(l);
        // Stable, so components of one kind keep their order on the object. Fitters go first
        // because a group places its children inside the size the fitter sets.
        std::stable_partition(here.begin(), here.end(),
                              [](LayoutController* l) { return dynamic_cast<ContentSizeFitter*>(l) != nullptr; });
        for (auto* l : here) f(*l);
        for (auto* child : o.Children()) ForEachLayout(*child, f);
        return;
    }
    // One bit per component index, so no list has to be allocated; the size check above keeps the
    // shift below 64.
    std::uint64_t fitters = 0, others = 0;
    const std::size_t n = components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components[i].get();
        auto* l = dynamic_cast<LayoutController*>(c);
        if (l == nullptr || !c->IsAlive() || !c->Enabled() || c->IsDestroyPending()) continue;
        (dynamic_cast<ContentSizeFitter*>(l) != nullptr ? fitters : others) |= std::uint64_t{1} << i;
    }
    for (const std::uint64_t set : {fitters, others})
        for (std::size_t i = 0; i < n; ++i)
            if ((set >> i) & 1u) f(*dynamic_cast<LayoutController*>(components[i].get()));
    for (auto* child : o.Children()) ForEachLayout(*child, f);
}

}  // namespace

// ---- Rect, UiFrame ----

Rect Rect::Intersect(const Rect& a, const Rect& b) {
    // Rectangles that merely touch count as apart: spans 0 to 10 and 10 to 20 give a zero size.
    // Without the early return, separate ones would get a negative size.
    const float x0 = std::max(a.xMin(), b.xMin());
    const float y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax());
    const float y1 = std::min(a.yMax(), b.yMax());
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return MinMax(x0, y0, x1, y1);
}

bool operator==(const Rect& a, const Rect& b) {
    constexpr float kTol = 1e-4f;
    return std::fabs(a.x - b.x) < kTol && std::fabs(a.y - b.y) < kTol && std::fabs(a.width - b.width) < kTol &&
           std::fabs(a.height - b.height) < kTol;
}

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "Rect(x " << r.x << ", y " << r.y << ", w " << r.width << ", h " << r.height << ')';
}

// A negative scale puts the far corner left of or below the origin, so the corners are sorted
// before a rectangle is made.
Rect UiFrame::ScreenRect() const {
    const Vector2 a = origin;
    const Vector2 b = ToScreen(size);
    return Rect::MinMax(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

Vector2 UiFrame::ToLocal(Vector2 screen) const {
    return {SafeDiv(screen.x - origin.x, scale.x), SafeDiv(screen.y - origin.y, scale.y)};
}

// ---- RectTransform ----

UiFrame RectTransform::Frame() const { return FrameOf(Owner()); }

Rect RectTransform::LocalRect() const {
    const Vector2 size = Frame().size;
    return {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
}

Rect RectTransform::ScreenRect() const { return Frame().ScreenRect(); }

Vector2 RectTransform::ScreenToLocalPoint(Vector2 screenPoint) const {
    // ToLocal counts from the bottom left corner; taking off the pivot's offset gives the space
    // LocalRect uses.
    const UiFrame f = Frame();
    return f.ToLocal(screenPoint) - Vector2::Scale(f.size, pivot);
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

void RectTransform::SetSize(Vector2 size) {
    // Solves the size formula of ChildFrame for sizeDelta: in a parent 800 wide with anchors at 0
    // and 1, a width of 300 needs -500. With anchors apart, a later resize of the parent changes
    // the size again.
    const Vector2 parent = ParentFrameOf(Owner()).size;
    sizeDelta = size - Vector2::Scale(parent, anchorMax - anchorMin);
}

// ---- Canvas ----

bool Canvas::IsRootCanvas() const {
    for (const SceneObject* p = Owner().Parent(); p != nullptr; p = p->Parent())
        if (p->GetComponent<Canvas>() != nullptr) return false;
    return true;
}

// ---- Image ----

void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

// The aspect fit comes before the fill, so the filled part is a share of the fitted rectangle.
std::vector<Vector2> Image::ScreenShape() const {
    Rect r = FrameOf(Owner()).ScreenRect();
    if (preserveAspect && texture != kNoTexture && Application::HasCurrent()) {
        if (const Texture2D* t = Application::Current().Service<TextureRegistry>().Get(texture);
            t != nullptr && t->Aspect() > 0.0f)
            r = FitAspect(r, t->Aspect());
    }
    if (type == ImageType::Filled) return FillShape(r, fillMethod, fillOrigin, fillAmount_, fillClockwise);
    return Quad(r);
}

// The radial methods build a polygon: the centre, the point where the starting ray meets the edge,
// the corners swept past, then the point where the final ray meets it. A 100 by 100 square at 0,
// 0, filled clockwise by 0.5 around its bottom left corner, starts at 90 degrees and sweeps 45,
// giving 0,0 then 0,100 then 100,100. A triangle fan from the first point covers the shape even
// when it is concave.
std::vector<Vector2> FillShape(const Rect& r, FillMethod method, int origin, float amount, bool clockwise) {
    amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) return {};
    if (method == FillMethod::Horizontal) {
        // Origin 1 fills from the right, other values from the left.
        const float w = r.width * amount;
        return Quad(origin == 1 ? Rect{r.xMax() - w, r.y, w, r.height} : Rect{r.x, r.y, w, r.height});
    }
    if (method == FillMethod::Vertical) {
        const float h = r.height * amount;
        return Quad(origin == 1 ? Rect{r.x, r.yMax() - h, r.width, h} : Rect{r.x, r.y, r.width, h});
    }
    if (amount >= 1.0f) return Quad(r);
    // Remainders keep the sign in C++, so the second step brings -1 to 3 and keeps the table index
    // in range.
    const int o = ((origin % 4) + 4) % 4;
    const Vector2 corners[4] = {r.min(), {r.x, r.yMax()}, r.max(), {r.xMax(), r.y}};  // bl, tl, tr, br
    Vector2 centre;
    float start = 0.0f;
    float range = 0.0f;
    if (method == FillMethod::Radial360) {
        static constexpr float kStart[4] = {-90, 0, 90, 180};  // towards bottom, right, top, left
        centre = r.center();
        start = kStart[o];
        range = 360.0f;
    } else if (method == FillMethod::Radial180) {
        static constexpr float kInward[4] = {90, 0, -90, 180};  // from the bottom, left, top, right edge
        const Vector2 mids[4] = {
            {r.center().x, r.y}, {r.x, r.center().y}, {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
        centre = mids[o];
        // The half turn begins a quarter turn away from the inward direction: clockwise from the
        // bottom edge, 90 + 90 = 180, so it runs from left over the top to right.
        start = clockwise ? kInward[o] + 90.0f : kInward[o] - 90.0f;
        range = 180.0f;
    } else {
        static constexpr float kInward[4] = {45, -45, -135, 135};  // from the bl, tl, tr, br corner
        centre = corners[o];
        start = clockwise ? kInward[o] + 45.0f : kInward[o] - 45.0f;
        range = 90.0f;
    }
    const float sweep = range * amount;  // clockwise turns the angle down
    std::vector<std::pair<float, Vector2>> passed;
    for (const Vector2& c : corners) {
        const Vector2 v = c - centre;
        if (v.sqrMagnitude() < 1e-8f) continue;
        const float a = static_cast<float>(std::atan2(v.y, v.x) * 180.0 / std::numbers::pi);
        const float progress = clockwise ? WrapDegrees(start - a) : WrapDegrees(a - start);
        // Corners lying on the first or last ray are left out, because ExitPoint adds those points
        // itself and they would appear twice.
        if (progress > 1e-3f && progress < sweep - 1e-3f) passed.emplace_back(progress, c);
    }
    std::sort(passed.begin(), passed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Vector2> out{centre, ExitPoint(r, centre, Direction(start))};
    for (const auto& p : passed) out.push_back(p.second);
    out.push_back(ExitPoint(r, centre, Direction(clockwise ? start - sweep : start + sweep)));
    return out;
}

Rect FitAspect(const Rect& r, float aspect) {
    if (aspect <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) return r;
    // Full width is tried first, then full height if that is too tall. For 200 by 100 and aspect
    // 1, h = 200 exceeds 100, so the result is 100 by 100.
    float w = r.width;
    float h = w / aspect;
    if (h > r.height) {
        h = r.height;
        w = h * aspect;
    }
    return {r.center().x - w * 0.5f, r.center().y - h * 0.5f, w, h};
}

// ---- Text ----

const RichText& Text::Parsed() const {
    // Parsing is repeated when the text, the size or the rich flag differs from the last parse.
    // The caller gets a reference into the cache, so a later parse replaces what it sees.
    if (parsedSource_ != text || parsedSize_ != fontSize || parsedRich_ != richText) {
        parsed_ = richText ? ParseRichText(text, fontSize) : PlainRichText(text, fontSize);
        parsedSource_ = text;
        parsedSize_ = fontSize;
        parsedRich_ = richText;
    }
    return parsed_;
}

// A width of 0 tells the layout not to wrap, so this is the widest line as written.
float Text::PreferredWidth() const {
    return LayoutRichText(Parsed(), fontSize, 0.0f, UiSystem::Current().Measurer()).width;
}

float Text::PreferredHeight() const { return PreferredHeightForWidth(FrameOf(Owner()).size.x); }

float Text::PreferredHeightForWidth(float width) const {
    return LayoutRichText(Parsed(), fontSize, wrap ? width : 0.0f, UiSystem::Current().Measurer()).height;
}

std::vector<TextPiece> Text::ScreenLayout() const {
    const UiFrame frame = FrameOf(Owner());
    const float w = frame.size.x;
    const float h = frame.size.y;
    const RichText& rich = Parsed();
    const TextLayout layout = LayoutRichText(rich, fontSize, wrap ? w : 0.0f, UiSystem::Current().Measurer());
    const int column = AnchorColumn(alignment);
    const int row = AnchorRow(alignment);
    // Layout lines count down from the top, the frame counts up from its bottom. With h = 100 and
    // two lines of 20 in the middle row, blockTop is 70 and the lines have their bottoms at 50 and
    // 30.
    const float blockTop = row == 0 ? h : (row == 1 ? (h + layout.height) * 0.5f : layout.height);
    const engine::Color base = DrawColor();
    std::vector<TextPiece> out;
    for (const auto& line : layout.lines) {
        const float lineX = column == 0 ? 0.0f : (column == 1 ? (w - line.width) * 0.5f : w - line.width);
        const float lineBottom = blockTop - line.top - line.height;
        for (const auto& piece : line.pieces) {
            const RichStyle& style = rich.runs[piece.run].style;
            TextPiece p;
            p.text = piece.text;
            p.style = style;
            // A colour set within the text replaces the base colour, but its alpha is still
            // multiplied by the base alpha, so fading the element fades the marked words too.
            p.color = style.color
                          ? engine::Color{style.color->r, style.color->g, style.color->b, style.color->a * base.a}
                          : base;
            const Vector2 a = frame.ToScreen({lineX + piece.x, lineBottom});
            const Vector2 b = frame.ToScreen({lineX + piece.x + piece.width, lineBottom + line.height});
            p.screenRect = Rect::MinMax(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            p.screenFontSize = style.size * std::fabs(frame.scale.y);
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::optional<std::string> Text::FindLinkAt(Vector2 screenPoint) const {
    for (const auto& piece : ScreenLayout())
        if (!piece.style.link.empty() && piece.screenRect.Contains(screenPoint)) return piece.style.link;
    return std::nullopt;
}

// ---- Button ----

void Button::SetInteractable(bool interactable) {
    interactable_ = interactable;
    RefreshTint();
}

bool Button::IsInteractable() const {
    if (!interactable_) return false;
    // Groups on the button's own object count too. A group that is not interactable disables the
    // button; one with ignoreParentGroups ends the climb once its own flag has passed.
    for (const SceneObject* o = &Owner(); o != nullptr; o = o->Parent()) {
        for (const auto* g : o->GetComponents<CanvasGroup>()) {
            if (!g->Enabled()) continue;
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) return true;
        }
    }
    return true;
}

Graphic* Button::TargetGraphic() const { return targetGraphic ? targetGraphic.Get() : GetComponent<Graphic>(); }

// The order of the tests ranks the states: disabled beats pressed, and pressed beats highlighted.
void Button::RefreshTint() {
    Graphic* g = TargetGraphic();
    if (g == nullptr) return;
    if (!IsInteractable()) {
        g->SetTint(colors.disabled);
    } else if (pressed_) {
        g->SetTint(colors.pressed);
    } else if (inside_) {
        g->SetTint(colors.highlighted);
    } else {
        g->SetTint(colors.normal);
    }
}

// Clears the pointer state so a button enabled again does not come back looking pressed or
// highlighted.
void Button::OnDisable() {
    pressed_ = false;
    inside_ = false;
    if (Graphic* g = TargetGraphic()) g->SetTint(engine::Color::white());
}

StaticEvent<bool> Button::AnyPressChanged;

void Button::OnPointerDown(const PointerEventData& e) {
    if (!IsInteractable()) return;
    pressed_ = true;
    AnyPressChanged.Raise(true);
    RefreshTint();
    onPointerDown.Raise(e);
}

void Button::OnPointerUp(const PointerEventData& e) {
    // Raised even if the button lost its interactable state during the press; onPointerUp below is
    // held back in that case.
    if (pressed_) AnyPressChanged.Raise(false);
    pressed_ = false;
    RefreshTint();
    if (IsInteractable()) onPointerUp.Raise(e);
}

void Button::OnPointerClick(const PointerEventData& /*e*/) {
    if (IsInteractable()) onClick.Raise();
}

void Button::OnPointerEnter(const PointerEventData& e) {
    // Kept up to date while the button is not interactable as well, so SetInteractable(true) under
    // a resting pointer shows the highlight at once.
    inside_ = true;
    RefreshTint();
    if (IsInteractable()) onPointerEnter.Raise(e);
}

void Button::OnPointerExit(const PointerEventData& e) {
    inside_ = false;
    RefreshTint();
    if (IsInteractable()) onPointerExit.Raise(e);
}

// ---- layout ----

float LayoutPreferredWidth(const SceneObject& o) {
    // The first match wins: an explicit size (negative means unset), a group's content, the text,
    // then the current rectangle. An image without a LayoutElement therefore asks for the size it
    // already has.
    if (auto* le = Live<LayoutElement>(o); le != nullptr && le->preferredWidth >= 0.0f) return le->preferredWidth;
    if (auto* g = Live<VerticalLayoutGroup>(o)) return g->PreferredWidth();
    if (auto* t = Live<Text>(o)) return t->PreferredWidth();
    if (o.GetComponent<RectTransform>() != nullptr) return FrameOf(o).size.x;
    return 0.0f;
}

float LayoutPreferredHeight(const SceneObject& o, float width) {
    if (auto* le = Live<LayoutElement>(o); le != nullptr && le->preferredHeight >= 0.0f) return le->preferredHeight;
    if (auto* g = Live<VerticalLayoutGroup>(o)) return g->PreferredHeightForWidth(width);
    if (auto* t = Live<Text>(o)) return t->PreferredHeightForWidth(width);
    if (o.GetComponent<RectTransform>() != nullptr) return FrameOf(o).size.y;
    return 0.0f;
}

namespace {

struct ChildPlan {
    RectTransform* rt;
    float x, y, w, h;  // y: the child's top, counted down from the group's top
};

// Works out sizes first, then positions, and writes to no RectTransform, so Read and the preferred
// height can use it too. With own 300 by 400, padding 10, spacing 5, two children 100 by 50 and
// middle centre alignment: total = 105, y = 10 + (380 - 105) * 0.5 = 147.5, the second child
// follows at 202.5, and x = 10 + (280 - 100) * 0.5 = 100.
std::vector<ChildPlan> PlanVertical(const VerticalLayoutGroup& g, Vector2 own) {
    std::vector<ChildPlan> plan;
    const Padding& pad = g.padding;
    const float inner = own.x - pad.left - pad.right;
    float total = 0.0f;
    for (auto* child : LayoutChildren(g.Owner())) {
        auto* rt = child->GetComponent<RectTransform>();
        const Vector2 current = FrameOf(*child).size;
        float w = current.x;
        // Without forced expansion a child gets its preferred width, capped at the inner width.
        // The width must be settled before the next line, as wrapped text grows taller when it
        // narrows.
        if (g.childControlWidth) w = g.childForceExpandWidth ? inner : std::min(LayoutPreferredWidth(*child), inner);
        const float h = g.childControlHeight ? LayoutPreferredHeight(*child, w) : current.y;
        plan.push_back({rt, 0, 0, w, h});
        total += h;
    }
    if (!plan.empty()) total += g.spacing * static_cast<float>(plan.size() - 1);
    const float column = static_cast<float>(AnchorColumn(g.childAlignment)) * 0.5f;
    const float row = static_cast<float>(AnchorRow(g.childAlignment)) * 0.5f;
    // Content taller than the group makes the free space negative: middle alignment then spills
    // over both ends equally, lower alignment over the top.
    float y = pad.top + (own.y - pad.top - pad.bottom - total) * row;
    for (auto& c : plan) {
        c.x = pad.left + (inner - c.w) * column;
        c.y = y;
        y += c.h + g.spacing;
    }
    return plan;
}

}  // namespace

void LayoutController::RebuildNow() { RebuildLayoutNow(Owner()); }

UiFrame ElementFrame(const SceneObject& o) { return FrameOf(o); }

void RebuildLayoutNow(SceneObject& root) {
    // Applies regardless of the dirty flag, unlike RebuildLayouts. The inputs are read after
    // Apply, so the state it produced is what later rebuilds compare with.
    ForEachLayout(root, [](LayoutController& l) {
        l.Apply();
        l.lastInputs_ = l.Read();
        l.dirty_ = false;
    });
}

float VerticalLayoutGroup::PreferredWidth() const {
    float widest = 0.0f;
    for (auto* child : LayoutChildren(Owner()))
        widest = std::max(widest, childControlWidth ? LayoutPreferredWidth(*child) : FrameOf(*child).size.x);
    return padding.left + padding.right + widest;
}

float VerticalLayoutGroup::PreferredHeightForWidth(float width) const {
    // The group's own height moves the children up or down but does not change their heights, so 0
    // serves here.
    const auto plan = PlanVertical(*this, {width, 0.0f});
    float total = padding.top + padding.bottom;
    for (const auto& c : plan) total += c.h;
    if (!plan.empty()) total += spacing * static_cast<float>(plan.size() - 1);
    return total;
}

void VerticalLayoutGroup::Apply() {
    // The whole plan is made before the first child is written, so no child is measured halfway
    // through.
    for (const auto& c : PlanVertical(*this, FrameOf(Owner()).size)) {
        RectTransform& rt = *c.rt;
        rt.anchorMin = {0, 1};
        rt.anchorMax = {0, 1};
        rt.sizeDelta = {c.w, c.h};
        // Turns the top-down position into the pivot's place relative to the top left anchor: x
        // 10, width 100, y 20, height 50 and a centred pivot give 60, -45. Local scale is not
        // counted.
        rt.anchoredPosition = {c.x + c.w * rt.pivot.x, -(c.y + c.h * (1.0f - rt.pivot.y))};
    }
}

LayoutController::Inputs VerticalLayoutGroup::Read() const {
    Inputs in;
    const Vector2 own = FrameOf(Owner()).size;
    in.values = {own.x,
                 own.y,
                 padding.left,
                 padding.right,
                 padding.top,
                 padding.bottom,
                 spacing,
                 static_cast<float>(childAlignment),
                 childControlWidth ? 1.0f : 0.0f,
                 childControlHeight ? 1.0f : 0.0f,
                 childForceExpandWidth ? 1.0f : 0.0f};
    // The planned places stand for what the children ask for: a changed text or order shows up as
    // other numbers or pointers. A child's present position is not among the values, so moving one
    // by hand goes unnoticed.
    for (const auto& c : PlanVertical(*this, own)) {
        in.objects.push_back(c.rt);
        in.values.insert(in.values.end(), {c.x, c.y, c.w, c.h, c.rt->pivot.x, c.rt->pivot.y});
    }
    return in;
}

void ContentSizeFitter::Apply() {
    auto* rt = GetComponent<RectTransform>();
    if (rt == nullptr) return;
    const Vector2 parent = ParentFrameOf(Owner()).size;
    // The anchors already supply this part of the size, so it is taken off as in SetSize.
    const Vector2 span = Vector2::Scale(parent, rt->anchorMax - rt->anchorMin);
    if (horizontalFit == FitMode::PreferredSize) rt->sizeDelta.x = LayoutPreferredWidth(Owner()) - span.x;
    // Reads the frame again, so the height is measured for the width just set.
    if (verticalFit == FitMode::PreferredSize)
        rt->sizeDelta.y = LayoutPreferredHeight(Owner(), FrameOf(Owner()).size.x) - span.y;
}

LayoutController::Inputs ContentSizeFitter::Read() const {
    Inputs in;
    const Vector2 size = FrameOf(Owner()).size;
    in.values = {size.x, size.y, static_cast<float>(horizontalFit), static_cast<float>(verticalFit)};
    if (horizontalFit == FitMode::PreferredSize) in.values.push_back(LayoutPreferredWidth(Owner()));
    if (verticalFit == FitMode::PreferredSize) in.values.push_back(LayoutPreferredHeight(Owner(), size.x));
    return in;
}

// ---- UiSystem ----

UiSystem::UiSystem(Application& app) : app_(app), measurer_(std::make_shared<HeadlessTextMeasurer>()) {}

UiSystem& UiSystem::Current() { return Application::Current().Service<UiSystem>(); }

void UiSystem::SetTextMeasurer(std::shared_ptr<TextMeasurer> measurer) {
    // Null brings the headless measurer back, so measurer_ is not left empty.
    measurer_ = measurer ? std::move(measurer) : std::make_shared<HeadlessTextMeasurer>();
}

UiFrame UiSystem::ScreenFrame() const { return ScreenFrameOf(app_); }

void UiSystem::RebuildLayouts() {
    // A copy of the roots, as a layout may add or remove objects; kept, and taken by a nested call.
    std::vector<SceneObject*> roots = std::move(roots_);
    roots.assign(app_.GetScene().Roots().begin(), app_.GetScene().Roots().end());
    for (auto* root : roots) {
        // Parents come first, so a group that leaves its children's heights alone reads a child's
        // size before that child's own fitter has run; the difference shows in Read at the next
        // rebuild.
        ForEachLayout(*root, [](LayoutController& l) {
            if (!l.dirty_ && l.Read() == l.lastInputs_) return;
            l.Apply();
            // Read again, as Apply can change the very sizes it reports; keeping the earlier
            // reading would cause a needless second pass.
            l.lastInputs_ = l.Read();
            l.dirty_ = false;
        });
    }
    roots_ = std::move(roots);
}

namespace {

// Passed by value down the walk, so what an object changes reaches its descendants and not its
// siblings. The clip has meaning once clipped is set.
struct WalkState {
    bool inCanvas = false;
    std::size_t bucket = 0;
    UiFrame frame;
    Rect clip;
    bool clipped = false;
    float alpha = 1.0f;
    bool blocks = true;
};

// The collecting walk's lists, kept by the UI system between walks.
struct Buckets {
    std::vector<int>& orders;
    std::vector<std::vector<UiDrawItem>>& items;
    std::size_t& used;

    // Lists are emptied rather than freed, to reuse their memory. Callers get an index because
    // growing items may move the lists.
    std::size_t Open(int order) {
        if (used == items.size()) {
            items.emplace_back();
            orders.push_back(order);
        }
        items[used].clear();
        orders[used] = order;
        return used++;
    }
};

void Walk(const SceneObject& o, WalkState st, const UiFrame& screen, Buckets& buckets) {
    if (Gone(o) || !o.ActiveSelf()) return;
    const Canvas* canvas = o.GetComponent<Canvas>();
    if (canvas != nullptr && !canvas->Enabled()) return;
    if (canvas != nullptr && !st.inCanvas) {
        st.frame = RootCanvasFrame(*canvas, screen);
        st.inCanvas = true;
        st.bucket = buckets.Open(canvas->sortingOrder);
    } else {
        if (const auto* rt = o.GetComponent<RectTransform>()) st.frame = ChildFrame(st.frame, *rt);
        // A nested canvas with its own sorting gets a new list; its later siblings still go to the
        // parent's list.
        if (canvas != nullptr && canvas->overrideSorting) st.bucket = buckets.Open(canvas->sortingOrder);
    }
    for (const auto& c : o.Components()) {
        const auto* g = dynamic_cast<const CanvasGroup*>(c.get());
        if (g == nullptr || !g->IsAlive() || !g->Enabled()) continue;
        // Alphas multiply down the hierarchy, so 0.5 inside 0.5 gives 0.25; ignoreParentGroups
        // starts afresh from the group's own values.
        st.alpha = g->ignoreParentGroups ? g->alpha : st.alpha * g->alpha;
        st.blocks = g->ignoreParentGroups ? g->blocksRaycasts : st.blocks && g->blocksRaycasts;
    }
    if (Live<RectMask2D>(o) != nullptr) {
        const Rect r = st.frame.ScreenRect();
        // The first mask is taken whole, as there is nothing to intersect yet. Graphics on the
        // mask's own object are clipped too.
        st.clip = st.clipped ? Rect::Intersect(st.clip, r) : r;
        st.clipped = true;
    }
    if (st.inCanvas) {
        const Rect rect = st.frame.ScreenRect();
        for (const auto& c : o.Components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (g == nullptr || !g->IsAlive() || !g->Enabled() || g->IsDestroyPending()) continue;
            buckets.items[st.bucket].push_back(
                {g, rect, st.frame.scale, st.clip, st.clipped, st.alpha, st.blocks, buckets.orders[st.bucket]});
        }
    }
    // Children are gathered after their parent's graphics, so within one list they lie on top of
    // it.
    for (const auto* child : o.Children()) Walk(*child, st, screen, buckets);
}

}  // namespace

// The returned list is reused: the next Collect, which ray casts also call, overwrites it, so copy
// what has to last.
const std::vector<UiDrawItem>& UiSystem::Collect() {
    RebuildLayouts();
    const UiFrame screen = ScreenFrame();
    bucketsUsed_ = 0;
    Buckets buckets{bucketOrders_, bucketItems_, bucketsUsed_};
    WalkState start;
    start.frame = screen;
    for (const auto* root : app_.GetScene().Roots()) Walk(*root, start, screen, buckets);
    // Canvases by draw order, those of one order as they were met: an insertion sort, which keeps ties
    // in place and, unlike the standard stable sort, needs no buffer.
    bucketSequence_.resize(bucketsUsed_);
    // Orders 5, 0, 5 give the sequence 1, 0, 2: the strict comparison never lets a bucket pass one
    // of the same order.
    for (std::uint32_t i = 0; i < bucketsUsed_; ++i) {
        std::uint32_t j = i;
        for (; j > 0 && bucketOrders_[bucketSequence_[j - 1]] > bucketOrders_[i]; --j)
            bucketSequence_[j] = bucketSequence_[j - 1];
        bucketSequence_[j] = i;
    }
    items_.clear();
    for (const std::uint32_t b : bucketSequence_)
        items_.insert(items_.end(), bucketItems_[b].begin(), bucketItems_[b].end());
    return items_;
}

namespace {
// Tests the full rectangle, not the filled shape, and pays no heed to alpha, so an unfilled or
// transparent image still takes the pointer.
bool TakesPointer(const UiDrawItem& item, Vector2 p) {
    return item.graphic->raycastTarget && item.blocksRaycasts && item.rect.Contains(p) &&
           (!item.clipped || item.clip.Contains(p));
}
}  // namespace

// Topmost first, as the draw list is read from its end. Graphics that do not take the pointer let
// it through to those beneath.
std::vector<Graphic*> UiSystem::RaycastAll(Vector2 p) {
    std::vector<Graphic*> out;
    const auto& items = Collect();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (TakesPointer(*it, p)) out.push_back(it->graphic);
    return out;
}

Graphic* UiSystem::Raycast(Vector2 p) {
    const auto& items = Collect();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (TakesPointer(*it, p)) return it->graphic;
    return nullptr;
}

}  // namespace engine

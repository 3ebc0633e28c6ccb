#pragma once
// UI elements: rectangles, canvases, graphics (images, raw images, texts), buttons and a vertical
// layout, plus the UiSystem service that orders them for drawing and finds the element under a point.
// Pointer dispatch is in ui_input.hpp, rich text in ui_text.hpp, textures in ui_texture.hpp.
//
// Screen space: pixels, origin at the bottom-left corner, x right, y up. A front end whose window
// counts y downwards flips it (y = screen height - window y) before feeding pointer events.
//
// Rectangles: a root canvas (an object with a Canvas and no Canvas above it) covers the screen,
// Device().ScreenWidth() × ScreenHeight(), divided by its scaleFactor in its own units. Every other
// element's rectangle comes from its parent's through anchors, pivot, anchored position and size
// delta; its transform's local scale (x, y) then scales it about its pivot, for drawing and hits.
// The transform's position and rotation are not used: UI moves through anchoredPosition. An object
// without a RectTransform passes its parent's rectangle on to its children.
//
// Drawing order: root canvases, and nested canvases with overrideSorting, are drawn by sortingOrder,
// lower first, equal orders in hierarchy order. Inside a canvas, graphics are drawn in hierarchy
// pre-order: a parent before its children, earlier siblings first, so later siblings are on top.
// Only active objects, enabled components and objects not waiting for destruction are drawn or hit;
// a disabled Canvas hides its whole subtree.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui_events.hpp"
#include "engine/ui_text.hpp"
#include "engine/ui_texture.hpp"

namespace engine {

class Application;

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 min() const { return {x, y}; }
    constexpr Vector2 max() const { return {x + width, y + height}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Half-open: the left and bottom edges are inside, the right and top ones are not.
    constexpr bool Contains(const Vector2& p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }

    static Rect MinMax(float xMin, float yMin, float xMax, float yMax) {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }
    // Empty (zero size) when they do not overlap.
    static Rect Intersect(const Rect& a, const Rect& b);
};

// Approximate, like the vectors: each edge within 1e-4.
bool operator==(const Rect& a, const Rect& b);
std::ostream& operator<<(std::ostream& os, const Rect& r);

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// How an element's own units map to the screen: screen = origin + scale × local, local measured from
// the bottom-left corner of its rectangle, which is `size` large in its own units.
struct UiFrame {
    Vector2 origin;
    Vector2 scale{1, 1};
    Vector2 size;
    Rect ScreenRect() const;
    Vector2 ToScreen(Vector2 local) const { return origin + Vector2::Scale(scale, local); }
    Vector2 ToLocal(Vector2 screen) const;
};

class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};  // the pivot's offset from the anchors' reference point
    Vector2 sizeDelta{100, 100};     // size beyond the anchors' span

    // Own units, relative to the pivot, scale not applied.
    Rect LocalRect() const;
    Vector2 Size() const { return LocalRect().size(); }
    // Screen pixels, scale applied.
    Rect ScreenRect() const;
    UiFrame Frame() const;
    bool ContainsScreenPoint(Vector2 screenPoint) const { return ScreenRect().Contains(screenPoint); }
    // Own units, relative to the pivot.
    Vector2 ScreenToLocalPoint(Vector2 screenPoint) const;

    // Fills the parent: anchors 0..1, no offsets.
    void Stretch();
    // Sets sizeDelta so that the rectangle has this size under the current anchors.
    void SetSize(Vector2 size);
};

class Canvas : public Component {
public:
    int sortingOrder = 0;
    bool overrideSorting = false;  // nested canvases: sort by own sortingOrder instead of with the parent
    float scaleFactor = 1.0f;      // root canvases: screen pixels per canvas unit

    bool IsRootCanvas() const;
};

// Fades and gates a subtree: alpha multiplies into drawing; interactable gates the buttons below;
// blocksRaycasts false lets pointers pass through the subtree's graphics.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// Clips the drawing and the hits of its object's graphics and everything below to its rectangle.
class RectMask2D : public Component {};

class Graphic : public Component {
public:
    engine::Color color = engine::Color::white();
    bool raycastTarget = true;

    RectTransform* GetRectTransform() const { return GetComponent<RectTransform>(); }
    // A button's state colour, multiplied into drawing (separate from color so game code owns color).
    engine::Color Tint() const { return tint_; }
    void SetTint(engine::Color tint) { tint_ = tint; }
    engine::Color DrawColor() const { return color * tint_; }

private:
    engine::Color tint_ = engine::Color::white();
};

enum class ImageType { Simple, Filled };
// Fill origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 0 bottom-left,
// 1 top-left, 2 top-right, 3 bottom-right; Radial180 and Radial360 0 bottom, 1 left (180) or right
// (360), 2 top, 3 right (180) or left (360).
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    std::string sprite;              // a front-end sprite name, or
    TextureId texture = kNoTexture;  // a registered texture
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;  // uses the texture's aspect; sprites: the front end's

    float FillAmount() const { return fillAmount_; }
    // Clamped to 0..1; NaN counts as 0.
    void SetFillAmount(float amount);

    // The visible part in screen pixels, a fan around its first point: the rectangle (fitted to the
    // texture's aspect when preserveAspect), or for a filled image its filled part.
    std::vector<Vector2> ScreenShape() const;

private:
    float fillAmount_ = 1.0f;
};

// The filled part of a rectangle as a fan around its first point; empty when nothing is filled.
std::vector<Vector2> FillShape(const Rect& rect, FillMethod method, int origin, float amount, bool clockwise);
// The largest rectangle of the given aspect (width / height) centred in rect.
Rect FitAspect(const Rect& rect, float aspect);

class RawImage : public Graphic {
public:
    TextureId texture = kNoTexture;
    Rect uvRect{0, 0, 1, 1};
};

// One styled piece of a laid-out text, placed on the screen.
struct TextPiece {
    std::string text;
    RichStyle style;
    engine::Color color;  // the tag's colour (alpha times the element's) or the element's
    Rect screenRect;      // the piece's advance × its line's height
    float screenFontSize = 0.0f;
};

class Text : public Graphic {
public:
    std::string text;
    float fontSize = 14.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    bool wrap = true;  // wraps at the rectangle's width (a zero-width rectangle does not wrap)

    const RichText& Parsed() const;
    float PreferredWidth() const;   // the widest line, unwrapped
    float PreferredHeight() const;  // wrapped at the rectangle's width
    float PreferredHeightForWidth(float width) const;
    std::vector<TextPiece> ScreenLayout() const;
    // The id of the link under a screen point, through the application's text measurer.
    std::optional<std::string> FindLinkAt(Vector2 screenPoint) const;

private:
    mutable std::string parsedSource_;
    mutable float parsedSize_ = -1.0f;
    mutable bool parsedRich_ = true;
    mutable RichText parsed_;
};

struct ColorBlock {
    engine::Color normal = engine::Color::white();
    engine::Color highlighted{0.96f, 0.96f, 0.96f, 1};
    engine::Color pressed{0.78f, 0.78f, 0.78f, 1};
    engine::Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

// A clickable element. It takes pointer events from its own graphics and those of its children.
// When not interactable (its own flag, or a CanvasGroup above it), its graphic still blocks the
// pointer and it still takes the press, so neither what lies behind it nor its ancestors get the
// press or the click; it raises none of its events and shows its disabled colour.
class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler,
               public IPointerEnterHandler,
               public IPointerExitHandler {
public:
    Event<> onClick;
    Event<const PointerEventData&> onPointerDown;
    Event<const PointerEventData&> onPointerUp;
    Event<const PointerEventData&> onPointerEnter;
    Event<const PointerEventData&> onPointerExit;
    // Any button pressed (true) or let go (false): the press and release sounds listen here.
    static StaticEvent<bool> AnyPressChanged;
    Ref<Graphic> targetGraphic;  // tinted by state; unset: the first graphic on the button's object
    ColorBlock colors;

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    bool IsInteractable() const;
    bool IsPressed() const { return pressed_; }
    bool IsPointerInside() const { return inside_; }
    Graphic* TargetGraphic() const;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;

protected:
    void OnEnable() override { RefreshTint(); }
    void Update() override { RefreshTint(); }
    void OnDisable() override;

private:
    void RefreshTint();
    bool interactable_ = true;
    bool pressed_ = false;
    bool inside_ = false;
};

// Preferred sizes for layouts: values below 0 are unset.
class LayoutElement : public Component {
public:
    bool ignoreLayout = false;
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;
};

struct Padding {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

// Base of the components that size elements; rebuilt, parents first, before every dispatch and
// draw when marked dirty or when what they read changed.
class LayoutController : public Component {
public:
    void SetDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    // Rebuilds this object's and its descendants' layouts now.
    void RebuildNow();

protected:
    void OnEnable() override { dirty_ = true; }

    // What a layout reads; a change rebuilds it.
    struct Inputs {
        std::vector<const void*> objects;
        std::vector<float> values;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

private:
    friend class UiSystem;
    friend void RebuildLayoutNow(SceneObject& root);
    virtual void Apply() = 0;
    virtual Inputs Read() const = 0;
    bool dirty_ = true;
    Inputs lastInputs_;
};

// Stacks the active children (those with a RectTransform and not ignoring layout) from the top down.
// Children get top-left anchors; their width is the content width (childForceExpandWidth) or their
// preferred width within it; their height is their preferred height. Preferred sizes come from a
// LayoutElement, else a nested layout group, else a Text, else the child's current size.
class VerticalLayoutGroup : public LayoutController {
public:
    Padding padding;
    float spacing = 0.0f;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;

    float PreferredWidth() const;
    float PreferredHeightForWidth(float width) const;

private:
    void Apply() override;
    Inputs Read() const override;
};

// Sizes its own element to its preferred size (from its layout group, Text or LayoutElement).
class ContentSizeFitter : public LayoutController {
public:
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::PreferredSize;

private:
    void Apply() override;
    Inputs Read() const override;
};

// Rebuilds every layout in root's subtree now, parents first (a fitter before a group on one object).
void RebuildLayoutNow(SceneObject& root);
// The frame an object's children are placed in: its own rectangle's, its canvas's, or its parent's.
UiFrame ElementFrame(const SceneObject& o);
// Preferred size of an element as a layout sees it; the height for the given width.
float LayoutPreferredWidth(const SceneObject& element);
float LayoutPreferredHeight(const SceneObject& element, float width);

// One graphic to draw, back to front.
struct UiDrawItem {
    Graphic* graphic = nullptr;  // valid until the scene next changes
    Rect rect;                   // screen pixels
    Vector2 scale{1, 1};         // the graphic's own units to screen pixels
    Rect clip;
    bool clipped = false;
    float alpha = 1.0f;          // canvas groups' alpha
    bool blocksRaycasts = true;  // canvas groups let it take pointers
    int sortingOrder = 0;        // of the canvas it is drawn with
};

// Service of the application: Application::Service<UiSystem>().
class UiSystem {
public:
    explicit UiSystem(Application& app);
    static UiSystem& Current();

    // The SDL front end installs its own; null puts the headless one back.
    void SetTextMeasurer(std::shared_ptr<TextMeasurer> measurer);
    const TextMeasurer& Measurer() const { return *measurer_; }

    // Rebuilds layouts that need it, then lists the graphics back to front.
    const std::vector<UiDrawItem>& Collect();
    // The top-most graphic that takes a pointer at this screen point: a raycast target, inside its
    // rectangle and its clip, its canvas groups blocking raycasts. Null when none.
    Graphic* Raycast(Vector2 screenPoint);
    // Every such graphic, top-most first.
    std::vector<Graphic*> RaycastAll(Vector2 screenPoint);

    void RebuildLayouts();
    UiFrame ScreenFrame() const;

private:
    Application& app_;
    std::shared_ptr<TextMeasurer> measurer_;
    std::vector<UiDrawItem> items_;
    // The collecting walk's lists, kept with their capacity from one frame to the next: each canvas's
    // draw order and items (the first bucketsUsed_ are this walk's), and the order they are joined in.
    std::vector<int> bucketOrders_;
    std::vector<std::vector<UiDrawItem>> bucketItems_;
    std::vector<std::uint32_t> bucketSequence_;
    std::size_t bucketsUsed_ = 0;
    std::vector<SceneObject*> roots_;
};

}  // namespace engine

#include "engine/ui_input.hpp"

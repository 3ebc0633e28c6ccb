/*
 * Builds small scenes on a headless 1280 by 720 screen and checks what the UI makes of them:
 * screen rectangles, drawing order, hit tests, rich text, fill shapes, layouts, textures and
 * outlines. Most checks rest on the same chain, in which anchors, pivot, size and scale give a
 * screen rectangle, Collect lists the graphics from back to front, and Raycast answers with the
 * front-most one that takes pointers. Collect also rebuilds layouts whose inputs changed, so tests
 * call it for that effect as well as for its list. Coordinates start at the bottom-left corner
 * with y pointing up.
 */
#include "engine/ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/ui_shapes.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::Canvas;
using engine::Image;
using engine::Rect;
using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;

class UiTest : public testing_support::AppTest {
protected:
    // The cast is unchecked, so the fixture's app has to be running on the fake device.
    engine::FakeDeviceServices& device() { return static_cast<engine::FakeDeviceServices&>(app->Device()); }
    engine::UiSystem& ui() { return app->Service<engine::UiSystem>(); }

    // For a canvas nested under another, the order given here has no effect until overrideSorting
    // is set.
    SceneObject* MakeCanvas(const std::string& name, int order, SceneObject* parent = nullptr) {
        auto* o = engine::CreateObject(name, parent);
        o->AddComponent<Canvas>()->sortingOrder = order;
        return o;
    }
    // An element whose bottom-left corner sits at `at` from its parent's bottom-left corner.
    static RectTransform* Place(SceneObject* o, Vector2 at, Vector2 size) {
        // Reuses a RectTransform the object already has, so an element can be placed again without
        // gaining a second one.
        auto* rt =
            o->GetComponent<RectTransform>() ? o->GetComponent<RectTransform>() : o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = at;
        rt->sizeDelta = size;
        return rt;
    }
    static Image* Box(const std::string& name, SceneObject* parent, Rect r) {
        auto* o = engine::CreateObject(name, parent);
        Place(o, r.min(), r.size());
        return o->AddComponent<Image>();
    }
    // Names run from back to front, so the last one is drawn on top.
    std::vector<std::string> DrawnNames() {
        std::vector<std::string> out;
        for (const auto& item : ui().Collect()) out.push_back(item.graphic->Owner().Name());
        return out;
    }
    std::string HitName(Vector2 p) {
        // Null where nothing is hit, so the owner may be read only after the check.
        auto* g = ui().Raycast(p);
        return g ? g->Owner().Name() : "";
    }
};

// The anchors mark out part of the parent, sizeDelta is added to the size of that part, and
// anchoredPosition moves the pivot. With insets, 400 - 20 by 200 - 40 gives 380 by 160, centred on
// (300, 150), so the corner is (110, 70). At the top right, the pivot sits at (500 - 10, 250 - 5),
// and a 50 by 20 box hanging from it starts at (440, 225).
TEST_F(UiTest, ScreenRectFromAnchorsPivotSizeAndScale) {
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, position, size;
        Vector2 scale;
        // Scales the panel about its own bottom-left corner, which stays at (100, 50). At 0.5 the
        // child's offset of (30, 40) becomes (15, 20), so it lands on (115, 70) with half its
        // size.
        float parentScale;
        Rect expected;
    };
    const Vector2 mid{0.5f, 0.5f};
    // The parent panel covers screen (100, 50) to (500, 250) at scale 1.
    const Case cases[] = {
        {"centred by default", mid, mid, mid, {0, 0}, {100, 100}, {1, 1}, 1, {250, 100, 100, 100}},
        {"stretched fills the parent", {0, 0}, {1, 1}, mid, {0, 0}, {0, 0}, {1, 1}, 1, {100, 50, 400, 200}},
        {"stretched with insets", {0, 0}, {1, 1}, mid, {0, 0}, {-20, -40}, {1, 1}, 1, {110, 70, 380, 160}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -5}, {50, 20}, {1, 1}, 1, {440, 225, 50, 20}},
        {"offset from bottom-left", {0, 0}, {0, 0}, {0, 0}, {30, 40}, {10, 10}, {1, 1}, 1, {130, 90, 10, 10}},
        {"horizontal band", {0, 0.5f}, {1, 0.5f}, mid, {0, 0}, {0, 30}, {1, 1}, 1, {100, 135, 400, 30}},
        {"scaled about a corner pivot", mid, mid, {0, 0}, {0, 0}, {10, 10}, {2, 2}, 1, {300, 150, 20, 20}},
        {"scaled about its centre", mid, mid, mid, {0, 0}, {100, 100}, {0.5f, 0.5f}, 1, {275, 125, 50, 50}},
        {"mirrored keeps its rectangle", mid, mid, mid, {0, 0}, {100, 100}, {-1, 1}, 1, {250, 100, 100, 100}},
        {"scale 0 shrinks to the pivot", mid, mid, mid, {0, 0}, {100, 100}, {0, 0}, 1, {300, 150, 0, 0}},
        {"a scaled parent scales its children", mid, mid, mid, {0, 0}, {100, 100}, {1, 1}, 0.5f, {175, 75, 50, 50}},
        {"a scaled parent moves offsets", {0, 0}, {0, 0}, {0, 0}, {30, 40}, {10, 10}, {1, 1}, 0.5f, {115, 70, 5, 5}},
    };
    auto* canvas = MakeCanvas("canvas", 0);
    auto* panel = engine::CreateObject("panel", canvas);
    Place(panel, {100, 50}, {400, 200});
    auto* child = engine::CreateObject("child", panel);
    auto* rt = child->AddComponent<RectTransform>();
    // One child serves all cases, so each pass must set every field; one left out would keep its
    // value from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel->GetTransform().SetLocalScale({c.parentScale, c.parentScale, 1});
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.position;
        rt->sizeDelta = c.size;
        child->GetTransform().SetLocalScale({c.scale.x, c.scale.y, 1});
        EXPECT_EQ(rt->ScreenRect(), c.expected);
    }
}

// With a scale factor of 2, a canvas unit is two pixels. The stretched element still fills the
// screen but measures 640 by 360 units, and its local rectangle starts at (-320, -180) because its
// pivot is in the centre.
TEST_F(UiTest, RootCanvasCoversTheScreenInItsOwnUnits) {
    auto* canvas = MakeCanvas("canvas", 0);
    auto* full = engine::CreateObject("full", canvas)->AddComponent<RectTransform>();
    full->Stretch();
    auto* box = engine::CreateObject("box", canvas)->AddComponent<RectTransform>();
    EXPECT_EQ(full->ScreenRect(), (Rect{0, 0, 1280, 720}));

    canvas->GetComponent<Canvas>()->scaleFactor = 2;
    EXPECT_EQ(full->ScreenRect(), (Rect{0, 0, 1280, 720}));
    EXPECT_EQ(full->LocalRect(), (Rect{-320, -180, 640, 360})) << "canvas units are half the pixels";
    // A new RectTransform is 100 by 100 units and centred, so it takes 200 pixels each way about
    // (640, 360).
    EXPECT_EQ(box->ScreenRect(), (Rect{540, 260, 200, 200}));
    EXPECT_EQ(box->ScreenToLocalPoint({640, 360}), (Vector2{0, 0}));
    // 100 pixels right of and above the pivot, divided by the scale factor, is 50 units.
    EXPECT_EQ(box->ScreenToLocalPoint({740, 460}), (Vector2{50, 50}));

    // No rebuild is called for: rectangles follow the new resolution the next time they are read.
    // The box keeps its 200 pixels and moves to the new centre, (400, 300).
    device().SetResolution(800, 600);
    EXPECT_EQ(full->ScreenRect(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(box->ScreenRect(), (Rect{300, 200, 200, 200}));
}

// Within a canvas, a parent is drawn before its children and earlier siblings before later ones. A
// nested canvas leaves that order only when it overrides sorting, so popup, at 10, comes after
// front, at 5, while inner's -100 is ignored.
TEST_F(UiTest, DrawingOrderFollowsCanvasOrderThenTheHierarchy) {
    auto* back = MakeCanvas("back", 0);
    auto* front = MakeCanvas("front", 5);
    Box("b1", back, {0, 0, 10, 10});
    Box("b1child", back->Find("b1"), {0, 0, 5, 5});
    Box("b2", back, {0, 0, 10, 10});
    auto* popup = MakeCanvas("popup", 10, back);  // nested, sorted on its own
    popup->GetComponent<Canvas>()->overrideSorting = true;
    Box("p1", popup, {0, 0, 10, 10});
    Box("f1", front, {0, 0, 10, 10});
    auto* inner = MakeCanvas("inner", -100, front);  // nested without override: drawn with its parent
    Box("i1", inner, {0, 0, 10, 10});
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"b1", "b1child", "b2", "f1", "i1", "p1"}));

    back->Find("b1")->SetAsLastSibling();
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"b2", "b1", "b1child", "f1", "i1", "p1"}))
        << "the popup canvas draws in its own slot wherever it sits among its siblings";

    // Two changes at once: front drops below back, and popup, no longer overriding, returns to its
    // place between b2 and b1, which was moved to the end before.
    front->GetComponent<Canvas>()->sortingOrder = -1;
    popup->GetComponent<Canvas>()->overrideSorting = false;
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"f1", "i1", "b2", "p1", "b1", "b1child"}));

    // Four ways to vanish. An inactive object hides its children too, a disabled image hides just
    // itself, a disabled canvas hides what is inside it, and a destroyed object is gone from the
    // list at once, before any frame has run.
    back->Find("b1")->SetActive(false);
    front->Find("f1")->GetComponent<Image>()->SetEnabled(false);
    inner->GetComponent<Canvas>()->SetEnabled(false);
    engine::Destroy(back->Find("b2"));
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"p1"}));
}

TEST_F(UiTest, RaycastPicksTheTopMostElementThatTakesPointers) {
    auto* canvas = MakeCanvas("canvas", 0);
    auto* backImage = Box("back", canvas, {0, 0, 1280, 720});
    auto* mid = Box("mid", canvas, {100, 100, 200, 200});
    auto* top = Box("top", canvas, {150, 150, 100, 100});
    const Vector2 p{160, 160};

    EXPECT_EQ(HitName(p), "top");
    // Front to back, the reverse of the drawing order.
    EXPECT_EQ(ui().RaycastAll(p), (std::vector<engine::Graphic*>{top, mid, backImage}));
    top->raycastTarget = false;
    EXPECT_EQ(HitName(p), "mid");
    top->raycastTarget = true;
    top->Owner().SetActive(false);
    EXPECT_EQ(HitName(p), "mid");
    top->color = engine::Color::clear();
    top->Owner().SetActive(true);
    EXPECT_EQ(HitName(p), "top") << "a transparent graphic still takes pointers";
    // (250, 250) is exactly the top-right corner of the 100 by 100 box at (150, 150). Leaving out
    // the far edges means two boxes side by side never both claim a point on their shared edge.
    EXPECT_EQ(HitName({250, 250}), "mid") << "right and top edges are outside";
    EXPECT_EQ(HitName({150, 150}), "top") << "left and bottom edges are inside";

    engine::Destroy(&top->Owner());
    EXPECT_EQ(HitName(p), "mid") << "waiting for destruction";
    Frames(1);
    EXPECT_EQ(HitName(p), "mid");

    // The group makes its image transparent to the pointer, so the hit falls through to the next
    // one behind. It stays that way for the rest of the test, which is why (200, 200) finds the
    // back image later on.
    mid->Owner().AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(HitName(p), "back");

    auto* mask = engine::CreateObject("mask", canvas);
    Place(mask, {0, 0}, {100, 100});
    mask->AddComponent<engine::RectMask2D>();
    Box("clipped", mask, {0, 0, 400, 400});
    EXPECT_EQ(HitName({50, 50}), "clipped");
    EXPECT_EQ(HitName({200, 200}), "back") << "outside the mask";
    // The mask has no graphic of its own, so the last item drawn is the clipped box, and its clip
    // is the mask's rectangle rather than its own 400 by 400.
    EXPECT_EQ(ui().Collect().back().clip, (Rect{0, 0, 100, 100}));
}

// Writes each run as its text followed by the styles that differ from plain text of size `base`,
// so a whole parse compares as one string. Bold text of size 30 on a base of 20 reads [text|b|30].
std::string Describe(const engine::RichText& t, float base) {
    std::string out;
    for (const auto& run : t.runs) {
        out += "[" + run.text;
        const auto& s = run.style;
        if (s.bold) out += "|b";
        if (s.italic) out += "|i";
        if (s.color) {
            // Eight hex digits and the closing null take nine characters.
            char hex[10];
            // Rounds instead of truncating, because a channel stored as a float may come out just
            // below its whole number once multiplied by 255.
            auto byte = [](float v) { return static_cast<unsigned>(std::lround(v * 255.0f)); };
            std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", byte(s.color->r), byte(s.color->g), byte(s.color->b),
                          byte(s.color->a));
            out += std::string("|#") + hex;
        }
        // The cast drops any fraction, so cases should use sizes that come out whole.
        if (s.size != base) out += "|" + std::to_string(static_cast<int>(s.size));
        if (!s.link.empty()) out += "|link=" + s.link;
        out += "]";
    }
    return out;
}

// Tags that are unknown, or known with a bad value, stay in the text as written, while a closing
// tag with nothing open disappears. Relative sizes build on the enclosing size: from a base of 20,
// +4 gives 24, and -8 inside it gives 16, not 12. A short colour doubles each digit, so #f00a
// becomes ff0000aa.
TEST(RichTextTest, ParsesTagsAndKeepsTheRestAsText) {
    struct Case {
        const char* source;
        const char* runs;
    };
    const Case cases[] = {
        {"plain", "[plain]"},
        {"<b><color=#02CE55>Allow now</color></b>, so", "[Allow now|b|#02ce55ff][, so]"},
        {"<i>a<size=30>b</size>c</i>", "[a|i][b|i|30][c|i]"},
        {"<color=#f00a>x</color><color=\"#00ff0080\">y</color>", "[x|#ff0000aa][y|#00ff0080]"},
        {"<link=\"privacy\">Privacy</link> and <link='terms'>Terms</link>",
         "[Privacy|link=privacy][ and ][Terms|link=terms]"},
        {"</b>x<B>y</B>", "[x][y|b]"},
        {"<size=50%>s</size><size=+4>t<size=-8>u</size></size><size=2em>v</size>", "[s|10][t|24][u|16][v|40]"},
        {"<color=blue>unclosed", "[unclosed|#0000ffff]"},
        {"a < b <unknown>c</unknown> <color=#zz>d <size=x>e <link=>f",
         "[a < b <unknown>c</unknown> <color=#zz>d <size=x>e <link=>f]"},
        {"<b>bold<", "[bold<|b]"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Describe(engine::ParseRichText(c.source, 20), 20), c.runs);
    }
    // The plain text joins the runs without their markup; this is the text as a reader sees it.
    EXPECT_EQ(engine::ParseRichText("<b>Allow</b> <link=x>now</link>", 20).plain, "Allow now");
    // The same kind of input without parsing: the tags come through as ordinary characters in a
    // single run.
    EXPECT_EQ(Describe(engine::PlainRichText("<b>x</b>", 20), 20), "[<b>x</b>]");
}

TEST_F(UiTest, TextMeasuresWrapsAndFindsLinks) {
    auto* canvas = MakeCanvas("canvas", 0);
    auto* o = engine::CreateObject("consent", canvas);
    Place(o, {100, 400}, {300, 100});
    auto* text = o->AddComponent<engine::Text>();
    text->fontSize = 20;  // headless: 10 px a character, 24 px a line
    text->text = "Read our <link=\"privacy\">Privacy Policy</link> and <link=terms>Terms</link>.";

    // Tags add no width: the visible text is 34 characters, so 340 px on one line. The width
    // ignores the 300 px box, while the height takes its wrapping into account.
    EXPECT_FLOAT_EQ(text->PreferredWidth(), 340);
    EXPECT_FLOAT_EQ(text->PreferredHeight(), 48) << "\"Terms.\" wraps to the second line";
    struct Probe {
        Vector2 at;
        std::optional<std::string> link;
    };
    // The box's top edge is at y = 500, so the lines cover 476 to 500 and 452 to 476. "Read our "
    // takes nine characters, which puts the first link at x 190 to 330. "Terms" spans 100 to 150
    // on the second line, and its full stop lies outside the link.
    const Probe probes[] = {
        {{195, 490}, "privacy"}, {{325, 490}, "privacy"},    {{335, 490}, std::nullopt}, {{150, 490}, std::nullopt},
        {{105, 470}, "terms"},   {{155, 470}, std::nullopt}, {{195, 440}, std::nullopt},
    };
    for (const auto& p : probes) EXPECT_EQ(text->FindLinkAt(p.at), p.link) << p.at;

    // "Terms." is 60 px wide, so it now starts at 340, and the old position at 105 is empty.
    text->alignment = engine::TextAnchor::UpperRight;
    EXPECT_EQ(text->FindLinkAt({345, 470}), "terms") << "the second line ends at the right edge";
    EXPECT_EQ(text->FindLinkAt({105, 470}), std::nullopt);

    o->GetTransform().SetLocalScale({2, 2, 1});  // about the bottom-left pivot
    text->alignment = engine::TextAnchor::UpperLeft;
    // The point (95, 90) inside the box, doubled about its bottom-left corner. The link begins at
    // 90 in the box's own units, so the hit test has to undo the scale to find it.
    EXPECT_EQ(text->FindLinkAt({100 + 2 * 95, 400 + 2 * 90}), "privacy");

    text->text = "h\xC3\xA9llo";
    text->fontSize = 10;
    // Five characters at 5 px each; the accented letter takes two bytes, so counting bytes would
    // give 30.
    EXPECT_FLOAT_EQ(text->PreferredWidth(), 25) << "characters, not bytes";
}

// The outline is compared point by point, so the order and the starting point of each shape matter
// as well as its area.
TEST(ImageFillTest, AmountIsClampedAndShapesFollowMethodAndOrigin) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is listed because it fails every comparison, so a clamp built on comparisons alone can
    // let it through. It has to end up as 0.
    const std::pair<float, float> amounts[] = {{-0.5f, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {3, 1}, {nan, 0}};
    for (auto [given, kept] : amounts) {
        Image image;
        image.SetFillAmount(given);
        EXPECT_EQ(image.FillAmount(), kept) << given;
    }

    using M = engine::FillMethod;
    struct Case {
        const char* name;
        Rect rect;
        M method;
        int origin;
        float amount;
        bool clockwise;
        std::vector<Vector2> shape;
    };
    const Rect wide{0, 0, 100, 50};
    const Rect sq{0, 0, 100, 100};
    // The meaning of the origin depends on the method: 1 is the right side for a horizontal fill,
    // while 2 is the top for a full radial. Partial radial shapes start at the pivot and pick up
    // the corners they sweep past. Half of a 90 degree fill is 45 degrees, which on a square ends
    // at the opposite corner. An amount of 0 gives no points, and a full one drops the pivot and
    // leaves the four corners.
    const Case cases[] = {
        {"horizontal from the right", wide, M::Horizontal, 1, 0.25f, true, {{75, 0}, {100, 0}, {100, 50}, {75, 50}}},
        {"vertical from the bottom", wide, M::Vertical, 0, 0.5f, true, {{0, 0}, {100, 0}, {100, 25}, {0, 25}}},
        {"radial quarter from the top", sq, M::Radial360, 2, 0.25f, true, {{50, 50}, {50, 100}, {100, 100}, {100, 50}}},
        {"radial half from the bottom, anticlockwise",
         sq,
         M::Radial360,
         0,
         0.5f,
         false,
         {{50, 50}, {50, 0}, {100, 0}, {100, 100}, {50, 100}}},
        {"radial 90 from the bottom-left corner", sq, M::Radial90, 0, 0.5f, true, {{0, 0}, {0, 100}, {100, 100}}},
        {"radial 180 from the bottom", sq, M::Radial180, 0, 0.5f, true, {{50, 0}, {0, 0}, {0, 100}, {50, 100}}},
        {"nothing filled", sq, M::Radial360, 0, 0, true, {}},
        {"a full radial is the rectangle", sq, M::Radial360, 0, 1, true, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shape = engine::FillShape(c.rect, c.method, c.origin, c.amount, c.clockwise);
        // Stops the test on a mismatch, since the loop below indexes both lists by the same
        // counter.
        ASSERT_EQ(shape.size(), c.shape.size());
        for (std::size_t i = 0; i < shape.size(); ++i)
            EXPECT_LT(engine::Vector2::Distance(shape[i], c.shape[i]), 1e-3f) << i << " " << shape[i];
    }
}

// The children get the list's width less the padding, 200 - 20 = 180, and that width decides how
// the text wraps and so how tall it is. From the top edge at 500, less 20 of padding, the first
// child spans 432 to 480, the second 397 to 427 and the last 352 to 392, with gaps of 5.
TEST_F(UiTest, VerticalLayoutStacksChildrenFromTheTop) {
    auto* canvas = MakeCanvas("canvas", 0);
    auto* list = engine::CreateObject("list", canvas);
    Place(list, {100, 100}, {200, 400});
    auto* group = list->AddComponent<engine::VerticalLayoutGroup>();
    group->padding = {10, 10, 20, 20};
    group->spacing = 5;

    auto* a = engine::CreateObject("a", list);
    a->AddComponent<RectTransform>();
    auto* text = a->AddComponent<engine::Text>();
    text->fontSize = 20;
    text->text = "hello world again and more";  // 260 px: wraps at 180 into two lines
    auto* b = engine::CreateObject("b", list)->AddComponent<RectTransform>();
    b->Owner().AddComponent<engine::LayoutElement>()->preferredHeight = 30;
    auto* hidden = engine::CreateObject("hidden", list);
    hidden->AddComponent<RectTransform>();
    // Inactive children take up neither height nor spacing; the same goes for one that ignores
    // layout, which also keeps the rectangle it was given.
    hidden->SetActive(false);
    auto* ignored = engine::CreateObject("ignored", list);
    Place(ignored, {0, 0}, {7, 7});
    ignored->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
    auto* c = engine::CreateObject("c", list)->AddComponent<RectTransform>();
    c->sizeDelta = {50, 40};

    group->RebuildNow();
    EXPECT_FALSE(group->IsDirty());
    EXPECT_EQ(a->GetComponent<RectTransform>()->ScreenRect(), (Rect{110, 432, 180, 48}));
    EXPECT_EQ(b->ScreenRect(), (Rect{110, 397, 180, 30}));
    EXPECT_EQ(c->ScreenRect(), (Rect{110, 352, 180, 40})) << "no preferred size: keeps its height";
    EXPECT_EQ(ignored->GetComponent<RectTransform>()->ScreenRect(), (Rect{100, 100, 7, 7}));

    // Now a single line, 24 high, so the children below move up by 24 and b goes from 397 to 421.
    text->text = "hi";
    ui().Collect();  // layouts whose inputs changed are rebuilt before drawing and dispatch
    EXPECT_EQ(b->ScreenRect(), (Rect{110, 421, 180, 30}));
    hidden->SetActive(true);
    ui().Collect();
    // Its place follows sibling order, right after b: 421 less the spacing of 5.
    EXPECT_EQ(hidden->GetComponent<RectTransform>()->ScreenRect().yMax(), 416) << "joins the stack once active";
    hidden->SetActive(false);

    group->childForceExpandWidth = false;
    group->childAlignment = engine::TextAnchor::LowerCenter;
    // Children are no longer stretched, so c needs a preferred width to settle at 50. It sets no
    // preferred height and keeps its 40.
    c->Owner().AddComponent<engine::LayoutElement>()->preferredWidth = 50;
    group->RebuildNow();
    // The stack, 24 + 30 + 40 + 2 × 5 = 104 high, sits on the bottom padding; narrow children centred.
    EXPECT_EQ(a->GetComponent<RectTransform>()->ScreenRect(), (Rect{190, 200, 20, 24})) << "\"hi\" is 20 wide";
    EXPECT_EQ(c->ScreenRect(), (Rect{175, 120, 50, 40}));
}

TEST_F(UiTest, FitterSizesABubbleToItsText) {
    auto* canvas = MakeCanvas("canvas", 0);
    auto* bubble = engine::CreateObject("bubble", canvas);
    auto* rt = bubble->AddComponent<RectTransform>();
    // Pinned by its top-left corner to that of the screen, so the bubble grows downwards while its
    // top stays at 720.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
    rt->sizeDelta = {100, 0};
    bubble->AddComponent<engine::VerticalLayoutGroup>()->padding = {5, 5, 5, 5};
    bubble->AddComponent<engine::ContentSizeFitter>();
    auto* label = engine::CreateObject("label", bubble);
    label->AddComponent<RectTransform>();
    auto* text = label->AddComponent<engine::Text>();
    text->fontSize = 10;  // 5 px a character, 12 px a line
    text->text = "one two three";

    bubble->GetComponent<engine::ContentSizeFitter>()->RebuildNow();
    // One line of 12 plus 5 of padding above and below makes 22, and 720 - 22 = 698. The width
    // keeps its 100: only the height is fitted.
    EXPECT_EQ(rt->ScreenRect(), (Rect{0, 698, 100, 22}));

    text->text = "one two three four five six";  // "one two three four" fills 90 exactly
    // Rebuilding the layout group resizes the bubble too, so the fitter needs no call of its own.
    // Eighteen characters at 5 px fill the 90 px inside, and a line that fits exactly must not
    // wrap early.
    bubble->GetComponent<engine::VerticalLayoutGroup>()->RebuildNow();
    EXPECT_EQ(rt->ScreenRect(), (Rect{0, 686, 100, 34}));
    EXPECT_EQ(label->GetComponent<RectTransform>()->ScreenRect(), (Rect{5, 691, 90, 24}));
}

TEST_F(UiTest, TexturesAreRegisteredByIdAndReleased) {
    auto& textures = app->Service<engine::TextureRegistry>();
    const auto id = textures.Create(2, 1);
    engine::Texture2D* t = textures.Get(id);
    ASSERT_NE(t, nullptr);
    // Two pixels of three bytes each.
    EXPECT_EQ(t->Pixels().size(), 6u);
    const auto version = t->Version();
    t->SetPixel(1, 0, {1, 2, 3});
    EXPECT_EQ(t->GetPixel(1, 0), (engine::Rgb24{1, 2, 3}));
    // Pixel (1, 0) starts right after the three bytes of the first pixel.
    EXPECT_EQ(t->Pixels()[3], 1);
    // The version grows with each write, which lets a holder of the texture notice changed pixels
    // without comparing them.
    EXPECT_GT(t->Version(), version);
    // A byte count that does not match width × height × 3 is refused, and the texture keeps its
    // old size.
    EXPECT_FALSE(t->SetPixels(2, 2, std::vector<std::uint8_t>(6))) << "needs 12 bytes";
    EXPECT_EQ(t->Width(), 2);

    textures.Release(id);
    EXPECT_EQ(textures.Get(id), nullptr);
    // The id just released is not handed out again, so an old id finds nothing instead of someone
    // else's texture.
    EXPECT_NE(textures.Create(1, 1), id);
    EXPECT_EQ(textures.Get(engine::kNoTexture), nullptr);
}

// An outline of points takes the place of the rectangle as the drawn shape, while the rectangle
// becomes the box around those points. On this 800 by 600 screen the root's centre is (400, 300),
// so the circle is centred on (420, 295).
TEST_F(UiTest, AnOutlineReplacesTheRectangleAndShapesHoldTheirPoints) {
    device().screenWidth = 800;
    device().screenHeight = 600;
    auto* root = MakeCanvas("Root", 0);
    root->AddComponent<RectTransform>()->Stretch();
    // A circle of radius 10 about (20, -5) from the root's centre, and a capsule with a border grown round it.
    auto* circle =
        engine::UiShapes::Add(root, "Circle", engine::UiShapes::Circle({20, -5}, 10, 16), engine::Color::white());
    const auto rect = circle->GetRectTransform()->ScreenRect();
    // The circle has points on the horizontal axis, so the box around it reaches the full diameter
    // of 20.
    EXPECT_NEAR(rect.width, 20.0f, 1e-3f);
    EXPECT_NEAR(rect.center().x, 400.0f + 20.0f, 1e-3f);
    EXPECT_NEAR(rect.center().y, 300.0f - 5.0f, 1e-3f);
    const auto shape = circle->ScreenShape();
    ASSERT_EQ(shape.size(), 16u);
    for (const auto& p : shape) EXPECT_NEAR(engine::Vector2::Distance(p, rect.center()), 10.0f, 1e-3f);
    EXPECT_FALSE(circle->raycastTarget) << "a drawn shape lets the pointer through";

    const auto capsule = engine::UiShapes::Capsule({0, 0}, {0, -30}, 5);
    const auto grown = engine::UiShapes::Grow(capsule, 2);
    ASSERT_EQ(grown.size(), capsule.size());
    for (std::size_t i = 0; i < capsule.size(); ++i) {
        // Every point of a capsule is its radius from the segment; grown, two more.
        const auto& p = capsule[i];
        const auto& q = grown[i];
        // Clamping y to the segment gives its nearest point, since the segment runs straight down
        // from (0, 0) to (0, -30). At the round ends this is the end point itself, so one formula
        // covers both sides and caps.
        const float along = std::clamp(p.y, -30.0f, 0.0f);
        const float along2 = std::clamp(q.y, -30.0f, 0.0f);
        EXPECT_NEAR(engine::Vector2::Distance(p, {0, along}), 5.0f, 1e-3f);
        // Held less tightly than the capsule itself: a grown point may lie between 6.85 and 7.15
        // from the segment.
        EXPECT_NEAR(engine::Vector2::Distance(q, {0, along2}), 7.0f, 0.15f);
    }
    // The radius of 30 is more than half of either side, so it has to be cut down; otherwise the
    // corner arcs would reach outside the rectangle.
    const auto box = engine::UiShapes::RoundedRect(engine::Rect{0, 0, 40, 20}, 30);
    for (const auto& p : box) {
        EXPECT_GE(p.x, -1e-4f);
        EXPECT_LE(p.x, 40.0f + 1e-4f);
        EXPECT_GE(p.y, -1e-4f);
        EXPECT_LE(p.y, 20.0f + 1e-4f);
    }

    // A filled image keeps its fill whatever its outline.
    circle->type = engine::ImageType::Filled;
    circle->fillMethod = engine::FillMethod::Horizontal;
    circle->SetFillAmount(0.5f);
    // Four points are the left or right half of the rectangle; had the outline been used, there
    // would be more of them.
    EXPECT_EQ(circle->ScreenShape().size(), 4u);
}

}  // namespace

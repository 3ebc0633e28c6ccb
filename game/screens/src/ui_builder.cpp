/*
 * Builds UI objects in code: a scene object, its rectangle, then an image or a text on it. Box and
 * the placed Label go through Placed and Place; the other Label fills its parent through
 * Stretched. Both Labels end in AddText, so they share one centred style. Upright adds a second
 * layout to an object that already has its first.
 */
#include "game/screens/ui_builder.hpp"

namespace Hushvale::UiBuilder {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;

engine::RectTransform* Place(SceneObject* o, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* r = o->GetComponent<engine::RectTransform>();
    if (r == nullptr) r = o->AddComponent<engine::RectTransform>();
    // Anchors and pivot share one point, so sizeDelta is the real size and pos is measured from
    // that point of the parent: anchor x 1, pos x -20 and width 100 span 120 to 20 units left of
    // the parent's right edge.
    r->anchorMin = r->anchorMax = r->pivot = anchor;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return r;
}

engine::OrientationPlacement* Upright(SceneObject* o, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* r = o->GetComponent<engine::RectTransform>();
    if (r == nullptr) r = o->AddComponent<engine::RectTransform>();
    auto* placement = o->AddComponent<engine::OrientationPlacement>();
    // Copies the rectangle as it stands now, so call Place before Upright.
    placement->lying = engine::RectPlacement::Of(*r);
    placement->upright = {anchor, anchor, anchor, pos, size};
    return placement;
}

SceneObject* Placed(const std::string& name, SceneObject* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* o = engine::CreateObject(name, parent);
    Place(o, anchor, pos, size);
    return o;
}

SceneObject* Stretched(const std::string& name, SceneObject* parent) {
    auto* o = engine::CreateObject(name, parent);
    o->AddComponent<engine::RectTransform>()->Stretch();
    return o;
}

engine::Image* Box(const std::string& name, SceneObject* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                   Color colour, Hits hits) {
    auto* image = Placed(name, parent, anchor, pos, size)->AddComponent<engine::Image>();
    image->color = colour;
    image->raycastTarget = hits == Hits::Take;
    return image;
}

namespace {

engine::Text* AddText(SceneObject* o, const std::string& text, float size, Color colour) {
    auto* t = o->AddComponent<engine::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = colour;
    t->alignment = engine::TextAnchor::MiddleCenter;
    // Text lets pointer hits through, so a label on a button does not block its click.
    t->raycastTarget = false;
    return t;
}

}  // namespace

engine::Text* Label(const std::string& name, SceneObject* parent, const std::string& text, float size, Color colour,
                    Vector2 anchor, Vector2 pos, Vector2 box) {
    return AddText(Placed(name, parent, anchor, pos, box), text, size, colour);
}

engine::Text* Label(const std::string& name, SceneObject* parent, const std::string& text, float size, Color colour) {
    return AddText(Stretched(name, parent), text, size, colour);
}

}  // namespace Hushvale::UiBuilder

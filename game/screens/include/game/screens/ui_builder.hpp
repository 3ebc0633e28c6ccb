#pragma once
// Small builders for screens made in code: placed rectangles, coloured boxes, centred labels and
// captioned buttons. The start-up scene, the common screens and the game-over layout share them.
#include <string>

#include "engine/canvas_scaler.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace Hushvale::UiBuilder {

inline constexpr engine::Vector2 kMiddle{0.5f, 0.5f};

// Anchors and pivots `o` at one point of its parent, `pos` away and `size` large; adds the rectangle
// when the object has none.
engine::RectTransform* Place(engine::SceneObject* o, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size);
// A new object under `parent`, placed as above.
engine::SceneObject* Placed(const std::string& name, engine::SceneObject* parent, engine::Vector2 anchor,
                            engine::Vector2 pos, engine::Vector2 size);
// Keeps the element where it is while its parent lies (wider than tall) and moves it to this place,
// anchored and pivoted at `anchor`, while the parent stands upright.
engine::OrientationPlacement* Upright(engine::SceneObject* o, engine::Vector2 anchor, engine::Vector2 pos,
                                      engine::Vector2 size);
// A new object that fills `parent`.
engine::SceneObject* Stretched(const std::string& name, engine::SceneObject* parent);

// Whether a box takes the pointer, so that nothing behind it does, or lets it through.
enum class Hits { PassThrough, Take };

// A plain coloured rectangle.
engine::Image* Box(const std::string& name, engine::SceneObject* parent, engine::Vector2 anchor, engine::Vector2 pos,
                   engine::Vector2 size, engine::Color colour, Hits hits = Hits::PassThrough);

// Centred text that lets the pointer through, in a `box` of its own ...
engine::Text* Label(const std::string& name, engine::SceneObject* parent, const std::string& text, float size,
                    engine::Color colour, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 box);
// ... or over the whole of `parent`.
engine::Text* Label(const std::string& name, engine::SceneObject* parent, const std::string& text, float size,
                    engine::Color colour);

// A coloured box that takes the pointer, a button of class B on it, and a white caption over it.
template <class B = engine::Button>
B* MakeButton(const std::string& name, engine::SceneObject* parent, const std::string& text, engine::Vector2 anchor,
              engine::Vector2 pos, engine::Vector2 size, engine::Color colour, float captionSize) {
    auto* image = Box(name, parent, anchor, pos, size, colour, Hits::Take);
    auto* button = image->Owner().AddComponent<B>();
    Label("Label", &image->Owner(), text, captionSize, engine::Color::white());
    return button;
}

}  // namespace Hushvale::UiBuilder

#pragma once
// Colour helpers kept with the big numbers: alpha replacement and a text colour run through a gradient.
#include <vector>

#include "engine/math.hpp"
#include "engine/tween.hpp"

namespace engine {
class Text;
}

namespace Scivex::FloatingPoint {

struct GradientColorKey {
    engine::Color color;
    float time = 0.0f;  // 0..1 along the gradient
};

// Colour keys ordered by time, each time clamped into 0..1.
class Gradient {
public:
    Gradient() = default;
    // Sorts the keys by time (keys with equal times keep their given order).
    explicit Gradient(std::vector<GradientColorKey> keys);

    const std::vector<GradientColorKey>& ColorKeys() const { return _keys; }

private:
    std::vector<GradientColorKey> _keys;
};

struct ColorExtensions {
    static engine::Color Alpha(engine::Color color, float alpha);

    // Plays the text's colour through the gradient's keys over `duration` seconds, linearly from key to
    // key; a first key at time 0 is applied at once. The last key takes whatever time the earlier keys
    // left, so the whole run always lasts `duration`. The sequence dies with the text. A null text gives
    // an inert handle.
    static engine::Sequence DOGradientColor(engine::Text* text, const Gradient& gradient, float duration);
};

}  // namespace Scivex::FloatingPoint

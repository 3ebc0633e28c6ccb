#include "numbers/color_extensions.hpp"

#include <algorithm>
#include <utility>

#include "engine/ui.hpp"

namespace Scivex::FloatingPoint {

Gradient::Gradient(std::vector<GradientColorKey> keys) : _keys(std::move(keys)) {
    for (auto& key : _keys) key.time = std::clamp(key.time, 0.0f, 1.0f);
    std::stable_sort(_keys.begin(), _keys.end(),
                     [](const GradientColorKey& a, const GradientColorKey& b) { return a.time < b.time; });
}

engine::Color ColorExtensions::Alpha(engine::Color color, float alpha) {
    color.a = alpha;
    return color;
}

engine::Sequence ColorExtensions::DOGradientColor(engine::Text* text, const Gradient& gradient, float duration) {
    if (text == nullptr) return {};
    auto& tweens = engine::Tweens();
    engine::Sequence sequence = tweens.CreateSequence();
    const auto& keys = gradient.ColorKeys();
    float appended = 0.0f;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const GradientColorKey& key = keys[i];
        if (i == 0 && key.time <= 0.0f) {
            text->color = key.color;
            continue;
        }
        const float span = i + 1 == keys.size() ? duration - appended
                           : i == 0             ? key.time * duration
                                                : (key.time - keys[i - 1].time) * duration;
        // Rounding can leave the last key a hair below zero.
        const float length = std::max(span, 0.0f);
        appended += length;
        engine::Tween step = tweens.To(text, &text->color, key.color, length);
        step.SetEase(engine::Ease::Linear);
        // Sequences have no target of their own: a step dropped because the text died (or because its
        // tweens were killed) takes the whole sequence with it.
        step.OnKill([sequence]() mutable { sequence.Kill(); });
        sequence.Append(step);
    }
    return sequence;
}

}  // namespace Scivex::FloatingPoint

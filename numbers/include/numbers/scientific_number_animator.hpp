#pragma once
// Shows a ScientificFloat in a text element and counts it, frame by frame, to a new value.
#include <functional>
#include <memory>
#include <string>

#include "engine/event.hpp"
#include "numbers/scientific_float.hpp"

namespace engine {
class Routine;
class Text;
}  // namespace engine

namespace Scivex::FloatingPoint {

using ScientificFloatFormatter = std::function<std::string(const ScientificFloat&)>;

// The count runs as a routine owned by the text element, so it stops when the text's object is
// deactivated or destroyed. The routine shares the animator's state, so destroying the animator
// mid-count is safe: the count carries on, and its completion callbacks still run.
class ScientificNumberAnimator {
public:
    // Beautify(value, 2): "12.35k".
    static std::string DefaultFormatter(const ScientificFloat& value);

    // Keeps `value` itself (not a copy). An empty formatter means DefaultFormatter. Shows the value at once.
    // Throws std::invalid_argument for a null text.
    ScientificNumberAnimator(engine::Text* text, ScientificFloat value, ScientificFloatFormatter formatter = {});
    ScientificNumberAnimator(const ScientificNumberAnimator&) = delete;
    ScientificNumberAnimator& operator=(const ScientificNumberAnimator&) = delete;
    ~ScientificNumberAnimator();

    // Stores the formatter (empty: DefaultFormatter) and shows the value through it at once.
    void SetFormat(ScientificFloatFormatter formatter);
    ScientificFloat GetValue() const;

    // Counts linearly to `to` over `timer` seconds of scaled time, then sets the value to `to`'s digits
    // and raises UpdateComplete, which calls onComplete once. A timer of 0 or less does all of that
    // before returning. A count still running is stopped; its onComplete stays pending and runs, first,
    // at the next UpdateComplete. With the text inactive or destroyed no count starts (an error is
    // logged) and onComplete waits for the next UpdateComplete.
    void UpdateValue(const ScientificFloat& to, float timer, std::function<void()> onComplete = {});

    // Raises UpdateComplete, so pending completion callbacks run; a running count carries on.
    void Dispose();

    // Raised when a count finishes, and by Dispose.
    engine::Event<>& UpdateComplete();

private:
    struct State;
    static engine::Routine Count(std::shared_ptr<State> state, ScientificFloat to, ScientificFloat difference,
                                 float timer);

    std::shared_ptr<State> _state;
};

}  // namespace Scivex::FloatingPoint

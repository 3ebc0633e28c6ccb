#pragma once
// The blinking recording badge of a stream.
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class RecordingPanel : public engine::Component {
public:
    engine::Ref<engine::Text> _text;

    // On: shows the badge and blinks its text; off: hides it and leaves the text where the blink was.
    void ToggleRecording(bool on);
};

}  // namespace Hushvale

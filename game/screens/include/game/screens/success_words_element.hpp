#pragma once
// The praise word that pops up in the in-game panel. A new word cuts off the one showing: its
// pending shrink never runs and its completion is not called.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class SuccessWordsElement : public engine::Component {
public:
    engine::Ref<engine::Text> _successWord;
    // A dark copy drawn just under the word, so it reads over any part of the scene; it follows the
    // word's text, size and visibility.
    engine::Ref<engine::Text> _shadow;
    std::vector<std::string> _successWords{"Satisfying!",     "Goosebumps!", "Amazing",
                                           "Soo Satisfying!", "Good!",       "Tingles!"};

    // The word that just popped up, for the streamer's whisper.
    static engine::StaticEvent<const std::string&> WordShown;

    // The word shows at the element's own place; the position does not move it.
    void ShootRandomWord(engine::Vector2 position, std::function<void()> onStartAction,
                         std::function<void()> onCompleteAction);

protected:
    void Start() override;
    void LateUpdate() override;

private:
    engine::Tween _successWordTween;
};

}  // namespace Hushvale

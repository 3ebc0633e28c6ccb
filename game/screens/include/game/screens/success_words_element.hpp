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
    std::vector<std::string> _successWords{"Satisfying!",     "Goosebumps!", "Amazing",
                                           "Soo Satisfying!", "Good!",       "Tingles!"};

    // The word that just popped up, for the streamer's whisper.
    static engine::StaticEvent<const std::string&> WordShown;

    // The word shows at the element's own place; the position does not move it.
    void ShootRandomWord(engine::Vector2 position, std::function<void()> onStartAction,
                         std::function<void()> onCompleteAction);

protected:
    void Start() override;

private:
    engine::Tween _successWordTween;
};

}  // namespace Hushvale

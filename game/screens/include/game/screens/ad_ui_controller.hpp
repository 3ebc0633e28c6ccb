#pragma once
// The place for ad screens of the advertising layer; the game has none, so it does nothing.
#include "engine/object.hpp"

namespace Hushvale {

class AdUiController : public engine::Component {
public:
    static void Initialize() {}
};

}  // namespace Hushvale

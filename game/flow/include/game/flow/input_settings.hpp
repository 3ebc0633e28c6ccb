#pragma once

namespace Hushvale {

// Whether more than one touch is tracked at a time; the game switches it off at start-up.
struct InputSettings {
    static bool MultiTouchEnabled;
};

}  // namespace Hushvale

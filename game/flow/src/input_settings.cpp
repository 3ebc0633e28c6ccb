/*
 * Holds the global multi-touch switch, which starts as true and returns to true on a restart.
 */
#include "game/flow/input_settings.hpp"

#include "engine/class_state.hpp"

namespace Hushvale {

bool InputSettings::MultiTouchEnabled = true;
namespace {
engine::ResetOnRestart g_resetInput([] { InputSettings::MultiTouchEnabled = true; });
}  // namespace

}  // namespace Hushvale

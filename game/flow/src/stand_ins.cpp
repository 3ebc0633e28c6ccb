/*
 * Defines the multi-touch switch, on by default, and registers a reset that turns it on again.
 */
#include "game/flow/stand_ins.hpp"

#include "engine/class_state.hpp"
#include "engine/log.hpp"

namespace Hushvale {

bool InputSettings::MultiTouchEnabled = true;
namespace {
engine::ResetOnRestart g_resetInput([] { InputSettings::MultiTouchEnabled = true; });
}  // namespace

}  // namespace Hushvale

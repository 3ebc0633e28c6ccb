/*
 * Turns a named pulse into a fixed pair of numbers with ShapeOf and hands both to the motor that
 * SetMotor took over; until one is set, Pulse does nothing.
 */
#include "engine/haptics.hpp"

namespace engine {

HapticShape ShapeOf(HapticPulse pulse) {
    switch (pulse) {
        case HapticPulse::Tap: return {0.25f, 15};
        case HapticPulse::Purchase: return {0.6f, 60};
        case HapticPulse::LevelWin: return {0.8f, 250};
    }
    return {};
}

HapticMotor::~HapticMotor() = default;

Haptics::Haptics(Application& /*application*/) {}

Haptics::~Haptics() = default;

void Haptics::SetMotor(std::unique_ptr<HapticMotor> motor) { _motor = std::move(motor); }

void Haptics::Pulse(HapticPulse pulse) {
    if (_motor) _motor->Play(pulse, ShapeOf(pulse));
}

}  // namespace engine

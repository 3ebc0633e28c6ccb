/*
 * Formats a component's log lines and passes them to the engine log, provided a process-wide debug
 * switch is on. Each level method compares its own level with the instance's threshold and hands
 * what passes to ShowLog, which checks the switch, builds the text and picks the channel. The
 * switch is shared by all instances and starts off, so code or the environment has to turn it on
 * before lines appear.
 */
#include "runtime/vor_log.hpp"

#include <cstdlib>
#include <cstring>

#include "engine/class_state.hpp"
#include "engine/log.hpp"

namespace VantorUtilities {
namespace {
bool g_debugModeOn = false;
engine::ResetOnRestart g_reset([] { g_debugModeOn = false; });
}  // namespace

VorLog::VorLog(std::string componentName, DebugLevels debugLevel)
    : DebugLevel(debugLevel), _componentName(std::move(componentName)) {}

bool VorLog::IsDebugModeOn() { return g_debugModeOn; }
void VorLog::SetDebugModeOn(bool on) { g_debugModeOn = on; }

void VorLog::ApplyEnvironment() {
    const char* v = std::getenv("HUSHVALE_DEBUG_LOG");
    // Only the exact text "1" turns the switch on; another value, or none, leaves it as it was.
    if (v != nullptr && std::strcmp(v, "1") == 0) g_debugModeOn = true;
}

std::string VorLog::ComponentName() const {
    return _componentName.empty() ? std::string() : "[" + _componentName + "] ";
}

void VorLog::Debug(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Debug) ShowLog(log, DebugLevels::Debug, prefix);
}
void VorLog::Info(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Info) ShowLog(log, DebugLevels::Info, prefix);
}
void VorLog::Warning(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Warning) ShowLog(log, DebugLevels::Warning, prefix);
}
void VorLog::Error(std::string_view log, std::string_view prefix) const {
    if (DebugLevel <= DebugLevels::Error) ShowLog(log, DebugLevels::Error, prefix);
}

void VorLog::ShowLog(std::string_view log, DebugLevels level, std::string_view prefix) const {
    // Errors are dropped here too while the switch is off, whatever the instance's threshold.
    if (!g_debugModeOn) return;
    // Component "Shop" with prefix "Buy" and text "ok" gives "[Shop] [Buy]: ok"; with both names
    // empty the line is ": ok".
    std::string line = ComponentName();
    if (!prefix.empty()) {
        line += '[';
        line += prefix;
        line += ']';
    }
    line += ": ";
    line += log;
    switch (level) {
        // The components' lines are the game's record; the terminal shows them when asked to.
        case DebugLevels::Debug:
            engine::Log::Write(engine::LogChannel::Warning, "[DEBUG] " + line, engine::LogAudience::Debug);
            break;
        case DebugLevels::Info: engine::Log::Record(engine::LogChannel::Info, line); break;
        case DebugLevels::Warning: engine::Log::Record(engine::LogChannel::Warning, line); break;
        default: engine::Log::Record(engine::LogChannel::Error, line); break;
    }
}

}  // namespace VantorUtilities

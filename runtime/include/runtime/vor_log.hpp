#pragma once
// Component logger of the studio's packages: one per class, with a component name and a minimum level.
// Nothing is written while the process-wide debug switch is off.
#include <string>
#include <string_view>

namespace VantorUtilities {

// The numeric order is the filter order.
enum class DebugLevels { None = 0, Debug = 5, Info = 10, Warning = 20, Exception = 30, Error = 40, Special = 50 };

class VorLog {
public:
    VorLog(std::string componentName, DebugLevels debugLevel);

    // Off unless turned on by `--debug-log` or HUSHVALE_DEBUG_LOG=1. Class-level: reset on restart.
    static bool IsDebugModeOn();
    static void SetDebugModeOn(bool on);
    // Turns the switch on when the environment asks for it (HUSHVALE_DEBUG_LOG=1).
    static void ApplyEnvironment();

    DebugLevels DebugLevel;

    // "[Name] ", or empty for an empty name.
    std::string ComponentName() const;
    void SetComponentName(std::string name) { _componentName = std::move(name); }

    void Debug(std::string_view log, std::string_view prefix = "") const;
    void Info(std::string_view log, std::string_view prefix = "") const;
    void Warning(std::string_view log, std::string_view prefix = "") const;
    void Error(std::string_view log, std::string_view prefix = "") const;

private:
    void ShowLog(std::string_view log, DebugLevels level, std::string_view prefix) const;
    std::string _componentName;
};

}  // namespace VantorUtilities

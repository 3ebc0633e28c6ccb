#pragma once
// Short coin texts for the screens: "9.999", "12.3K", "1.2M", "-2.1B".
#include <cstdint>
#include <string>

namespace Scivex::FloatingPoint {

struct KiloFormatter {
    static std::string KiloFormat(std::int32_t num);
    static std::string KiloFormat(std::int64_t num);
};

}  // namespace Scivex::FloatingPoint

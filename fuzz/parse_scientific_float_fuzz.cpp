// ParseScientificFloat never throws, and what it returns reads back through ToString.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "numbers/extensions.hpp"

using Scivex::FloatingPoint::Extensions;
using Scivex::FloatingPoint::ScientificFloat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ScientificFloat v = Extensions::ParseScientificFloat(text);  // an exception here aborts the run
    const float p = v.Prefix();
    // Zero has one form: a zero prefix must carry power 0.
    if (p == 0.0f && v.Power() != 0) std::abort();
    const float m = std::fabs(p);
    // Either sign passes, so 2.5 and -2.5 are read back, while 0, 12 and NaN skip the check.
    if (m >= 1.0f && m < 10.0f) {
        const ScientificFloat back = Extensions::ParseScientificFloatString(v.ToString());
        // Exact float comparison: ToString must write enough digits to restore the same prefix,
        // not a near one.
        if (back.Prefix() != p || back.Power() != v.Power()) std::abort();
    }
    (void)Extensions::Beautify(v, static_cast<int>(size % 8));
    return 0;
}

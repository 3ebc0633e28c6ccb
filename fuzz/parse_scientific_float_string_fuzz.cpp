// ParseScientificFloatString fails only in its documented ways, and its results read back unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "numbers/extensions.hpp"

using Scivex::FloatingPoint::Extensions;
using Scivex::FloatingPoint::FormatException;
using Scivex::FloatingPoint::ScientificFloat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ScientificFloat v;
    try {
        v = Extensions::ParseScientificFloatString(text);
    } catch (const FormatException&) {
        return 0;
    } catch (const std::invalid_argument&) {  // a prefix that does not normalise
        return 0;
    } catch (const std::out_of_range&) {  // no 'e'
        return 0;
    } catch (const std::overflow_error&) {  // power beyond 32 bits
        return 0;
    }
    const float m = std::fabs(v.Prefix());
    if ((m >= 1.0f && m < 10.0f) || v.Prefix() == 0.0f) {
        const ScientificFloat back = Extensions::ParseScientificFloatString(v.ToString());
        if (back.Prefix() != v.Prefix() || back.Power() != v.Power()) std::abort();
    }
    return 0;
}

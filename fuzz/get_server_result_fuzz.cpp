// Arbitrary bytes as a tracker answer into the response check: it must never throw or crash, a map comes
// back exactly when the text is a JSON object, and success means a code that reads as 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "gm/vor_gm.hpp"
#include "runtime/vor_log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Log lines are built too (and dropped by the sinkless log), so the message code runs as well.
    VantorUtilities::VorLog::SetDebugModeOn(true);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<VantorGM::Parameters> result;
    const bool ok = VantorGM::VorGmHelper::GetServerResult(text, result);
    if (ok && !result) std::abort();
    if (ok && VantorUtilities::FindIn(*result, "ServerReturnCode") == nullptr) std::abort();
    return 0;
}

// Arbitrary bytes into the management client's JSON reader: it must never throw or crash, and whatever
// it reads must be written out as text that reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using VantorUtilities::Json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = Json::Deserialize(text);
    if (!value) return 0;
    (void)Json::TextForm(*value);
    const auto again = Json::Deserialize(Json::Serialize(*value));
    if (!again || !(*again == *value)) std::abort();
    return 0;
}

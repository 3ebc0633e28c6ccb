#include "engine/json.hpp"

namespace engine {

std::string DumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> ParseJson(std::string_view text) {
    try {
        Json json = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (json.is_discarded()) return std::nullopt;
        return json;
    } catch (const std::exception&) {
        // Out of memory on hostile input is still a failed parse, not a crash in the caller.
        return std::nullopt;
    }
}

}  // namespace engine

/*
 * Reads typed values out of a request's form and builds the success answer. Each typed read goes
 * through the required-field lookup first and then tests the value's form. A bad or missing field
 * leaves by a thrown Refusal, so a handler can use the returned value without testing it, and the
 * code that calls handlers must catch that type.
 */
#include "request.hpp"

#include <algorithm>
#include <string_view>

namespace tracker::detail {

using nlohmann::json;
using nlohmann::ordered_json;

void Refuse400(std::string message) { throw Refusal{400, ReturnCode::Malformed, std::move(message)}; }

// The reference points into the form, so it is valid only as long as the form is. Refuse400 does
// not return, which makes the dereference below it sound.
const std::string& Fields::Text(const char* name) const {
    const std::string* value = _form.Find(name);
    if (value == nullptr) Refuse400(std::string("missing field \"") + name + "\"");
    return *value;
}

const std::string& Fields::NonEmpty(const char* name) const {
    const std::string& value = Text(name);
    if (value.empty()) Refuse400(std::string("field \"") + name + "\" is empty");
    return value;
}

// A field that is present but empty gives an empty string, not nullopt.
std::optional<std::string> Fields::Optional(const char* name) const {
    const std::string* value = _form.Find(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Both bounds are inclusive.
std::int64_t Fields::Int(const char* name, std::int64_t min, std::int64_t max) const {
    auto value = ParseInteger(Text(name));
    if (!value || *value < min || *value > max)
        Refuse400(std::string("field \"") + name + "\" must be an integer from " + std::to_string(min) + " to " +
                  std::to_string(max));
    return *value;
}

bool Fields::Bool(const char* name) const {
    const std::string& value = Text(name);
    if (value != "0" && value != "1") Refuse400(std::string("field \"") + name + "\" must be 1 or 0");
    return value == "1";
}

// Returns the text as sent, so "1.50" keeps its last zero and no rounding takes place.
std::string Fields::Decimal(const char* name) const {
    const std::string& value = Text(name);
    if (!ParseDecimal(value)) Refuse400(std::string("field \"") + name + "\" must be a decimal number like 1.5");
    return value;
}

std::string Fields::Version(const char* name) const {
    const std::string& value = Text(name);
    int parts = 0;
    bool ok = !value.empty();
    // The <= lets the loop run once more after a trailing dot: "1." yields an empty second part
    // and is refused.
    for (std::size_t start = 0; ok && start <= value.size(); ++parts) {
        auto dot = value.find('.', start);
        auto part = std::string_view(value).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        ok = !part.empty() && part.size() <= 9 &&
             std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (!ok || parts > 3) Refuse400(std::string("field \"") + name + "\" must be a version like 1.3");
    return value;
}

// With wantObject false, any valid JSON value passes, a bare number or null included.
json Fields::JsonText(const char* name, bool wantObject) const {
    json doc = json::parse(Text(name), nullptr, false);
    if (doc.is_discarded() || (wantObject && !doc.is_object()))
        Refuse400(std::string("field \"") + name + "\" must be a JSON " + (wantObject ? "object" : "text"));
    return doc;
}

Answer Ok(ordered_json extra) {
    // The ordered type keeps insertion order, so the return code stays first in the text.
    ordered_json body{{"ServerReturnCode", 0}};
    for (auto& [key, value] : extra.items()) body[key] = value;
    Answer answer;
    answer.body = body.dump();
    return answer;
}

}  // namespace tracker::detail

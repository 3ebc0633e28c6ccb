/*
 * Turns a form-encoded request body into unique, decoded UTF-8 fields, or refuses the whole body
 * with a short reason. Form::Parse cuts the body at '&' and each piece at its first '=', then
 * passes name and value through Decode and IsValidUtf8 before storing them. The first fault ends
 * the parse, so a caller sees a complete form or none.
 */
#include "tracker/form.hpp"

namespace tracker {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes plus and percent encoding. The result can hold arbitrary bytes, so the UTF-8 check has to
// run on it and not on the raw text.
std::optional<std::string> Decode(std::string_view part) {
    std::string out;
    out.reserve(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // "%4" has size 2, so 0 + 2 >= 2 refuses it; "%41" has size 3 and yields 4 * 16 + 1 =
            // 65, 'A'.
            if (i + 2 >= part.size()) return std::nullopt;
            int hi = HexValue(part[i + 1]);
            int lo = HexValue(part[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Indexed by extra: the bytes C0 80 give cp 0, below kMin[1] = 0x80, and are refused.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<Form> Form::Parse(std::string_view body, std::string* error) {
    Form form;
    auto fail = [&](std::string message) -> std::optional<Form> {
        if (error != nullptr) *error = std::move(message);
        return std::nullopt;
    };
    size_t start = 0;
    // start may equal body.size(), where substr still gives an empty piece. An empty body thus
    // gives a form without fields, and doubled or trailing '&' are passed over.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string_view rawName = pair.substr(0, eq);
            std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
            auto name = Decode(rawName);
            auto value = Decode(rawValue);
            if (!name || !value) return fail("broken percent escape");
            if (name->empty()) return fail("field without a name");
            if (!IsValidUtf8(*name)) return fail("field name is not UTF-8");
            if (!IsValidUtf8(*value)) return fail("field \"" + *name + "\" is not UTF-8");
            // Names are compared after decoding, so "a=1&%61=2" is a repeat. The message leaves
            // the name out because it may already have been moved from.
            if (!form._fields.emplace(std::move(*name), std::move(*value)).second) return fail("repeated field");
        }
        start = end + 1;
    }
    return form;
}

const std::string* Form::Find(const std::string& name) const {
    auto it = _fields.find(name);
    return it == _fields.end() ? nullptr : &it->second;
}

}  // namespace tracker

#pragma once
// URL-encoded form bodies as the game sends them: name=value pairs joined with "&".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tracker {

// The decoded fields of one body. A body that repeats a field, carries a broken percent escape or
// text that is not UTF-8 is refused as a whole: the server never guesses which copy was meant.
class Form {
public:
    static std::optional<Form> Parse(std::string_view body, std::string* error);

    bool Has(const std::string& name) const { return _fields.count(name) != 0; }
    const std::string* Find(const std::string& name) const;
    const std::map<std::string, std::string>& Fields() const { return _fields; }

private:
    std::map<std::string, std::string> _fields;
};

bool IsValidUtf8(std::string_view text);

}  // namespace tracker

#pragma once
// One request on its way through the tracker: its typed field reads, and the refusal that stops it.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tracker/config.hpp"
#include "tracker/form.hpp"
#include "tracker/store.hpp"
#include "tracker/tracker.hpp"

namespace tracker::detail {

// A request the tracker will not take: status, code and a message for the body.
struct Refusal {
    int status;
    ReturnCode code;
    std::string message;
};

[[noreturn]] void Refuse400(std::string message);

// Typed reads of the form's fields; the first problem refuses the request with a message naming the field.
class Fields {
public:
    explicit Fields(const Form& form) : _form(form) {}

    bool Has(const char* name) const { return _form.Has(name); }
    const std::string* Find(const char* name) const { return _form.Find(name); }
    const std::string& Text(const char* name) const;
    const std::string& NonEmpty(const char* name) const;
    std::optional<std::string> Optional(const char* name) const;
    std::int64_t Int(const char* name, std::int64_t min = std::numeric_limits<std::int32_t>::min(),
                     std::int64_t max = std::numeric_limits<std::int32_t>::max()) const;
    bool Bool(const char* name) const;
    std::string Decimal(const char* name) const;
    // "1.3" as the protocol has it; "1.3.0" too, since a build whose version has three parts must
    // still be able to register.
    std::string Version(const char* name) const;
    nlohmann::json JsonText(const char* name, bool wantObject) const;

private:
    const Form& _form;
};

// What an endpoint's handler works with: a request whose credentials have been checked.
struct Request {
    const Fields& fields;
    std::int64_t gameId;
    std::int64_t nowMs;
    const TrackerConfig& config;
    Store& store;
};

// A 200 answer with "ServerReturnCode" 0 first, then `extra`'s keys.
Answer Ok(nlohmann::ordered_json extra = nlohmann::ordered_json::object());

}  // namespace tracker::detail

#pragma once
// What the HTTP client shares with its transports: the platform's transport (libcurl on the desktop,
// the browser's fetch on the web) and the address reading each platform does with its own parser.
#include <memory>
#include <string>
#include <string_view>

#include "engine/http.hpp"

namespace engine {

std::unique_ptr<HttpTransport> MakePlatformTransport(HttpSettings settings);

namespace detail {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;
};
// False when the address cannot be read as an absolute URL.
bool SplitUrl(std::string_view url, UrlParts& parts);
std::string Lowered(std::string_view text);

}  // namespace detail
}  // namespace engine

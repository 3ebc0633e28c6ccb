#pragma once
// The endpoints the tracker serves: one handler each, found by name. A name without a handler is not an
// endpoint, so nothing the tracker lists can go unhandled.
#include <string_view>

#include "request.hpp"

namespace tracker::detail {

using Handler = Answer (*)(const Request& request);

// The endpoint's handler, or nullptr for a name that is not an endpoint.
Handler FindHandler(std::string_view endpoint);

}  // namespace tracker::detail

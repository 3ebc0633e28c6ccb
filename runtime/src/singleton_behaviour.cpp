#include "runtime/singleton_behaviour.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/log.hpp"

namespace VantorUtilities::detail {

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void ReportMissingInstance(const std::type_info& type) {
    // Straight to the platform log: the debug switch must not hide a missing controller.
    engine::Log::Error("An instance of " + DemangledTypeName(type) + " is needed in the scene, but there is none.");
}

}  // namespace VantorUtilities::detail

/*
 * Passes the operating system, model and unique id reported by the engine's device service on to
 * callers, storing nothing itself.
 */
#include "runtime/device_utility.hpp"

#include "engine/application.hpp"
#include "engine/device.hpp"

namespace VantorUtilities {

std::string DeviceUtility::GetDeviceOs() { return engine::Device().OperatingSystem(); }
std::string DeviceUtility::GetDeviceModel() { return engine::Device().DeviceModel(); }
std::string DeviceUtility::GetDeviceUniqueId() { return engine::Device().SecureDeviceId(); }

}  // namespace VantorUtilities

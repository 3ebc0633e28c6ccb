#pragma once
// Identification of the device the game runs on, as the platform reports it.
#include <string>

namespace VantorUtilities {

class DeviceUtility {
public:
    // The operating-system description, e.g. "Linux 6.1.0-18-amd64 x86_64".
    static std::string GetDeviceOs();
    static std::string GetDeviceModel();
    // The platform's secure device id: Android's "android_id" on a phone, the stored random id on a
    // desktop. The management client prefers its own stored id and asks this only when it has none.
    static std::string GetDeviceUniqueId();
};

}  // namespace VantorUtilities

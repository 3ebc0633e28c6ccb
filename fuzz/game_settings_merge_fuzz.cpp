// Arbitrary bytes as the tracker's game-settings record, read and merged into the build's settings: never
// a throw or a crash, the switch PersistentProgressEnabled is never taken, and a version that was set
// stays a finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gm/game_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VantorGM::VorGmGameSettings settings("store", true, false, true);
    VantorGM::VorGmGameSettings server;
    if (!VantorGM::VorGmGameSettings::Parse(text, server)) return 0;
    settings.CopyFrom(server);
    if (!settings.PersistentProgressEnabled) std::abort();
    if (!std::isfinite(settings.MinClientVersion())) std::abort();
    if (settings.AppStoreId().empty()) std::abort();
    return 0;
}

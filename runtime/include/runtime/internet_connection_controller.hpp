#pragma once
// The connectivity watcher the management client and the no-internet overlay rely on.
//
// The state follows the platform's reachability flag only (no network probe): Initialize() reads it
// once and starts a routine that reads it again one frame later and then every second of real time,
// forever. The state starts as "no connection", so the first StatusChanged(true) comes at Initialize()
// when the device is online. All of it is class-level state, reset when the application shuts down.
// Frame thread only.
#include <functional>

#include "engine/device.hpp"
#include "engine/event.hpp"
#include "engine/routine.hpp"
#include "runtime/vor_log.hpp"

namespace VantorUtilities {

class InternetConnectionController {
public:
    InternetConnectionController() = delete;

    // Raised with the new value on every change of HasConnection.
    static engine::StaticEvent<bool> StatusChanged;
    static VorLog Log;

    static bool HasConnection();
    // An equal value does nothing.
    static void SetHasConnection(bool hasConnection);
    // A changed value is stored and decides HasConnection: connected unless not reachable. A change
    // between carrier data and local network therefore raises nothing.
    static void SetInternetReachability(engine::Reachability reachability);

    // Only the first call has an effect. Starts the watcher under its default key, without override.
    static void Initialize();

    // Runs the action now when connected; otherwise once, at the first change to connected.
    static void DoAfterConnectionAvailable(std::function<void()> action);

private:
    static engine::Routine CheckInternetConnection();
};

}  // namespace VantorUtilities

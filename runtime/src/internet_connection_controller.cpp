/*
 * Polls the engine's reachability about once a second and tells subscribers when the connection
 * comes or goes. Initialize takes a first reading and then starts the polling routine; readings
 * pass through SetInternetReachability to SetHasConnection, which raises StatusChanged only when
 * the yes/no answer flips. A restart clears the state, so Initialize must be called again
 * afterwards.
 */
#include "runtime/internet_connection_controller.hpp"

#include <memory>
#include <utility>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "runtime/coroutine_controller.hpp"

namespace VantorUtilities {
namespace {
bool g_hasConnection = false;
engine::Reachability g_internetReachability = engine::Reachability::NotReachable;
bool g_isInitialized = false;
}  // namespace

engine::StaticEvent<bool> InternetConnectionController::StatusChanged;
VorLog InternetConnectionController::Log("InternetConnectionController", DebugLevels::Info);

namespace {
engine::ResetOnRestart g_reset([] {
    g_hasConnection = false;
    g_internetReachability = engine::Reachability::NotReachable;
    g_isInitialized = false;
    InternetConnectionController::Log = VorLog("InternetConnectionController", DebugLevels::Info);
});
}  // namespace

bool InternetConnectionController::HasConnection() { return g_hasConnection; }

void InternetConnectionController::SetHasConnection(bool hasConnection) {
    if (hasConnection == g_hasConnection) return;
    // Stored before the event, so handlers that read HasConnection see the new value.
    g_hasConnection = hasConnection;
    StatusChanged.Raise(hasConnection);
}

void InternetConnectionController::SetInternetReachability(engine::Reachability reachability) {
    if (reachability == g_internetReachability) return;
    g_internetReachability = reachability;
    // A switch between two reachable kinds leaves the answer true, so no event follows.
    SetHasConnection(reachability != engine::Reachability::NotReachable);
}

void InternetConnectionController::Initialize() {
    if (g_isInitialized) return;
    // Set first, so a StatusChanged handler that calls Initialize again does not start a second
    // poll.
    g_isInitialized = true;
    SetInternetReachability(engine::Device().InternetReachability());
    CoroutineController::StartCoroutine(CheckInternetConnection());
}

void InternetConnectionController::DoAfterConnectionAvailable(std::function<void()> action) {
    if (g_hasConnection) {
        if (action) action();
        return;
    }
    struct Pending {
        std::function<void()> action;
        engine::HandlerId id = 0;
        bool done = false;  // an action that flips the connection must not run itself again
    };
    auto pending = std::make_shared<Pending>();
    pending->action = std::move(action);
    // The id is known only after Subscribe returns, so the handler reads it from the shared
    // Pending when it unsubscribes.
    pending->id = StatusChanged.Subscribe([pending](bool hasConnection) {
        if (!hasConnection || pending->done) return;
        pending->done = true;
        if (pending->action) pending->action();
        StatusChanged.Unsubscribe(pending->id);
    });
}

engine::Routine InternetConnectionController::CheckInternetConnection() {
    for (;;) {
        SetInternetReachability(engine::Device().InternetReachability());
        // Real time keeps the polling going while game time is paused.
        co_yield engine::WaitForSecondsRealtime{1.0f};
    }
}

}  // namespace VantorUtilities

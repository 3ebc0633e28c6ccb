#pragma once
// The run's trace: one JSON object per line for every notable thing the game does, so tests and people
// can follow a whole session. Times ("t", real seconds since start) are the only part that differs
// between two runs with the same seed.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "engine/subscription.hpp"

namespace engine {
class Application;
}

namespace app {

class Trace {
public:
    // Opens (truncates) the file; false and a reason when it cannot be written.
    bool Open(const std::string& path, std::string* why);
    // Subscribes to the game once its start-up scene is built.
    void Attach(engine::Application& application);
    // Writes one event with the current frame and time.
    void Write(const std::string& event, engine::Json fields = engine::Json::object());
    // Also told every event, file or not (the window's screen recorder listens).
    std::function<void(const std::string& event, const engine::Json& fields)> listener;

private:
    void Keep(engine::Subscription subscription) { _subscriptions.push_back(std::move(subscription)); }
    void Poll();
    void PollLevel();
    void WatchManagers();

    engine::Application* _application = nullptr;
    std::ofstream _out;
    std::vector<engine::Subscription> _subscriptions;
    bool _managersWatched = false;
    std::int32_t _coins = -1;
    std::int32_t _level = -1;
    std::int32_t _rank = -1;
    std::int32_t _league = -2;
    std::size_t _inventory = 0;
    bool _inventoryKnown = false;
    // Per level: the next progress milestone (quarters of the bar) and whether it has become playable.
    int _nextQuarter = 1;
    bool _playable = false;
};

// The endpoint of a tracker address: the last path segment ("https://h/tracker/session" -> "session").
std::string EndpointOf(const std::string& url);

}  // namespace app

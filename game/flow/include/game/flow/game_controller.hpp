#pragma once
// The spine of play: waits for the management client, loads a level behind the fade, reacts to the
// end of its game-over screen and loads the next one. Flushes the player data on pause and quit.
#include <functional>

#include "engine/event.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

class GameController : public VantorUtilities::SingletonBehaviour<GameController> {
public:
    using Action = std::function<void()>;

    static engine::StaticEvent<> InsufficientFundOccured;
    static engine::StaticEvent<bool> Initialized;

    bool IsInitialized() const { return _isInitialized; }
    void SetIsInitialized(bool value);
    void DoAfterInitialized(Action action);
    void InsufficientFunds();

    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

protected:
    void OnAwake() override;

private:
    void InitializeGame();
    void LoadMiniGame();
    void OnGameStarted();
    void OnGameEnded(bool success);

    bool _isInitialized = false;
    Action _onCovered;
    Action _onLevelReady;
    engine::Subscription _gameStarted;  // from loading a level to its start
    engine::Subscription _gameEnded;    // from loading a level to its game-over screen's end
};

}  // namespace Hushvale

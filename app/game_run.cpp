#include "game_run.hpp"

#include <stdexcept>

#include "audio/audio_system.hpp"
#include "debug/debug_options.hpp"
#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/http.hpp"
#include "engine/log.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/player_data.hpp"
#include "game/steps/sound_director.hpp"
#include "gm_startup.hpp"

namespace app {

LevelLimit::LevelLimit(engine::Application& application, int levels) : _left(levels) {
    _ended = Hushvale::InGameController::GameEnded.Subscribe([this](bool success) {
        --_left;
        ++_played;
        if (success) ++_won;
    });
    _hook = application.AddFrameHook(engine::FrameSlot::EndOfFrame, [this, &application] {
        if (_left > 0) return;
        const double now = application.Clock().realtimeSinceStartup;
        if (_doneAt < 0) _doneAt = now;
        // Sends start a frame or a fixed step after what they report, so the line must stay quiet a while.
        if (application.Service<engine::HttpClient>().InFlight() > 0) _quietSince = -1.0;
        else if (_quietSince < 0) _quietSince = now;
        if ((_quietSince >= 0 && now - _quietSince >= kQuietSeconds) || now - _doneAt > kMaxWaitSeconds) {
            engine::Log::Info("The levels asked for are over; ending the run.");
            application.RequestQuit();
        }
    });
}

GameRun::GameRun(const Options& options, engine::Application& application) {
    if (options.offline) {
        // The device reports no network: the client works from its cache and sends nothing.
        if (auto* desktop = dynamic_cast<engine::DesktopDeviceServices*>(&application.Device()))
            desktop->OverrideReachability(engine::Reachability::NotReachable);
    }
    StartManagementClient(options, application);
    StartAnalytics(options, application);
    Hushvale::DebugOptions::OnStartup();
    {
        audio::AudioStart sound;
        sound.contentDir = ContentDir();
        sound.outFile = options.audioOut;
        std::string why;
        if (!application.Service<audio::AudioSystem>().Start(sound, &why)) throw std::runtime_error(why);
        auto* director = engine::CreateObject("Sound");
        engine::DontDestroyOnLoad(director);
        director->AddComponent<Hushvale::SoundDirector>();
    }
    _startup = HushvaleContent::BuildStartupScene(application, ContentDir());
    if (!_startup) throw std::runtime_error("the game's content cannot be loaded");
    if (!options.trace.empty()) {
        std::string why;
        if (!_trace.Open(options.trace, &why)) throw std::runtime_error(why);
    }
    if (!options.trace.empty() || !options.screenshots.empty()) _trace.Attach(application);
    if (options.levels) _limit.emplace(application, *options.levels);
    if (options.autoplay) {
        auto* bot = engine::CreateObject("Autoplay")->AddComponent<Autoplay>();
        bot->SetPaced(!options.headless || !options.unpaced);
        _bot = bot;
    }
}

std::string GameRun::Summary() const {
    auto& player = Hushvale::PlayerData::Instance();
    std::string text;
    if (_limit) text = "levels won " + std::to_string(_limit->Won()) + " of " + std::to_string(_limit->Played()) + ", ";
    return text + "coins " + std::to_string(player.CurrencyAmount()) + ", player level " +
           std::to_string(player.PlayerLevel()) + ", league " + std::to_string(player.LeaderboardLeagueIndex()) +
           " rank " + std::to_string(player.LeaderboardPosition());
}

}  // namespace app

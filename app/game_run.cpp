/*
 * Builds one run of the game and ends it once a requested number of levels is over. The GameRun
 * constructor starts the services, then the scene, then the optional trace, level limit and bot,
 * and throws when the sound, content or trace file fails. From then on control arrives through
 * callbacks: ended levels drive the limit's counters, and an end-of-frame hook pauses the game,
 * polls what the tracker is still owed and requests the quit. The summary reads the counters and
 * the snapshot of debts that the limit leaves behind.
 */
#include "game_run.hpp"

#include <fmt/format.h>

#include <algorithm>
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
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_player_progress.hpp"
#include "gm/vor_gm_session_reporting.hpp"
#include "gm_startup.hpp"

namespace app {

LevelLimit::LevelLimit(engine::Application& application, int levels, double maxWaitSeconds)
    : _left(levels), _maxWaitSeconds(maxWaitSeconds) {
    // With 2 levels asked for, the first end leaves _left at 1, and the second makes it 0 and
    // calls onReached. A third returns early, so neither the counts nor the callback see it.
    _ended = Hushvale::InGameController::GameEnded.Subscribe([this](bool success) {
        if (_left <= 0) return;  // a level the run did not ask for
        --_left;
        ++_played;
        if (success) ++_won;
        if (_left == 0 && onReached) onReached();
    });
    // Idle until _left reaches 0. The first frame after that only pauses and stamps the time; the
    // debts are read from the next frame on, so the session entry that pausing creates is counted.
    // The QuitRequested test keeps later frames from logging and requesting again.
    _hook = application.AddFrameHook(engine::FrameSlot::EndOfFrame, [this, &application] {
        if (_left > 0 || application.QuitRequested()) return;
        if (!_leftGame) {
            _leftGame = true;
            _doneAt = std::chrono::steady_clock::now();
            application.Pause(true);
            return;
        }
        // Tested before the debts, so an offline run ends at once and is not marked as timed out.
        if (application.Device().InternetReachability() == engine::Reachability::NotReachable) {
            engine::Log::Info(
                "The levels asked for are over; the device is offline, what the tracker is owed stays "
                "stored. Ending the run.");
            application.RequestQuit();
            return;
        }
        const Owed owed = OwedToTracker();
        if (!owed.Any()) {
            engine::Log::Info("The levels asked for are over and the tracker has acknowledged them; ending the run.");
            application.RequestQuit();
            return;
        }
        if (std::chrono::steady_clock::now() - _doneAt > std::chrono::duration<double>(_maxWaitSeconds)) {
            _timedOut = true;
            // Kept for the summary. Runs that end in another way leave this at zero.
            _owed = owed;
            engine::Log::Warning(
                "The levels asked for are over, but the tracker has not acknowledged everything "
                "after " +
                fmt::format("{:g}", _maxWaitSeconds) + " s; ending the run.");
            application.RequestQuit();
        }
    });
}

LevelLimit::Owed LevelLimit::OwedToTracker() {
    Owed owed;
    if (const auto* progress = VantorGM::VorGm::PlayerProgress()) {
        owed.progressRecords = static_cast<int>(progress->Finalized().Count() + progress->Waiting().size());
    }
    owed.sessionEntries = static_cast<int>(VantorGM::VorGmSessionReporting::ReadOutbox().impressionDataList.size());
    const std::string keys = engine::Prefs().GetString(VantorGM::VorGmSessionReporting::UpdatedSessionDataKeysKey, "");
    // The keys are comma-separated: "a,b,c" has two commas and counts as 3. The empty string is
    // excluded first because the +1 would make it one key.
    if (!keys.empty()) owed.sessionEntries += static_cast<int>(std::count(keys.begin(), keys.end(), ',')) + 1;
    return owed;
}

GameRun::GameRun(const Options& options, engine::Application& application) {
    // Comes before the client and analytics start, so both start with the override in place.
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
    _noLevelToPlay = Hushvale::InGameController::NoLevelToPlay.Subscribe([this, &application] {
        _noLevel = true;
        application.RequestQuit();
    });
    if (!options.trace.empty()) {
        std::string why;
        if (!_trace.Open(options.trace, &why)) throw std::runtime_error(why);
    }
    // Screenshots are timed by trace events, so the trace is attached for them even when no trace
    // file was opened.
    if (!options.trace.empty() || !options.screenshots.empty()) _trace.Attach(application);
    // Built in place because the limit's callbacks capture its address; moving it afterwards would
    // leave them pointing at the old object.
    if (options.levels) _limit.emplace(application, *options.levels, options.trackerWait);
    if (options.autoplay) {
        auto* bot = engine::CreateObject("Autoplay")->AddComponent<Autoplay>();
        // Unpaced only when the run is both headless and unpaced; otherwise the bot keeps its slow
        // pace.
        bot->SetPaced(!options.headless || !options.unpaced);
        _bot = bot;
        // Once the levels asked for are over, nothing more is played while the run waits for the tracker.
        if (_limit)
            _limit->onReached = [bot = _bot] {
                if (auto* b = bot.Get()) b->SetEnabled(false);
            };
    }
}

std::string GameRun::Summary() const {
    auto& player = Hushvale::PlayerData::Instance();
    std::string text;
    // Counted against levels played, not levels asked for, so a run stopped early still reads
    // correctly.
    if (_limit) text = "levels won " + std::to_string(_limit->Won()) + " of " + std::to_string(_limit->Played()) + ", ";
    text += "coins " + std::to_string(player.CurrencyAmount()) + ", player level " +
            std::to_string(player.PlayerLevel()) + ", league " + std::to_string(player.LeaderboardLeagueIndex()) +
            " rank " + std::to_string(player.LeaderboardPosition());
    if (const engine::SaveHealth saved = engine::Prefs().Health(); saved.unsaved > 0) {
        text += "; progress not saved: " + std::string(engine::Describe(saved.problem));
    }
    if (_limit && _limit->TimedOut()) {
        const auto& owed = _limit->Unacknowledged();
        text += "; not acknowledged by the tracker after " + fmt::format("{:g}", _limit->MaxWaitSeconds()) +
                " s: " + std::to_string(owed.progressRecords) + " progress record(s), " +
                std::to_string(owed.sessionEntries) + " session entr" + (owed.sessionEntries == 1 ? "y" : "ies");
    }
    return text;
}

}  // namespace app

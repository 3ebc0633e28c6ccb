/*
 * Records a run as a stream of named events, one JSON object a line, and passes the same events to
 * an optional listener. Attach subscribes to the game's own signals and adds an end-of-frame hook;
 * what has no subscription here, such as coins, rank or level progress, is found by Poll comparing
 * the current values with those of the frame before. Both routes end in Write. Navigation managers
 * may not exist yet at Attach, so Poll keeps trying until they can be watched.
 */
#include "trace.hpp"

#include <algorithm>

#include "engine/application.hpp"
#include "engine/http.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/select_button.hpp"
#include "game/steps/step_behaviour.hpp"
#include "game/steps/step_controller.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "gm/vor_remote_settings_provider.hpp"
#include "navigation/nav.hpp"

namespace app {

namespace {
// Signals may carry a null component; it is written as an empty name.
std::string NameOf(const engine::Component* c) { return c != nullptr ? c->Owner().Name() : std::string(); }
}  // namespace

// Reduces a URL to its last path segment, without query, fragment or trailing slashes: "a/b/?x=1"
// is cut to "a/b" and gives "b". Text with no slash left before the cut is returned whole.
std::string EndpointOf(const std::string& url) {
    auto end = url.find_first_of("?#");
    if (end == std::string::npos) end = url.size();
    while (end > 0 && url[end - 1] == '/') --end;
    const auto slash = url.rfind('/', end == 0 ? 0 : end - 1);
    return slash == std::string::npos ? url.substr(0, end) : url.substr(slash + 1, end - slash - 1);
}

bool Trace::Open(const std::string& path, std::string* why) {
    // Truncates, so a trace left at this path by an earlier run is replaced.
    _out.open(path, std::ios::out | std::ios::trunc);
    if (!_out) {
        if (why) *why = "cannot write " + path;
        return false;
    }
    return true;
}

void Trace::Write(const std::string& event, engine::Json fields) {
    // Called before the file check, so a listener works without a trace file. It must also precede
    // the loop below, which moves the values out of fields. The listener gets no frame or time.
    if (listener) listener(event, fields);
    if (!_out.is_open()) return;
    engine::Json line;
    line["event"] = event;
    // Events written before Attach carry neither frame nor time, as there is no clock to read yet.
    if (_application != nullptr) {
        line["frame"] = _application->Clock().frameCount;
        line["t"] = _application->Clock().realtimeSinceStartup;
    }
    // Merged last, so a field called "event", "frame" or "t" would replace the value set above.
    for (auto& [key, value] : fields.items()) line[key] = std::move(value);
    _out << engine::DumpJson(line) << '\n';
    _out.flush();  // a killed run keeps everything up to its last event
}

void Trace::Attach(engine::Application& application) {
    // Kept as a plain pointer and read on each write to the file, so the application has to
    // outlive the tracing.
    _application = &application;
    using namespace Hushvale;
    // The game waits for this before its first level: remote settings from the registration, from the copy
    // an earlier run cached, or known to be missing (no answer and nothing cached).
    Keep(VantorGM::VorGmControllerBase::Initialized.Subscribe([this] {
        // Tested first: only when settings are present does IsInitialized tell a fresh answer from
        // a cached copy.
        const bool received = VantorGM::VorGm::RemoteSettings().IsRemoteSettingsReceived();
        Write("client_ready", {{"settings", !received                          ? "none"
                                            : VantorGM::VorGm::IsInitialized() ? "received"
                                                                               : "cached"}});
    }));
    Keep(LevelBehaviour::Started.Subscribe([this] {
        std::string name;
        for (auto* level : engine::Application::Current().GetScene().FindObjectsOfType<LevelBehaviour>()) {
            name = level->Owner().Name();
        }
        // Drops the prefix, so "Level_12" is traced as "12"; other names pass unchanged.
        if (name.rfind("Level_", 0) == 0) name.erase(0, 6);
        // Rearms PollLevel, which reports each quarter and the playable moment once per level.
        _nextQuarter = 1;
        _playable = false;
        Write("level_loaded", {{"name", name}, {"player_level", PlayerData::Instance().PlayerLevel()}});
    }));
    Keep(StepController::StepStarted.Subscribe([this](StepBehaviour* step) {
        Write("step_started", {{"step", NameOf(step)}});
    }));
    Keep(SelectButton::ItemSelected.Subscribe([this](BaseItemBehaviour* item) {
        Write("item_selected", {{"item", NameOf(item)}});
    }));
    Keep(StreamerBehaviour::ItemSelected.Subscribe([this](BaseItemBehaviour* item) {
        Write("item_picked", {{"item", NameOf(item)}});
    }));
    Keep(StreamerBehaviour::DragStopped.Subscribe([this](BaseItemBehaviour* item) {
        Write("performance_paused", {{"item", NameOf(item)}});
    }));
    Keep(TriggerButtonsController::TriggerButtonPressed.Subscribe([this](TriggerButton* button) {
        Write("trigger_chosen", {{"button", NameOf(button)}, {"type", static_cast<int>(button->TriggerType())}});
    }));
    Keep(LevelBehaviour::Completed.Subscribe(
        [this](bool success) { Write(success ? "level_succeeded" : "level_failed"); }));
    // Raised once the game-over screen is done, before the next level loads.
    Keep(InGameController::GameEnded.Subscribe([this](bool success) { Write("level_ended", {{"success", success}}); }));
    Keep(application.Service<engine::HttpClient>().Completed.Subscribe([this](const engine::HttpClient::Exchange& e) {
        engine::Json fields{{"endpoint", EndpointOf(e.url)}, {"status", e.response.status}};
        if (!e.response.error.empty()) fields["error"] = e.response.error;
        fields["ms"] = e.wallSeconds * 1000.0;  // on the wire: unpaced runs race ahead of engine time
        Write("tracker_request", std::move(fields));
    }));
    // Polling at the end of the frame compares values after the frame's game code has had its turn
    // to change them.
    Keep(application.AddFrameHook(engine::FrameSlot::EndOfFrame, [this] { Poll(); }));
    WatchManagers();
}

// Subscribes to all three managers together or to none. The flag makes later calls return at once;
// without it, every frame would add another set of handlers and duplicate the events.
void Trace::WatchManagers() {
    if (_managersWatched) return;
    auto* panel = VantorNavigation::Nav::Panel();
    auto* popup = VantorNavigation::Nav::Popup();
    auto* overlay = VantorNavigation::Nav::Overlay();
    if (panel == nullptr || popup == nullptr || overlay == nullptr) return;
    _managersWatched = true;
    auto watch = [this](VantorNavigation::ContentManagerBase* manager, const std::string& kind) {
        // The handlers run long after this function returns, so kind is captured by copy, not by
        // reference.
        Keep(manager->Opened.Subscribe([this, kind, manager](const std::string& type) {
            Write(kind + "_opened", {{"content", type}});
            // The earned amount is read from the view just opened, so coins_granted directly
            // follows that screen's opened event.
            if (auto* over = dynamic_cast<Hushvale::GameOverPanel*>(manager->ActiveView()))
                Write("coins_granted", {{"coins", over->ResultEarnedAmount()}});
        }));
        Keep(manager->Closed.Subscribe([this, kind](const std::string& type) {
            Write(kind + "_closed", {{"content", type}});
        }));
    };
    watch(panel, "panel");
    watch(popup, "popup");
    watch(overlay, "overlay");
}

void Trace::Poll() {
    WatchManagers();
    PollLevel();
    auto& player = Hushvale::PlayerData::Instance();
    // Saved before _coins is updated, because the purchase check below needs the balance from the
    // previous poll.
    const auto coinsBefore = _coins;
    // Stats are rebuilt when the store loads, so values are compared each frame instead of subscribed.
    if (const auto coins = player.CurrencyAmount(); coins != _coins) {
        // A negative stored value means no reading yet: the first poll only takes the baseline and
        // reports no change.
        if (_coins >= 0) Write("coins", {{"coins", coins}, {"change", coins - _coins}});
        _coins = coins;
    }
    if (const auto level = player.PlayerLevel(); level != _level) {
        if (_level >= 0) Write("player_level", {{"level", level}});
        _level = level;
    }
    if (const auto league = player.LeaderboardLeagueIndex(); league != _league) {
        // The "no reading" mark is -2 here, so a change from or to -1 is still reported.
        if (_league != -2) Write("league", {{"league", league}});
        _league = league;
    }
    if (const auto rank = player.LeaderboardPosition(); rank != _rank) {
        if (_rank >= 0) Write("league_rank", {{"rank", rank}});
        _rank = rank;
    }
    const auto& inventory = player.Inventory();
    // A purchase is inferred from the list growing, and the last entry is taken as the new item.
    // With 500 coins before and 380 now, spent is 120; the clamp gives 0 if the balance rose in
    // the same frame.
    if (_inventoryKnown && inventory.Count() > _inventory) {
        const auto coins = player.CurrencyAmount();
        Write("item_bought", {{"item", inventory[inventory.Count() - 1]},
                              {"coins", coins},
                              {"spent", std::max(0, coinsBefore - coins)}});
    }
    _inventory = inventory.Count();
    // The first poll only stores the count, so items already owned are not reported as bought.
    _inventoryKnown = true;
}

void Trace::PollLevel() {
    auto* panels = VantorNavigation::Nav::Panel();
    auto* panel = panels != nullptr ? dynamic_cast<Hushvale::InGamePanel*>(panels->ActivePanelView()) : nullptr;
    if (panel == nullptr) return;
    auto* fade = Hushvale::CrossfadeBehaviour::Instance();
    // While the crossfade object is active the level does not count as playable; having no
    // crossfade at all counts as uncovered.
    const bool covered = fade != nullptr && fade->Owner().ActiveInHierarchy();
    if (auto* type = panel->_asmrTypePanel.Get();
        !_playable && !covered && type != nullptr && type->ActiveInHierarchy()) {
        _playable = true;
        Write("level_playable");
    }
    float progress = 0.0f;
    for (auto* s : engine::Application::Current().GetScene().FindObjectsOfType<Hushvale::StreamerBehaviour>())
        progress = std::max(progress, s->Progress());
    // A loop, since progress can pass several marks in one frame: a jump from 0.2 to 0.8 writes
    // 0.25, 0.5 and 0.75. The small tolerance lets a float just short of a mark count, and after
    // the fourth mark nothing more is written until the next level starts.
    while (_nextQuarter <= 4 && progress >= 0.25f * static_cast<float>(_nextQuarter) - 1e-4f) {
        Write("progress", {{"progress", 0.25 * _nextQuarter}});
        ++_nextQuarter;
    }
}

}  // namespace app

#pragma once
// A fresh application per test (memory preferences, capture log) plus the player-data shortcuts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "support/app_fixture.hpp"

namespace flow_testing {

class FlowTest : public testing_support::AppTest {
public:
    engine::PreferenceStore& prefs() { return app->Prefs(); }
    Hushvale::PlayerData& data() { return Hushvale::PlayerData::Instance(); }
    ZelStats::BaseStat& stat(std::string_view key) { return data().Stats.At(key); }
    void StartStats() { ZelStats::PlayerStats::Initialize(data().Stats); }
};

inline std::size_t LinesOn(const engine::CaptureLogSink& log, engine::LogChannel channel) {
    return log.CountOn(channel);
}

// Counts the raises of an event while it lives.
struct RaiseCounter {
    explicit RaiseCounter(engine::Event<>& e) : event(e), id(e.Subscribe([this] { ++count; })) {}
    ~RaiseCounter() { event.Unsubscribe(id); }
    RaiseCounter(const RaiseCounter&) = delete;
    RaiseCounter& operator=(const RaiseCounter&) = delete;
    engine::Event<>& event;
    engine::HandlerId id;
    int count = 0;
};

}  // namespace flow_testing

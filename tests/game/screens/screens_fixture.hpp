#pragma once
// A fresh application with loaded player data and a screen-sized canvas to hang elements on.
#include <gtest/gtest.h>

#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "support/app_fixture.hpp"

namespace screens_testing {

class ScreensTest : public testing_support::AppTest {
public:
    Hushvale::PlayerData& data() { return Hushvale::PlayerData::Instance(); }

    // A rectangle of the given size at an anchored position under `parent` (the canvas when null).
    engine::RectTransform* Rect(const std::string& name, engine::Vector2 pos = {0, 0}, engine::Vector2 size = {50, 50},
                                engine::SceneObject* parent = nullptr) {
        auto* o = engine::CreateObject(name, parent != nullptr ? parent : canvas);
        auto* r = o->AddComponent<engine::RectTransform>();
        r->anchoredPosition = pos;
        r->sizeDelta = size;
        return r;
    }
    engine::Text* Label(const std::string& name, engine::SceneObject* parent = nullptr) {
        return Rect(name, {0, 0}, {100, 30}, parent)->Owner().AddComponent<engine::Text>();
    }
    // Ticks until the predicate holds; returns the engine seconds that took (or -1 after `limit`).
    template <class P>
    double SecondsUntil(P predicate, double limit = 10.0, double dt = 0.01) {
        double t = 0.0;
        while (!predicate()) {
            if (t > limit) return -1.0;
            app->Tick(dt);
            t += dt;
        }
        return t;
    }

    engine::SceneObject* canvas = nullptr;

protected:
    void Started() override {
        ZelStats::PlayerStats::Initialize(data().Stats);
        canvas = engine::CreateObject("Canvas");
        canvas->AddComponent<engine::RectTransform>()->Stretch();
        canvas->AddComponent<engine::Canvas>();
    }
};

}  // namespace screens_testing

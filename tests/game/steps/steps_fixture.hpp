/*
 * Common ground for the step tests. Started prepares the player's stats and a black full-screen
 * fade with short times, so a derived fixture calls it first and then builds its own objects.
 * Tests move time on with FramesUntil and read the fade through Covered and Clear. TestStep counts
 * its activations and deactivations, which shows when a controller starts and stops it.
 */
#pragma once
// A fresh application with the player data loaded, a fade, and helpers to make steps and items.
#include <memory>
#include <string>

#include "engine/ui.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "game/steps/step_behaviour.hpp"
#include "support/app_fixture.hpp"

namespace steps_testing {

// A step the test completes by hand.
class TestStep : public Hushvale::StepBehaviour {
public:
    int activations = 0;
    int deactivations = 0;
    // Counts after the base call, so a raised count means that the base activation has already
    // returned.
    void Activate() override {
        StepBehaviour::Activate();
        ++activations;
    }
    void Deactivate() override { ++deactivations; }
};

class StepsTest : public testing_support::AppTest {
public:
    static constexpr double kFrame = 0.02;
    // In seconds: five frames of 0.02 s in each direction.
    static constexpr float kFade = 0.1f;

    Hushvale::PlayerData& player() { return Hushvale::PlayerData::Instance(); }
    Hushvale::CrossfadeBehaviour* fade = nullptr;

    // Not the opposite of Clear: while the fade is partly transparent its object is active with
    // alpha below 1, and both return false.
    bool Covered() const { return fade->Owner().ActiveSelf() && fade->Image()->color.a >= 1.0f; }
    bool Clear() const { return !fade->Owner().ActiveSelf(); }

    // Ticks until the condition holds and returns the number of ticks, 0 if it held from the
    // start. Reaching the limit, 500 ticks or 10 s by default, raises no failure, so callers must
    // check the awaited state afterwards.
    template <class Pred>
    int FramesUntil(Pred done, int limit = 500) {
        int n = 0;
        while (!done() && n < limit) {
            app->Tick(kFrame);
            ++n;
        }
        return n;
    }

    static std::shared_ptr<Hushvale::SelectableData> Data(const std::string& name, int level = 1, int cost = 0) {
        auto d = std::make_shared<Hushvale::SelectableData>();
        // A new guid for each call keeps items with the same name apart, since the inventory is
        // keyed by guid.
        d->RefreshGuid();
        d->_name = name;
        d->_requiredLevel = level;
        d->_cost = cost;
        return d;
    }
    template <class Item = Hushvale::ItemBehaviour>
    Item* MakeItem(engine::SceneObject* parent, std::shared_ptr<const Hushvale::SelectableData> data,
                   engine::Vector3 at = {0, 0, 0}) {
        auto* object = engine::CreateObject(data->Name(), parent);
        object->GetTransform().SetLocalPosition(at);
        auto* item = object->AddComponent<Item>();
        // Moved only now, because the object's name was read through this pointer above.
        item->Data = std::move(data);
        return item;
    }

protected:
    void Started() override {
        ZelStats::PlayerStats::Initialize(player().Stats);
        auto* fadeObject = engine::CreateObject("Fade");
        fadeObject->AddComponent<engine::RectTransform>()->Stretch();
        fadeObject->AddComponent<engine::Image>()->color = engine::Color::black();
        fade = fadeObject->AddComponent<Hushvale::CrossfadeBehaviour>();
        fade->CrossfadeIn = kFade;
        fade->CrossfadeOut = kFade;
    }
};

}  // namespace steps_testing

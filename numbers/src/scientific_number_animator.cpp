#include "numbers/scientific_number_animator.hpp"

#include <stdexcept>
#include <utility>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/routine.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "numbers/extensions.hpp"

namespace Scivex::FloatingPoint {

struct ScientificNumberAnimator::State {
    engine::Ref<engine::Text> text;  // the host of the count, and where the value is shown
    ScientificFloatFormatter formatter;
    ScientificFloat value;
    engine::Event<> updateComplete;
    engine::RoutineHandle routine;

    void Show() {
        if (engine::Text* t = text.Get()) t->text = formatter(value);
    }
};

std::string ScientificNumberAnimator::DefaultFormatter(const ScientificFloat& value) {
    return Extensions::Beautify(value, 2);
}

ScientificNumberAnimator::ScientificNumberAnimator(engine::Text* text, ScientificFloat value,
                                                   ScientificFloatFormatter formatter)
    : _state(std::make_shared<State>()) {
    if (text == nullptr) throw std::invalid_argument("ScientificNumberAnimator needs a text element");
    _state->text = text;
    _state->value = value;
    SetFormat(std::move(formatter));
}

// A running count keeps the state alive on its own.
ScientificNumberAnimator::~ScientificNumberAnimator() = default;

void ScientificNumberAnimator::SetFormat(ScientificFloatFormatter formatter) {
    _state->formatter = formatter ? std::move(formatter) : ScientificFloatFormatter(&DefaultFormatter);
    _state->Show();
}

ScientificFloat ScientificNumberAnimator::GetValue() const { return _state->value; }

engine::Event<>& ScientificNumberAnimator::UpdateComplete() { return _state->updateComplete; }

void ScientificNumberAnimator::UpdateValue(const ScientificFloat& to, float timer, std::function<void()> onComplete) {
    // A completion callback may destroy this animator; the state has to outlive the call.
    const std::shared_ptr<State> state = _state;
    const ScientificFloat difference = to - state->value;

    // The handler lives inside the event, so the event is alive whenever the handler runs.
    engine::Event<>* event = &state->updateComplete;
    auto id = std::make_shared<engine::HandlerId>(0);
    *id = event->Subscribe([event, id, done = std::move(onComplete)] {
        event->Unsubscribe(*id);
        if (done) done();
    });

    auto& runner = engine::Application::Current().Service<engine::RoutineRunner>();
    if (state->routine) runner.Stop(std::exchange(state->routine, {}));
    engine::Text* host = state->text.Get();
    if (host == nullptr) {
        // The runner would take a null owner for "no owner" and run the count unowned.
        engine::Log::Error("ScientificNumberAnimator: the text element is destroyed; the count does not start.");
        return;
    }
    const engine::RoutineHandle handle = runner.Start(Count(state, to, difference, timer), host);
    // A count that ended in its first step may already have started a newer one from its callback.
    if (runner.IsRunning(handle)) state->routine = handle;
}

void ScientificNumberAnimator::Dispose() {
    const std::shared_ptr<State> state = _state;
    state->updateComplete.Raise();
}

engine::Routine ScientificNumberAnimator::Count(std::shared_ptr<State> state, ScientificFloat to,
                                                ScientificFloat difference, float timer) {
    float remaining = timer;
    if (remaining > 0.0f) {
        const ScientificFloat total = Extensions::Scientify(timer);
        do {
            co_yield engine::NextFrame{};
            const float dt = engine::Time::DeltaTime();
            remaining -= dt;
            state->value = state->value + difference * Extensions::Scientify(dt) / total;
            state->Show();
        } while (remaining > 0.0f);
    }
    // Land on the target's digits exactly, whatever the steps rounded to.
    state->value.SetPrefix(to.Prefix());
    state->value.SetPower(to.Power());
    state->Show();
    // Forgotten before the callbacks run, so a count they start is not mistaken for this one.
    state->routine = {};
    state->updateComplete.Raise();
}

}  // namespace Scivex::FloatingPoint

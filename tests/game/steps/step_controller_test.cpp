/*
 * Follows the step controller from the choice of a type to the end of the chosen list. The choice
 * picks the list, a fade covers the screen, the step starts behind it and the screen clears again;
 * a successful step leads on to the next or completes the list, and a failed one ends it. The
 * fixture supplies two video steps and one stream step that the tests finish by hand. The static
 * events go into one trace so that their order can be compared.
 */
#include "game/steps/step_controller.hpp"

#include <gtest/gtest.h>

#include "engine/time.hpp"
#include "game/steps/asmr_type_button.hpp"
#include "steps_fixture.hpp"

namespace {

using Hushvale::AsmrTypeButton;
using Hushvale::AsmrTypes;
using Hushvale::StepBehaviour;
using Hushvale::StepController;
using steps_testing::StepsTest;
using steps_testing::TestStep;

class StepControllerTest : public StepsTest {
protected:
    void Started() override {
        StepsTest::Started();
        auto* root = engine::CreateObject("Level");
        controller = root->AddComponent<StepController>();
        for (auto** step : {&select, &main, &stream}) {
            *step = engine::CreateObject("Step", root)->AddComponent<TestStep>();
        }
        controller->_videoSteps = {select, main};
        controller->_streamSteps = {stream};
        StepController::Started.Subscribe([this] { trace.push_back("Started"); });
        // The state of the fade is noted at the moment of the event, so the trace itself shows
        // whether the step started behind a full cover.
        StepController::StepStarted.Subscribe([this](StepBehaviour* s) {
            trace.push_back(std::string("StepStarted ") +
                            (s == select ? "select"
                             : s == main ? "main"
                                         : "stream") +
                            (Covered() ? " covered" : " uncovered"));
        });
        StepController::Completed.Subscribe(
            [this](bool ok) { trace.push_back(ok ? "Completed true" : "Completed false"); });
        // Called after the subscriptions, so the trace holds everything the controller raises from
        // its start.
        controller->Initialize();
    }
    StepController* controller = nullptr;
    TestStep *select = nullptr, *main = nullptr, *stream = nullptr;
    std::vector<std::string> trace;
};

TEST_F(StepControllerTest, NothingRunsUntilATypeIsChosenThenEachStepStartsBehindTheFade) {
    Frames(10);
    EXPECT_EQ(controller->ProgressCount(), 0);
    EXPECT_TRUE(trace.empty());

    AsmrTypeButton::OnAsmrTypeSelected.Raise(AsmrTypes::Video);
    // The count is the length of the chosen list and is known as soon as the type is chosen,
    // before any step runs.
    EXPECT_EQ(controller->ProgressCount(), 2);
    EXPECT_TRUE(fade->Owner().ActiveSelf());
    EXPECT_EQ(select->activations, 0);  // not before the screen is covered
    FramesUntil([&] { return select->activations == 1; });
    // Started follows the start of the first step and, as the count at the end shows, is not
    // raised again for the second.
    EXPECT_EQ(trace, (std::vector<std::string>{"StepStarted select covered", "Started"}));
    EXPECT_EQ(controller->CurrentStep(), select);

    // The reveal starts 0.2 s of real time after the activation, whatever the game's time scale.
    engine::Time::SetTimeScale(0.0f);
    const double activatedAt = app->Clock().realtimeSinceStartup;
    FramesUntil([&] { return fade->Image()->color.a < 1.0f; });
    // Accepts 0.20 to 0.24 s: the delay ends somewhere between two frames, and the drop in alpha
    // is seen one frame later at most. The 1e-6 absorbs rounding.
    EXPECT_NEAR(app->Clock().realtimeSinceStartup - activatedAt, 0.2 + kFrame, kFrame + 1e-6);
    FramesUntil([&] { return Clear(); });
    engine::Time::SetTimeScale(1.0f);

    select->CompleteGame(true, 0.0f);
    EXPECT_EQ(select->deactivations, 0);  // never inside the completing call
    Frames(1);
    EXPECT_EQ(select->deactivations, 1);  // the old step stops before the fade covers
    EXPECT_EQ(main->activations, 0);
    FramesUntil([&] { return main->activations == 1; });
    EXPECT_EQ(trace.back(), "StepStarted main covered");
    FramesUntil([&] { return Clear(); });

    main->CompleteGame(true, 0.0f);
    // Two frames are enough because no fade stands between the last step and the completion; a
    // fade begun here would make the Clear check fail.
    Frames(2);
    EXPECT_EQ(trace.back(), "Completed true");
    EXPECT_EQ(main->deactivations, 0);  // the last step stays active while the level completes
    EXPECT_TRUE(Clear());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Started"), 1);
}

TEST_F(StepControllerTest, AOneStepListCompletesWithoutAnotherFade) {
    AsmrTypeButton::OnAsmrTypeSelected.Raise(AsmrTypes::Stream);
    EXPECT_EQ(controller->ProgressCount(), 1);
    // Waits for the reveal as well, so that the later Clear check speaks about the completion and
    // not about the first fade.
    FramesUntil([&] { return stream->activations == 1 && Clear(); });
    stream->CompleteGame(true, 0.0f);
    Frames(2);
    EXPECT_TRUE(Clear());
    EXPECT_EQ(trace, (std::vector<std::string>{"StepStarted stream covered", "Started", "Completed true"}));
}

TEST_F(StepControllerTest, AFailedStepEndsTheListAtOnce) {
    AsmrTypeButton::OnAsmrTypeSelected.Raise(AsmrTypes::Video);
    FramesUntil([&] { return select->activations == 1 && Clear(); });
    select->CompleteGame(false, 0.0f);
    // Thirty frames are 0.6 s, well beyond the 0.1 s fade, so a wrongly continued list would have
    // activated the main step by now.
    Frames(30);
    EXPECT_EQ(trace.back(), "Completed false");
    EXPECT_EQ(main->activations, 0);
}

TEST_F(StepControllerTest, DisposeStopsListeningToTheTypeButtons) {
    AsmrTypeButton::OnAsmrTypeSelected.Raise(AsmrTypes::Stream);
    // Stops as soon as the step is active, so Dispose meets a controller that is still listening
    // to a running step. Both the static type event and the step's own event must be released.
    FramesUntil([&] { return stream->activations == 1; });
    controller->Dispose();
    EXPECT_FALSE(AsmrTypeButton::OnAsmrTypeSelected.HasSubscribers());
    EXPECT_FALSE(stream->Completed.HasSubscribers());
}

}  // namespace

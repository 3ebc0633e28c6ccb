/*
 * Checks when the tracking permission is asked for and when the waiting caller is released. A
 * caller hands over a callback; the controller either runs it at once because nothing is to be
 * asked, or keeps it until the prompt is answered or the overlay is put off. A fake platform holds
 * the prompt open, so a test can look at the state in between. The stored request flag, the try
 * counter and the remote switches decide which attempts ask, so the looping tests clear the
 * preferences and restart for each case.
 */
#include "gm/vor_gm_idfa_controller.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/preferences.hpp"
#include "support/runtime_fixture.hpp"

namespace {

using VantorGM::IDFAAuthorizationStatus;
using VantorGM::VorGmIDFAController;

// A phone that asks: the prompt stays up until the test answers it.
class AskingPlatform final : public VantorGM::TrackingAuthorizationPlatform {
public:
    bool RequiresAuthorization() const override { return true; }
    IDFAAuthorizationStatus CurrentStatus() const override { return status; }
    // Nothing is answered here. The callback is only kept, which leaves the controller in its
    // waiting state until Answer is called.
    void ShowPrompt(std::function<void(IDFAAuthorizationStatus)> answered) override {
        ++prompts;
        pending = std::move(answered);
    }
    // The status changes before the callback runs, so code that reads CurrentStatus from inside it
    // sees the new answer. A prompt must be pending: calling an empty std::function throws.
    void Answer(IDFAAuthorizationStatus answer) {
        status = answer;
        // The callback is moved out and the member cleared before the call, so a new prompt opened
        // from inside the callback would not have its own callback wiped afterwards.
        auto done = std::move(pending);
        pending = nullptr;
        done(answer);
    }

    IDFAAuthorizationStatus status = IDFAAuthorizationStatus::NotDetermined;
    int prompts = 0;
    std::function<void(IDFAAuthorizationStatus)> pending;
};

class VorGmIDFAControllerTest : public testing_support::RuntimeTest {
protected:
    // The looping tests rely on this running again at Restart: they expect a prompt count of 1 and
    // a single recorded signal on the second pass too, which needs a new platform, empty vectors
    // and new subscriptions.
    void Started() override {
        RuntimeTest::Started();
        platform = std::make_shared<AskingPlatform>();
        customUi.clear();
        native.clear();
        statuses.clear();
        VorGmIDFAController::IDFACustomUiAuthorizationInitiated.Subscribe(
            [this](bool atStart, bool isInitial) { customUi.emplace_back(atStart, isInitial); });
        VorGmIDFAController::IDFANativeUiAuthorizationInitiated.Subscribe(
            [this](bool atStart, bool isInitial, int count) { native.emplace_back(atStart, isInitial, count); });
        VorGmIDFAController::AuthorizationStatusChanged.Subscribe(
            [this](IDFAAuthorizationStatus s) { statuses.push_back(s); });
    }
    // Kept out of Started so that the desktop test can run on the platform the controller has by
    // default.
    void UseAskingPlatform() { VorGmIDFAController::SetPlatform(platform); }

    std::shared_ptr<AskingPlatform> platform;
    std::vector<std::pair<bool, bool>> customUi;
    std::vector<std::tuple<bool, bool, int>> native;
    std::vector<IDFAAuthorizationStatus> statuses;
};

TEST_F(VorGmIDFAControllerTest, DesktopReleasesTheCallerAtOnceAndNeverAsks) {
    int released = 0;
    VorGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++released; });
    // The callback has already run when the call returns; no frame is ticked in between.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(VorGmIDFAController::AuthorizationStatus(), IDFAAuthorizationStatus::NotNecessary);
    EXPECT_TRUE(customUi.empty());
    EXPECT_TRUE(native.empty());
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(log->ContainsText("[DEBUG] [VorGmIDFAController] : Request Authorization is ONLY avaliable in iOS"));
    EXPECT_EQ(VorGmIDFAController::IDFAAuthorizationTotalTryCount(), 0);
    // Asking for the prompt directly shows nothing either.
    VorGmIDFAController::RequestAuthorization(true, true);
    EXPECT_TRUE(native.empty());
}

TEST_F(VorGmIDFAControllerTest, PromptAtStartAnsweredEachWayReleasesTheCallerWithTheAnswer) {
    for (auto answer : {IDFAAuthorizationStatus::Authorized, IDFAAuthorizationStatus::Denied}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // The request flag is stored, so without this the second pass would count as already
        // requested and would never show the prompt.
        app->Prefs().DeleteAll();
        Restart();
        UseAskingPlatform();
        int released = 0;
        VorGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++released; });
        ASSERT_EQ(native.size(), 1u);
        // The values are at start, first showing, and the first try.
        EXPECT_EQ(native[0], std::make_tuple(true, true, 1));
        EXPECT_EQ(platform->prompts, 1);
        EXPECT_EQ(released, 0) << "the caller waits for the answer";
        EXPECT_TRUE(VorGmIDFAController::IDFAAuthorizationRequested());
        // The flag is written when the prompt is shown, not when it is answered. A run that ends
        // with the prompt still open therefore does not ask again next time.
        EXPECT_EQ(app->Prefs().GetInt("idfaAuthorizationRequested"), 1);

        platform->Answer(answer);
        EXPECT_EQ(released, 1);
        EXPECT_EQ(VorGmIDFAController::AuthorizationStatus(), answer);
        // One answer gives one change signal, with no extra signal for the initial undetermined
        // state.
        EXPECT_EQ(statuses, std::vector<IDFAAuthorizationStatus>{answer});
    }
}

TEST_F(VorGmIDFAControllerTest, CustomUiRaisesTheOverlaySignalAndAllowShowsThePromptOnce) {
    UseAskingPlatform();
    VorGmIDFAController::Remote()._idfaAuthorizationWithCustomUi.Value = true;
    int released = 0;
    VorGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++released; });
    ASSERT_EQ(customUi.size(), 1u);
    EXPECT_EQ(customUi[0], std::make_pair(true, true));
    EXPECT_TRUE(native.empty()) << "the overlay comes before the system prompt";
    // The caller waits through both stages, the overlay and then the system prompt, and is
    // released only by the final answer.
    EXPECT_EQ(released, 0);

    // The overlay's Allow.
    VorGmIDFAController::RequestAuthorization(true, true);
    // The second request finds the flag set by the first and opens nothing. It must not lose the
    // waiting callback either, as the release below shows.
    VorGmIDFAController::RequestAuthorization(true, true);
    EXPECT_EQ(platform->prompts, 1) << "the prompt is requested once ever";
    platform->Answer(IDFAAuthorizationStatus::Authorized);
    EXPECT_EQ(released, 1);
}

TEST_F(VorGmIDFAControllerTest, DisabledOrAlreadyAnsweredNeverAsks) {
    struct Case {
        const char* name;
        bool enabled;
        IDFAAuthorizationStatus systemStatus;
        bool requestedBefore;
    };
    // Each row has a single reason not to ask, with the other values left as they would be for a
    // prompt, so a failure points at one condition.
    const Case cases[] = {
        {"switched off remotely", false, IDFAAuthorizationStatus::NotDetermined, false},
        {"answered in an earlier run", true, IDFAAuthorizationStatus::Denied, false},
        {"restricted by the system", true, IDFAAuthorizationStatus::Restricted, false},
        {"requested in an earlier run", true, IDFAAuthorizationStatus::NotDetermined, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->Prefs().DeleteAll();
        Restart();
        // Set after the preferences were cleared and the runtime restarted, to look like a flag
        // left by an earlier run.
        if (c.requestedBefore) app->Prefs().SetInt("idfaAuthorizationRequested", 1);
        platform->status = c.systemStatus;
        UseAskingPlatform();
        VorGmIDFAController::Remote()._idfaAuthorizationEnabled.Value = c.enabled;
        int released = 0;
        VorGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++released; });
        // Not asking still releases the caller; otherwise a start-up waiting on this step would
        // hang.
        EXPECT_EQ(released, 1);
        EXPECT_EQ(platform->prompts, 0);
        EXPECT_TRUE(native.empty());
        EXPECT_TRUE(customUi.empty());
        // The system's own status is reported as it is, even when asking was switched off or the
        // prompt had been requested before.
        EXPECT_EQ(VorGmIDFAController::AuthorizationStatus(), c.systemStatus);
    }
}

// In-game attempts: which tries ask, by the stored count, the initial threshold and the interval.
TEST_F(VorGmIDFAControllerTest, InGameAttemptsFollowTheThresholdAndTheInterval) {
    struct Case {
        int threshold;
        int interval;
        // Try n asks when n is at least the threshold and n − threshold is a multiple of the
        // interval. With threshold 3 and interval 2 that is 3 and 5; 7 would be next but lies
        // beyond the six tries.
        std::vector<int> askingTries;  // 1-based, over six tries
    };
    const Case cases[] = {
        {1, 3, {1, 4}},
        {3, 2, {3, 5}},
        {2, 1, {2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold) + ", interval " + std::to_string(c.interval));
        app->Prefs().DeleteAll();
        Restart();
        UseAskingPlatform();
        // The overlay is used because the system prompt is requested only once; an overlay that is
        // put off can come back on a later try.
        VorGmIDFAController::Remote()._idfaAuthorizationWithCustomUi.Value = true;
        VorGmIDFAController::Remote()._idfaAuthorizationInitialThreshold.Value = c.threshold;
        VorGmIDFAController::Remote()._idfaAuthorizationInterval.Value = c.interval;
        std::vector<int> asked;
        for (int attempt = 1; attempt <= 6; ++attempt) {
            // The number of signals before the call tells whether this try asked, since the call
            // itself returns nothing that is used here.
            const auto before = customUi.size();
            int released = 0;
            VorGmIDFAController::TryToInitiateAuthorization(false, false, [&] { ++released; });
            if (customUi.size() > before) {
                asked.push_back(attempt);
                EXPECT_EQ(customUi.back().second, asked.size() == 1) << "only the first showing is initial";
                // Later releases the caller without opening the prompt, so the request flag stays
                // unset and later tries may ask again.
                VorGmIDFAController::ExecuteCallback();  // the overlay's Later
            }
            EXPECT_EQ(released, 1);
            // Tries that do not ask are counted too; the threshold could not be reached otherwise.
            EXPECT_EQ(VorGmIDFAController::IDFAAuthorizationTotalTryCount(), attempt);
        }
        EXPECT_EQ(asked, c.askingTries);
        EXPECT_TRUE(VorGmIDFAController::IDFAAuthorizationInGameInitialShown());
    }
}

}  // namespace

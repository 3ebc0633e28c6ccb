/*
 * Drives a tracking-permission overlay through its two buttons and checks what each choice does to
 * the system prompt, the caller waiting at start-up, the stored show count and the analytics
 * events. The fixture installs a scripted platform and builds the overlay's widgets by hand. Tests
 * then open the overlay, raise a button's click and step frames so that fades and closing can run.
 * The platform never answers by itself: a test calls the callback it stored, which allows checks
 * both before and after the answer. The last test also fakes the tracker's HTTP reply, because the
 * decision event is held until the client is registered.
 */
#include "game/screens/idfa_authorization_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "analytics/sdk_recorder.hpp"
#include "analytics/sdks.hpp"
#include "analytics/vor_analytics_controller.hpp"
#include "engine/http.hpp"
#include "engine/preferences.hpp"
#include "engine/subscription.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_config.hpp"
#include "overlays_fixture.hpp"
#include "runtime/internet_connection_controller.hpp"

namespace {

using Hushvale::IDFAAuthorizationOverlay;
using Hushvale::IDFAAuthorizationOverlayParams;
using VantorGM::IDFAAuthorizationStatus;
using VantorGM::VorGmIDFAController;
using VantorNavigation::CommonContentTypes;

// Reports NotDetermined even after an answer has been given, so a later status of Authorized can
// only have come from the value passed to the stored callback, not from asking this platform
// again.
class AskingPlatform final : public VantorGM::TrackingAuthorizationPlatform {
public:
    bool RequiresAuthorization() const override { return true; }
    IDFAAuthorizationStatus CurrentStatus() const override { return IDFAAuthorizationStatus::NotDetermined; }
    void ShowPrompt(std::function<void(IDFAAuthorizationStatus)> answered) override {
        ++prompts;
        // The callback is kept rather than called, which leaves the prompt open for as long as a
        // test needs. It stays empty until a prompt is shown, and calling an empty std::function
        // throws, so check it first where no prompt is certain.
        pending = std::move(answered);
    }
    int prompts = 0;
    std::function<void(IDFAAuthorizationStatus)> pending;
};

class IDFAAuthorizationOverlayTest : public screens_testing::OverlaysTest {
protected:
    void Started() override {
        OverlaysTest::Started();
        platform = std::make_shared<AskingPlatform>();
        // The fixture keeps its own shared pointer to the platform so that tests can read the
        // prompt count and answer through the same object the controller uses.
        VorGmIDFAController::SetPlatform(platform);
        VorGmIDFAController::Remote()._idfaAuthorizationWithCustomUi.Value = true;
        view = AddOverlay<IDFAAuthorizationOverlay>(CommonContentTypes::IDFAAuthorizationOverlay, false);
        auto* o = &view->Owner();
        // No laid-out scene supplies these widgets, so each reference is filled here, before the
        // first frames are stepped and before a test opens the overlay.
        view->_headerText = engine::Ref<engine::Text>(AddText(o, "Header"));
        view->_descriptionText = engine::Ref<engine::Text>(AddText(o, "Description"));
        view->_laterButton = engine::Ref<engine::Button>(AddButton(o, "Later"));
        view->_allowButton = engine::Ref<engine::Button>(AddButton(o, "Allow"));
        auto* glow = engine::CreateObject("Glow", o);
        Stretched(glow);
        glowImage = glow->AddComponent<engine::Image>();
        // Alpha starts at 1, the value the tests expect to find again once a button has stopped
        // the glow.
        glowImage->color = engine::Color{0.2f, 0.9f, 0.4f, 1.0f};
        view->_glowImage = engine::Ref<engine::Image>(glowImage);
        Frames(2);
    }
    // The start-up attempt with the overlay first, the caller counting its release.
    void Attempt() {
        // The waiting caller is handed over before the overlay opens, so a button press already
        // has someone to release. Tests that open the overlay without this call leave the counter
        // at 0.
        VorGmIDFAController::TryToInitiateAuthorization(true, true, [this] { ++released; });
        overlays().Open(std::make_shared<IDFAAuthorizationOverlayParams>(
            true, true, CommonContentTypes::IDFAAuthorizationOverlay, false, true, true));
        Frames(20);
    }
    bool Up() { return OverlayShowing(CommonContentTypes::IDFAAuthorizationOverlay); }
    // Registers the client with a tracker that gives test 4, group 2.
    void Register() {
        auto transport = std::make_unique<engine::ScriptedTransport>();
        // Each request gets this same reply, whatever its address. The test and group numbers in
        // it, 4 and 2, are the ones the analytics test later expects in its events. The transport
        // is set before Initialize so that registration meets the scripted answer.
        transport->SetResponder([](const engine::HttpRequest&) {
            return engine::ScriptedTransport::Answer::Reply(
                200, R"({"ServerReturnCode":0,"playerId":5,"abTestId":4,"abTestGroup":2,"gameSettings":"{}"})");
        });
        engine::Http().SetTransport(std::move(transport));
        VantorGM::VorGm::SetVorGmTrackerUrl("https://tracker.test/tracker");
        VantorUtilities::InternetConnectionController::Initialize();
        const VantorGM::VorGm client{VantorGM::VorGmGameSettings{}};
        (void)client;
        VantorGM::VorGm::Initialize(std::make_shared<VantorGM::VorGmConfig>(7, "secret"));
        FramesUntil([] { return VantorGM::VorGm::IsInitialized(); });
        // A failed ASSERT here returns from this helper only; the calling test carries on and
        // fails at its own checks.
        ASSERT_TRUE(VantorGM::VorGm::IsInitialized());
    }

    std::shared_ptr<AskingPlatform> platform;
    IDFAAuthorizationOverlay* view = nullptr;
    engine::Image* glowImage = nullptr;
    int released = 0;
};

TEST_F(IDFAAuthorizationOverlayTest, OpeningShowsTheTextsCountsTheShowingAndGlows) {
    Attempt();
    ASSERT_TRUE(Up());
    EXPECT_EQ(view->_headerText->text,
              "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!");
    EXPECT_EQ(view->_descriptionText->text, "97% of users want to see tailored ads.");
    EXPECT_EQ(app->Prefs().GetInt("attOverlayTotalShowCountKey"), 1);
    EXPECT_TRUE(view->_allowButton->Interactable());
    // Fades to clear and back, again and again.
    float lowest = 1.0f;
    // Counts rising frames, not whole cycles. Since the lowest alpha is a running minimum, the
    // first condition stays true once the glow has dipped below 0.05. With alphas 0.50, 0.04,
    // 0.10, 0.16 the last two frames count, giving 2. A glow that only faded out would stay at 0
    // and fail the check for more than 5.
    int risesAfterLow = 0;
    for (int i = 0; i < 90; ++i) {
        const float before = glowImage->color.a;
        Frames(1);
        lowest = std::min(lowest, glowImage->color.a);
        if (lowest < 0.05f && glowImage->color.a > before) ++risesAfterLow;
    }
    EXPECT_LT(lowest, 0.05f);
    EXPECT_GT(risesAfterLow, 5);
}

TEST_F(IDFAAuthorizationOverlayTest, LaterClosesAndReleasesTheWaitingCaller) {
    Attempt();
    view->_laterButton->onClick.Raise();
    // Checked before any frame is stepped: the click itself must disable the other button and
    // release the caller, while the overlay needs further frames to disappear.
    EXPECT_FALSE(view->_allowButton->Interactable());
    EXPECT_EQ(released, 1);
    EXPECT_EQ(platform->prompts, 0);
    Frames(30);
    EXPECT_FALSE(Up());
    EXPECT_FLOAT_EQ(glowImage->color.a, 1.0f) << "the glow is reset on close";
}

TEST_F(IDFAAuthorizationOverlayTest, AllowAsksTheSystemAndStaysUntilTheAnswer) {
    Attempt();
    view->_allowButton->onClick.Raise();
    EXPECT_EQ(platform->prompts, 1);
    EXPECT_FLOAT_EQ(glowImage->color.a, 1.0f);
    Frames(30);
    EXPECT_TRUE(Up()) << "the overlay waits for the system's answer";
    EXPECT_EQ(released, 0);

    // Plays the part of the system's answer. The caller is released inside this call, and only
    // then may the overlay begin to close.
    platform->pending(IDFAAuthorizationStatus::Authorized);
    EXPECT_EQ(released, 1);
    Frames(30);
    EXPECT_FALSE(Up());
    EXPECT_EQ(VorGmIDFAController::AuthorizationStatus(), IDFAAuthorizationStatus::Authorized);
}

TEST_F(IDFAAuthorizationOverlayTest, TheShowCounterGrowsAcrossOpenings) {
    // One view is reopened each time, so the frames after the click must be enough for it to close
    // before the next opening. Nobody is waiting for a release here; only the count matters.
    for (int i = 1; i <= 3; ++i) {
        overlays().Open(std::make_shared<IDFAAuthorizationOverlayParams>(
            false, false, CommonContentTypes::IDFAAuthorizationOverlay, false, true, true));
        Frames(20);
        view->_laterButton->onClick.Raise();
        Frames(20);
    }
    EXPECT_EQ(IDFAAuthorizationOverlay::TotalShowCount(), 3);
}

TEST_F(IDFAAuthorizationOverlayTest, TheDecisionGoesToAnalyticsAndAttributionOnceRegistered) {
    struct Case {
        const char* button;
        bool atStart;
        bool isInitial;
        bool registeredBefore;
        const char* atStartText;
        const char* isInitialText;
        int count;
    };
    // The order of the rows matters because both share one fixture. The first registers the
    // client, which the second relies on, and the show count carries over from 1 to 2.
    const Case cases[] = {
        {"Later", true, true, false, "True", "True", 1},
        {"Allow", false, true, true, "False", "True", 2},
    };
    auto recorder = std::make_shared<VantorAnalytics::MemoryRecorder>();
    VantorAnalytics::AnalyticsSdks::UseRecorders(recorder);
    std::vector<std::pair<std::string, VantorUtilities::JsonDictionary>> hub;
    // The handler holds references to this test's locals, so the event must not reach it after the
    // test has ended.
    engine::Subscription listening = VantorAnalytics::VorAnalyticsController::ReportSent.Subscribe(
        [&](const std::string& name, std::optional<float> value, const VantorAnalytics::AnalyticsParameters& p) {
            EXPECT_FALSE(value.has_value());
            hub.emplace_back(name, p.value_or(VantorUtilities::JsonDictionary{}));
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Both logs are emptied for each case, so the checks for exactly one event count this
        // decision alone.
        hub.clear();
        recorder->calls.clear();
        overlays().Open(std::make_shared<IDFAAuthorizationOverlayParams>(
            c.atStart, c.isInitial, CommonContentTypes::IDFAAuthorizationOverlay, false, true, true));
        Frames(20);
        (std::string(c.button) == "Later" ? view->_laterButton : view->_allowButton)->onClick.Raise();
        if (!c.registeredBefore) {
            Frames(5);
            EXPECT_TRUE(hub.empty()) << "held until the client is registered";
            Register();
        }
        // The report keeps numbers as numbers, while the attribution event below carries the same
        // values as text: Count is 1 here and "1" there. Comparing the serialised JSON makes that
        // difference visible.
        const VantorUtilities::JsonDictionary params{{"AbTestId", 4},
                                                     {"AbTestGroup", 2},
                                                     {"Result", c.button},
                                                     {"AtStart", c.atStartText},
                                                     {"IsInitial", c.isInitialText},
                                                     {"Count", c.count}};
        ASSERT_EQ(hub.size(), 1u);
        EXPECT_EQ(hub[0].first, "ATTCustomOverlay");
        EXPECT_EQ(VantorUtilities::Json::Serialize(hub[0].second), VantorUtilities::Json::Serialize(params));
        const auto sent = recorder->Of("AppsFlyer");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].eventId, "ATTCustomOverlay");
        const VantorUtilities::JsonDictionary texts{
            {"AbTestId", "4"},          {"AbTestGroup", "2"},           {"Result", c.button},
            {"AtStart", c.atStartText}, {"IsInitial", c.isInitialText}, {"Count", std::to_string(c.count)}};
        ASSERT_TRUE(sent[0].parameters.has_value());
        EXPECT_EQ(VantorUtilities::Json::Serialize(*sent[0].parameters), VantorUtilities::Json::Serialize(texts));
        // Only Allow leaves a prompt pending. Its callback is taken out before being called, so
        // the stored one is already empty while the answer is handled, and the answer lets the
        // overlay close.
        if (platform->pending) std::exchange(platform->pending, {})(IDFAAuthorizationStatus::Denied);
        Frames(30);
    }
}

}  // namespace

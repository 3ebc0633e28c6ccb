/*
 * Checks how settings from a registration, or the copy cached in the preferences, turn into typed
 * look-ups and self-updating remote variables. No server takes part: Register raises the
 * Initialized event by hand, and SetStatus plays a start without a connection. Settings count as
 * received at once, while the provider reports itself initialized only some frames later. A test
 * must therefore run Frames before it checks anything tied to initialization.
 */
#include "gm/vor_gm_remote_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.hpp"
#include "gm/remote_variable.hpp"
#include "gm_fixture.hpp"
#include "runtime/json.hpp"

namespace {

using engine::LogChannel;
using VantorGM::InitializationStatus;
using VantorGM::VorGm;

class VorGmRemoteSettingsTest : public gm_testing::GmTest {
public:
    VantorGM::VorRemoteSettingsProvider& provider() { return VorGm::RemoteSettings(); }

    // A successful registration carrying these settings (or none).
    void Register(const char* settings) {
        // The settings travel as a JSON string inside the answer, not as a nested object, so the
        // text is serialized once more: {"a":"1"} becomes {"settings":"{\"a\":\"1\"}"}. A null
        // pointer gives an answer without the key.
        auto parsed = VantorUtilities::Json::Deserialize(
            settings ? std::string(R"({"settings":)") + VantorUtilities::Json::Serialize(std::string(settings)) + "}"
                     : std::string("{}"));
        VorGm::Initialized.Raise(*parsed->AsDictionary(), VorGm::GameSettings());
    }
};

TEST_F(VorGmRemoteSettingsTest, LookUpsReadTheTextFormOfTheValue) {
    provider();
    Register(R"({"a":"12","x":"x","f":0.25,"b":"true","o":{"k":1},"arr":["1","x",3],"bad":["x"],"n":5})");
    auto& p = provider();
    EXPECT_EQ(p.GetInt("a", 5), 12);
    // For numbers and flags the default stands in for a missing key only. A value that is present
    // but unreadable, such as "x", gives 0 or false, even where the default is true.
    EXPECT_EQ(p.GetInt("x", 5), 0);
    EXPECT_EQ(p.GetInt("missing", 5), 5);
    EXPECT_FLOAT_EQ(p.GetFloat("f", 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(p.GetFloat("x", 1.0f), 0.0f);
    EXPECT_TRUE(p.GetBool("b", false));
    EXPECT_FALSE(p.GetBool("x", true));
    EXPECT_EQ(p.GetString("n", "d"), "5");
    EXPECT_EQ(p.GetString("missing", "d"), "d");
    EXPECT_EQ(p.GetObject("o", {}).size(), 1u);
    const VantorUtilities::JsonDictionary fallback = {{"z", VantorUtilities::JsonValue(1)}};
    EXPECT_EQ(p.GetObject("a", fallback), fallback);
    // Elements that are not integers are dropped, so "1", "x", 3 gives 1 and 3. When nothing is
    // left, as for "bad", or the value is no list, the default array is returned.
    EXPECT_EQ(p.GetIntArray("arr", {9}), (std::vector<int>{1, 3}));
    EXPECT_EQ(p.GetIntArray("bad", {9}), (std::vector<int>{9}));
    EXPECT_EQ(p.GetIntArray("a", {9}), (std::vector<int>{9}));
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[VorRemoteSettingsProvider] : Incoming object is NOT list!!!!"));
    // A registration also writes the cache that later offline starts read.
    EXPECT_TRUE(app->Prefs().HasKey("settings"));
}

TEST_F(VorGmRemoteSettingsTest, OfflineStartUsesTheCachedCopyOrNothing) {
    for (bool cached : {true, false}) {
        Restart();
        if (cached) app->Prefs().SetString("settings", R"({"a":"3"})");
        std::vector<bool> initialized;
        provider().Initialized.Subscribe([&](bool ok) { initialized.push_back(ok); });
        VorGm::SetStatus(InitializationStatus::WaitingToConnectInternet);
        EXPECT_EQ(provider().IsRemoteSettingsReceived(), cached);
        EXPECT_FALSE(provider().IsInitialized());
        Frames(1);
        EXPECT_FALSE(provider().IsInitialized());
        Frames(1);  // one fixed step after its scheduled routine's first step
        EXPECT_TRUE(provider().IsInitialized());
        // The event fires once either way; its argument tells whether a cached copy was found.
        EXPECT_EQ(initialized, std::vector<bool>{cached});
        EXPECT_EQ(provider().GetInt("a", 7), cached ? 3 : 7);
        EXPECT_EQ(log->Contains(LogChannel::Error, "[VorRemoteSettingsProvider] : ZelRemoteSettings did NOT received!"),
                  !cached);
        VorGm::SetStatus(InitializationStatus::Failed);  // the offline path runs once
        Frames(2);
        EXPECT_EQ(initialized.size(), 1u);
    }
}

TEST_F(VorGmRemoteSettingsTest, ALateRegistrationArrivesASecondTimeWhileOneShotWaitersRunOnce) {
    // The cached value differs from the variable's default of true, so reading false later proves
    // that the cache was used.
    app->Prefs().SetString("settings", R"({"flag":"False"})");
    VantorGM::RemoteBool flag("flag", true);
    int updates = 0;
    flag.ValueUpdated.Subscribe([&] { ++updates; });
    int received = 0, initialized = 0, waiters = 0;
    provider().RemoteSettingsReceived.Subscribe([&](bool) { ++received; });
    provider().Initialized.Subscribe([&](bool) { ++initialized; });
    provider().DoAfterInitialized([&] { ++waiters; });

    VorGm::SetStatus(InitializationStatus::WaitingToConnectInternet);
    Frames(2);
    EXPECT_EQ(waiters, 1);
    EXPECT_FALSE(flag);
    EXPECT_EQ(flag.ToString(), "False");
    Register(R"({"flag":"True"})");
    Frames(2);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(flag.IsUpdated);
    // One update comes from the cached copy and one from the registration. The waiter ran at the
    // first initialization and is not called at the second.
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(initialized, 2);
    EXPECT_EQ(waiters, 1);
}

TEST_F(VorGmRemoteSettingsTest, RemoteVariablesKeepTheirValueWhenTheKeyIsMissing) {
    VantorGM::RemoteInt count("count", 3);
    VantorGM::RemoteString text("text", "hello");
    VantorGM::RemoteFloat rate("rate", 0.5f);
    VantorGM::RemoteInt constant("", 8);
    EXPECT_EQ(static_cast<int>(count), 3);
    EXPECT_FALSE(count.IsUpdated);
    Register(R"({"count":"41","rate":1.25})");
    EXPECT_EQ(static_cast<int>(count), 41);
    EXPECT_FLOAT_EQ(rate, 1.25f);
    EXPECT_EQ(rate.ToString(), "1.25");
    EXPECT_EQ(static_cast<std::string>(text), "hello");
    EXPECT_FALSE(text.IsUpdated);
    EXPECT_TRUE(
        log->Contains(LogChannel::Error, "[RemoteVariable] : Key: 'text' does not exist in ZelRemoteSettings."));
    EXPECT_EQ(static_cast<int>(constant), 8);
    // An update replaces the current value, 41 here, and leaves the default at 3.
    EXPECT_EQ(count.Default(), 3);
}

TEST_F(VorGmRemoteSettingsTest, ARegistrationWithoutSettingsFallsBackToTheCachedCopy) {
    for (bool cached : {true, false}) {
        Restart();
        if (cached) app->Prefs().SetString("settings", R"({"a":"1"})");
        provider();
        Register(nullptr);
        Frames(2);
        // Initialization completes even with no settings at all. IsRemoteSettingsReceived tells
        // the two cases apart, and without a cached copy look-ups return the caller's default.
        EXPECT_TRUE(provider().IsInitialized());
        EXPECT_EQ(provider().IsRemoteSettingsReceived(), cached);
        EXPECT_EQ(provider().GetInt("a", 0), cached ? 1 : 0);
    }
}

}  // namespace

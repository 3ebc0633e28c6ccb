#pragma once
// The management client against a scripted tracker that answers each endpoint by a rule, remembers what
// it took (deduplicating session entries by key, as the tracker does) and survives relaunches of the
// application, which keep the preference store and the clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "engine/preferences.hpp"
#include "engine/time.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "gm/vor_gm_player_progress.hpp"
#include "gm/vor_gm_reporting.hpp"
#include "gm_fixture.hpp"

namespace gm_testing {

// Hands every call to a store that outlives the application, as the preference file does.
class SharedStore final : public engine::PreferenceStore {
public:
    explicit SharedStore(std::shared_ptr<engine::PreferenceStore> inner) : inner_(std::move(inner)) {}
    bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
    int32_t GetInt(std::string_view k, int32_t d) const override { return inner_->GetInt(k, d); }
    float GetFloat(std::string_view k, float d) const override { return inner_->GetFloat(k, d); }
    std::string GetString(std::string_view k, std::string_view d) const override { return inner_->GetString(k, d); }
    bool GetBool(std::string_view k, bool d) const override { return inner_->GetBool(k, d); }
    int64_t GetLong(std::string_view k, int64_t d) const override { return inner_->GetLong(k, d); }
    void SetInt(std::string_view k, int32_t v) override { inner_->SetInt(k, v); }
    void SetFloat(std::string_view k, float v) override { inner_->SetFloat(k, v); }
    void SetString(std::string_view k, std::string_view v) override { inner_->SetString(k, v); }
    void SetBool(std::string_view k, bool v) override { inner_->SetBool(k, v); }
    void SetLong(std::string_view k, int64_t v) override { inner_->SetLong(k, v); }
    void DeleteKey(std::string_view k) override { inner_->DeleteKey(k); }
    void DeleteAll() override { inner_->DeleteAll(); }

private:
    std::shared_ptr<engine::PreferenceStore> inner_;
};

inline std::string Field(const Fields& fields, const std::string& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return "<absent>";
}

class ReportingTest : public GmTest {
public:
    using Rule = std::function<Answer(const Fields&)>;

    static constexpr const char* kOk = R"({"ServerReturnCode":0})";

    // endpoint -> answer; endpoints without a rule answer 200 with code 0.
    std::map<std::string, Rule> rules;
    // Every request the tracker got, by endpoint, across relaunches.
    std::map<std::string, std::vector<Fields>> received;
    // Session entries the tracker keeps: key -> seconds. A resent key is counted, not stored again.
    std::map<std::string, int> sessionEntries;
    int resentSessionKeys = 0;

    void TearDown() override {
        if (HasFailure() && std::getenv("HV_DUMP_LOG")) {
            for (const auto& line : log->Lines()) std::printf("%s\n", line.text.c_str());
        }
        GmTest::TearDown();
    }
    void SetUp() override {
        store = engine::MakeMemoryPreferenceStore();
        GmTest::SetUp();
        Relaunch();
    }

    // Ends the application and starts the next one on the same store, the clock going on from where it was.
    void Relaunch() {
        const auto now = app ? engine::Time::UtcNow()
                             : std::chrono::system_clock::time_point{} + std::chrono::seconds(1'700'000'000);
        app.reset();
        device = std::make_shared<engine::FakeDeviceServices>();
        engine::AppConfig config = testing_support::TestConfig(device);
        config.preferences = std::make_unique<SharedStore>(store);
        clock = std::make_shared<engine::ManualUtcClock>(now);
        config.utcClock = clock;
        app = std::make_unique<engine::Application>(std::move(config));
        Started();
    }

    // Builds the client as the controller does, registers it and marks the controller ready.
    void Register(VantorGM::VorGmGameSettings settings = {}) {
        const VantorGM::VorGm client{std::move(settings)};
        (void)client;
        config = std::make_shared<VantorGM::VorGmConfig>(7, kSecret);
        VantorGM::VorGm::Initialize(config);
        Frames(2);
        ASSERT_TRUE(VantorGM::VorGm::IsInitialized());
        VantorGM::VorGmControllerBase::SetIsInitialized(true);
    }

    // Logged lines containing the text.
    std::size_t LinesWith(std::string_view text) const {
        std::size_t n = 0;
        for (const auto& line : log->Lines()) n += line.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    VantorGM::VorGmReporting& Reporting() { return *VantorGM::VorGm::Reporting(); }
    VantorGM::VorGmSessionReporting& Sessions() { return Reporting().SessionReporting(); }
    VantorGM::VorGmPlayerProgress& Progress() { return *VantorGM::VorGm::PlayerProgress(); }
    std::vector<Fields>& To(const std::string& endpoint) { return received[endpoint]; }
    void Pause(bool paused) { VantorGM::VorGmControllerBase::PauseStateChanged.Raise(paused); }

    // The "sessionData" entries of a request.
    static engine::Json Entries(const Fields& fields) {
        auto json = engine::ParseJson(Field(fields, "sessionData"));
        return json ? (*json)["impressionDataList"] : engine::Json::array();
    }
    static engine::Json ProgressOf(const Fields& fields) {
        auto json = engine::ParseJson(Field(fields, "progress"));
        return json ? *json : engine::Json::array();
    }
    std::string Stored(const char* key) const { return store->GetString(key, "<absent>"); }

    std::shared_ptr<engine::PreferenceStore> store;
    std::shared_ptr<engine::ManualUtcClock> clock;
    std::shared_ptr<VantorGM::VorGmConfig> config;

protected:
    void Started() override {
        GmTest::Started();
        transport->SetResponder([this](const engine::HttpRequest& request) { return Respond(request); });
    }

private:
    Answer Respond(const engine::HttpRequest& request) {
        const std::string endpoint = request.url.substr(request.url.rfind('/') + 1);
        Fields fields;
        EXPECT_TRUE(engine::DecodeForm(request.body, fields));
        received[endpoint].push_back(fields);
        auto rule = rules.find(endpoint);
        Answer answer = rule != rules.end()        ? rule->second(fields)
                        : endpoint == "initialize" ? Answer::Reply(200, SuccessBody())
                                                   : Answer::Reply(200, kOk);
        if (endpoint == "updateSessionData" && answer.error.empty() && !answer.never && answer.status == 200) {
            for (const auto& entry : Entries(fields)) {
                const std::string key = entry.value("k", "");
                if (!sessionEntries.emplace(key, entry.value("d", 0)).second) ++resentSessionKeys;
            }
        }
        return answer;
    }
};

}  // namespace gm_testing

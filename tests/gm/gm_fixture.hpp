#pragma once
// A fresh application with the component logger on, the scripted tracker transport and the connectivity
// watcher running, plus shortcuts for tracker answers and the registration status.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/http.hpp"
#include "gm/vor_gm.hpp"
#include "runtime/internet_connection_controller.hpp"
#include "support/runtime_fixture.hpp"

namespace gm_testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kTrackerUrl = "https://tracker.test/tracker";
inline constexpr const char* kSecret = "s3cr3t-Key&=";

// A registration answer as the tracker gives it.
inline std::string SuccessBody(const std::string& extra = R"(,"abTestId":4,"abTestGroup":2)") {
    return R"({"ServerReturnCode":0,"playerId":123456789012)" + extra +
           R"(,"gameSettings":"{\"minClientVersion\":1.5,\"appStoreId\":\"id 1&x\",\"trackProgress\":true}")"
           R"(,"serverTime":1699999990000,"settings":"{\"a\":\"12\",\"flag\":\"True\"}"})";
}

class GmTest : public testing_support::RuntimeTest {
public:
    using Answer = engine::ScriptedTransport::Answer;

    void Reply(long status, std::string body, double delay = 0.0) {
        transport->SetResponder([=](const engine::HttpRequest&) { return Answer::Reply(status, body, delay); });
    }
    void BlackHole() {
        transport->SetResponder([](const engine::HttpRequest&) {
            Answer a;
            a.never = true;
            return a;
        });
    }
    Fields FieldsOf(std::size_t i) const {
        Fields fields;
        EXPECT_TRUE(engine::DecodeForm(transport->Requests().at(i).request.body, fields));
        return fields;
    }
    // A logged line containing the text (lines may run over several rows).
    bool LogHas(std::string_view text) const {
        for (const auto& line : log->Lines())
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }
    // Seconds of real time at 50 frames a second.
    void Seconds(double s) { Frames(static_cast<int>(s * 50 + 0.5)); }

    // Builds the facade and starts registration, as the controller does.
    std::shared_ptr<VantorGM::VorGmConfig> StartClient(int gameId = 7) {
        const VantorGM::VorGm client{VantorGM::VorGmGameSettings{}};
        (void)client;
        auto config = std::make_shared<VantorGM::VorGmConfig>(gameId, kSecret);
        VantorGM::VorGm::Initialize(config);
        return config;
    }

    engine::ScriptedTransport* transport = nullptr;
    std::vector<VantorGM::InitializationStatus> statuses;

protected:
    void Started() override {
        RuntimeTest::Started();
        auto scripted = std::make_unique<engine::ScriptedTransport>();
        transport = scripted.get();
        engine::Http().SetTransport(std::move(scripted));
        VantorGM::VorGm::SetVorGmTrackerUrl(kTrackerUrl);
        device->applicationVersion = "1.4";
        statuses.clear();
        VantorGM::VorGm::StatusChanged.Subscribe([this](VantorGM::InitializationStatus s) { statuses.push_back(s); });
        VantorUtilities::InternetConnectionController::Initialize();
    }
};

}  // namespace gm_testing

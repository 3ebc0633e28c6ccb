#pragma once
// The management client against the scripted tracker, with every outside SDK a recording one on a memory
// recorder that outlives relaunches, so a test reads what each SDK was told over several launches.
#include <memory>
#include <string>
#include <vector>

#include "analytics/sdks.hpp"
#include "analytics/vor_analytics_controller.hpp"
#include "engine/application.hpp"
#include "gm/reporting_fixture.hpp"

namespace analytics_testing {

using VantorAnalytics::SdkCall;
using VantorUtilities::JsonDictionary;

class AnalyticsTest : public gm_testing::ReportingTest {
public:
    VantorAnalytics::VorAnalyticsController* StartHub() {
        return engine::CreateObject("VorAnalyticsController")->AddComponent<VantorAnalytics::VorAnalyticsController>();
    }
    // "call event" of one tool's calls, in order.
    std::vector<std::string> CallsOf(const std::string& tool) const {
        std::vector<std::string> out;
        for (const auto& call : recorder->Of(tool))
            out.push_back(call.eventId.empty() ? call.call : call.call + " " + call.eventId);
        return out;
    }
    std::size_t EventsNamed(const std::string& tool, const std::string& eventId) const {
        std::size_t n = 0;
        for (const auto& call : recorder->Of(tool)) n += call.eventId == eventId ? 1 : 0;
        return n;
    }

    std::shared_ptr<VantorAnalytics::MemoryRecorder> recorder = std::make_shared<VantorAnalytics::MemoryRecorder>();
    std::shared_ptr<VantorAnalytics::RecordingAppsFlyer> appsFlyer;
    std::shared_ptr<VantorAnalytics::RecordingFacebook> facebook;

protected:
    void Started() override {
        ReportingTest::Started();
        appsFlyer = VantorAnalytics::AnalyticsSdks::UseRecorders(recorder);
        facebook = std::make_shared<VantorAnalytics::RecordingFacebook>(recorder);
        VantorAnalytics::AnalyticsSdks::Use(std::shared_ptr<VantorAnalytics::FacebookSdk>(facebook));
    }
};

}  // namespace analytics_testing

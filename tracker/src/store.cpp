#include "tracker/store.hpp"

#include <string>

namespace tracker {

using nlohmann::ordered_json;

nlohmann::ordered_json ToJson(const StoreSummary& summary) {
    const StoreSummary::Totals& t = summary.totals;
    ordered_json out;
    out["totals"] = {{"players", t.players},
                     {"sessionEntries", t.sessionEntries},
                     {"confirmedKeys", t.confirmedKeys},
                     {"legacySessions", t.legacySessions},
                     {"progressRecords", t.progressRecords},
                     {"payments", t.payments},
                     {"performanceReports", t.performanceReports}};
    ordered_json players = ordered_json::array();
    for (const auto& p : summary.players) {
        players.push_back({{"id", std::to_string(p.id)},
                           {"deviceId", p.deviceId},
                           {"firstSeen", p.firstSeen},
                           {"lastSeen", p.lastSeen},
                           {"platform", p.platform},
                           {"clientVersion", p.clientVersion},
                           {"abTestId", p.abTestId},
                           {"abTestGroup", p.abTestGroup},
                           {"advertiserId", p.hasAdvertiserId},
                           {"attribution", p.hasAttribution},
                           {"pushToken", p.hasPushToken}});
    }
    out["players"] = players;
    ordered_json days = ordered_json::array();
    for (const auto& d : summary.days) {
        days.push_back({{"day", d.day},
                        {"players", d.players},
                        {"sessions", d.sessions},
                        {"foregroundSeconds", d.foregroundSeconds}});
    }
    out["days"] = days;
    ordered_json funnel = ordered_json::array();
    for (const auto& s : summary.funnel) {
        funnel.push_back({{"stepName", s.stepName},
                          {"players", s.players},
                          {"successes", s.successes},
                          {"failures", s.failures},
                          {"seconds", s.seconds}});
    }
    out["funnel"] = funnel;
    ordered_json quality = ordered_json::array();
    for (const auto& q : summary.quality) {
        quality.push_back({{"qualitySetting", q.qualitySetting},
                           {"reports", q.reports},
                           {"avgInitialFps", q.avgInitialFps},
                           {"avgFinalFps", q.avgFinalFps}});
    }
    out["quality"] = quality;
    return out;
}

}  // namespace tracker

/*
 * Turns the figures gathered by a store into one JSON object and writes day numbers as dates.
 * ToJson needs no database: it copies the summary list by list, keeping the order the queries
 * gave, and ordered_json keeps the keys in the order they are added. DayText is used earlier,
 * while SqliteStore::Summary builds the cohorts, so their days arrive here as text.
 */
#include "tracker/store.hpp"

#include <ctime>
#include <string>

namespace tracker {

using nlohmann::ordered_json;

// Counts days from 1970-01-01 in UTC: 0 gives 1970-01-01 and 365 gives 1971-01-01.
std::string DayText(std::int64_t unixDay) {
    const std::time_t at = static_cast<std::time_t>(unixDay * 86400);
    std::tm utc{};
    // UTC matches the day boundaries of the queries; local time could shift the date by one. The
    // _r form fills our own struct, so threads don't share a buffer.
    gmtime_r(&at, &utc);
    // Ten characters and the closing zero fit for four-digit years.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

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
    // Made an array explicitly so that an empty list comes out as [] and not null; the lists below
    // do the same.
    ordered_json players = ordered_json::array();
    for (const auto& p : summary.players) {
        // Sent as text because ids exceed 2^53: a reader using doubles would turn 9007199254740993
        // into 9007199254740992.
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
                          {"seconds", s.seconds},
                          {"stopped", s.stopped}});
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
    ordered_json cohorts = ordered_json::array();
    for (const auto& c : summary.cohorts) {
        cohorts.push_back(
            {{"day", c.day}, {"players", c.players}, {"day1", c.day1}, {"day3", c.day3}, {"day7", c.day7}});
    }
    out["cohorts"] = cohorts;
    ordered_json groups = ordered_json::array();
    for (const auto& g : summary.groups) {
        groups.push_back({{"abTestId", g.abTestId},
                          {"abTestGroup", g.abTestGroup},
                          {"players", g.players},
                          {"levelsWon", g.levelsWon},
                          {"levelsPlayed", g.levelsPlayed},
                          {"sessions", g.sessions},
                          {"sessionSeconds", g.sessionSeconds}});
    }
    out["groups"] = groups;
    return out;
}

}  // namespace tracker

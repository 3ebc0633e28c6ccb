/*
 * Answers the tracker's API calls. A fixed table pairs endpoint names with handlers, and the
 * lookup, the public list of names and IsEndpoint all draw on it, so they cannot disagree. A
 * handler reads its fields, checks them, writes to the store in the request and builds an answer.
 * Bad input leaves a handler by way of a refusal instead of a return value, and the checks come
 * before the write, so a refused request stores nothing.
 */
#include "endpoints.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace tracker {
namespace detail {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The player the request names, registered for the request's game.
std::int64_t KnownPlayer(const Request& request) {
    std::int64_t id = request.fields.Int("playerId", 1, std::numeric_limits<std::int64_t>::max());
    // The throw leaves the calling handler as well, so code after a call to this can count on a
    // registered player.
    if (!request.store.HasPlayer(request.gameId, id))
        throw Refusal{404, ReturnCode::UnknownPlayer, "unknown player " + std::to_string(id)};
    return id;
}

// Depends on the text alone, so a device gets the same value after a restart or on another
// machine. Changing either constant would move devices to other groups. The product wraps at 64
// bits, which unsigned arithmetic allows.
std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : text) {
        // Where char is signed, a byte above 127 would otherwise extend to 64 bits and flip the
        // upper half of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Picks a group in proportion to its weight. With weights {50, 30, 20} the total is 100; a point
// of 65 is not below 50, becomes 15, and 15 is below 30, so the group is 1. Rule id 0 means no
// test and gives {0, 0}.
std::pair<int, int> AssignAbTest(const AbTestRule& rule, const std::string& deviceId) {
    if (rule.id == 0) return {0, 0};
    std::uint64_t total = 0;
    for (int w : rule.weights) total += static_cast<std::uint64_t>(w);
    // The rule id is part of the hashed text, so a new test deals the devices out afresh. The
    // total must be above zero, which TrackerConfig::Apply demands of the weights it takes.
    std::uint64_t point = Fnv1a(std::to_string(rule.id) + ":" + deviceId) % total;
    for (std::size_t g = 0; g < rule.weights.size(); ++g) {
        if (point < static_cast<std::uint64_t>(rule.weights[g])) return {rule.id, static_cast<int>(g)};
        point -= static_cast<std::uint64_t>(rule.weights[g]);
    }
    return {rule.id, static_cast<int>(rule.weights.size()) - 1};
}

// The attribution answer: what brought the player, read from the conversion record's usual keys.
ordered_json AttributionAnswer(const json& conversion) {
    ordered_json out;
    // Returns the first key that holds a non-empty text; numbers, nulls and empty texts are passed
    // over in favour of the next key.
    auto text = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
        for (const char* key : keys) {
            auto it = conversion.find(key);
            if (it != conversion.end() && it->is_string() && !it->get<std::string>().empty())
                return it->get<std::string>();
        }
        return std::nullopt;
    };
    auto status = text({"af_status"});
    // A named source wins over the status, so "Organic" is reported when no source is given. With
    // neither, refSource is left out.
    if (auto source = text({"media_source", "pid"})) {
        out["refSource"] = *source;
    } else if (status && *status == "Organic") {
        out["refSource"] = "Organic";
    }
    if (auto v = text({"campaign", "c"})) out["refCampaign"] = *v;
    if (auto v = text({"adgroup", "af_adset"})) out["refAdGroup"] = *v;
    if (auto v = text({"af_ad", "creative"})) out["refCreative"] = *v;
    return out;
}

// Splits at commas and refuses the whole list at the first bad key. The piece after a trailing
// comma is empty and is checked like the others.
std::vector<std::string> SplitKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        std::string key = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!ParseSessionKey(key))
            Refuse400("field \"keys\" must be session keys \"<playerId>_<unix seconds>\" joined with \",\"");
        keys.push_back(std::move(key));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return keys;
}

Answer HandleInitialize(const Request& q) {
    const Fields& f = q.fields;
    Registration r;
    r.gameId = q.gameId;
    r.platform = f.Int("platform");
    r.environment = f.Int("environment");
    r.deviceId = f.NonEmpty("deviceId");
    r.userAge = f.Int("userAge", 0);
    r.lang = f.Text("lang");
    r.deviceModel = f.Text("deviceModel");
    r.deviceOs = f.Text("deviceOs");
    r.clientVersion = f.Version("clientVersion");
    // An empty advertiser id counts as absent, so the registration's field stays unset.
    if (auto id = f.Optional("advertiserId"); id && !id->empty()) r.advertiserId = *id;
    // The assignment is passed as a function, so the store decides whether to draw a group. The
    // answer then reports the returned player's test, which need not be the configured one.
    Player p = q.store.Register(r, q.nowMs, [&] { return AssignAbTest(q.config.abTest, r.deviceId); });
    ordered_json extra{{"playerId", p.id}};
    if (p.abTestId != 0) {
        extra["abTestId"] = p.abTestId;
        extra["abTestGroup"] = p.abTestGroup;
    }
    // Dumped to text, so the client receives a string holding JSON and not a nested object.
    extra["gameSettings"] = q.config.gameSettings.dump();
    // The offset shifts just the time told to the client; the store was given nowMs unshifted.
    extra["serverTime"] = q.nowMs + q.config.serverTimeOffsetMs;
    extra["settings"] = q.config.settings.dump();
    if (q.config.qualitySetting) extra["qualitySetting"] = *q.config.qualitySetting;
    return Ok(extra);
}

Answer HandlePayment(const Request& q) {
    const Fields& f = q.fields;
    Payment p;
    p.playerId = KnownPlayer(q);
    p.isSubscription = f.Bool("isSubscription");
    p.receipt = f.NonEmpty("receipt");
    // Price and currency may be left out, but a currency that is present must not be empty.
    if (f.Has("price")) p.price = f.Decimal("price");
    if (f.Has("currency")) p.currency = f.NonEmpty("currency");
    p.userInitiated = f.Bool("userInitiated");
    return Ok({{"paymentId", q.store.AddPayment(p, q.nowMs)}});
}

Answer HandleAttribution(const Request& q) {
    std::int64_t id = KnownPlayer(q);
    // Parsed before anything is stored. The record is then kept as the text the client sent, not
    // as a fresh dump.
    json conversion = q.fields.JsonText("conversionData", true);
    q.store.SetPlayerText(id, Store::PlayerText::Attribution, q.fields.Text("conversionData"));
    return Ok(AttributionAnswer(conversion));
}

Answer HandlePushToken(const Request& q) {
    std::int64_t id = KnownPlayer(q);
    q.store.SetPlayerText(id, Store::PlayerText::PushToken, q.fields.NonEmpty("pushToken"));
    return Ok();
}

Answer HandleAbTest(const Request& q) {
    std::int64_t id = KnownPlayer(q);
    auto testId = static_cast<int>(q.fields.Int("abTestId", 0));
    auto group = static_cast<int>(q.fields.Int("abTestGroup", 0));
    q.store.SetAbTest(id, testId, group);
    return Ok();
}

Answer HandleAdvertiserId(const Request& q) {
    std::int64_t id = KnownPlayer(q);
    q.store.SetPlayerText(id, Store::PlayerText::AdvertiserId, q.fields.NonEmpty("advertiserId"));
    return Ok();
}

Answer HandleSession(const Request& q) {
    const Fields& f = q.fields;
    LegacySession s;
    s.playerId = KnownPlayer(q);
    s.duration = f.Int("duration", 0);
    s.rewarded = f.Int("rewardedWatched", 0);
    s.interstitial = f.Int("interstitialWatched", 0);
    s.banner = f.Int("bannerWatched", 0);
    s.estBanner = f.Int("estBannerRevenue", 0);
    s.estInterstitial = f.Int("estInterstitialRevenue", 0);
    s.estRewarded = f.Int("estRewardedRevenue", 0);
    q.store.AddLegacySession(s, q.nowMs);
    return Ok();
}

Answer HandleSessionData(const Request& q) {
    std::int64_t id = KnownPlayer(q);
    std::string why;
    auto entries = ParseSessionData(q.fields.Text("sessionData"), &why);
    if (!entries) Refuse400("field \"sessionData\": " + why);
    // Dereferencing entries relies on Refuse400 not returning. In the answer, "received" counts
    // what was sent and "new" is the store's own count of additions.
    int added = q.store.AddSessionEntries(id, *entries, q.nowMs);
    return Ok({{"received", entries->size()}, {"new", added}});
}

Answer HandleSessionDataSuccess(const Request& q) {
    // No playerId field is read here, because each key carries its player's id.
    auto keys = SplitKeys(q.fields.NonEmpty("keys"));
    int added = q.store.ConfirmKeys(keys, q.nowMs);
    return Ok({{"confirmed", keys.size()}, {"new", added}});
}

Answer HandleProgress(const Request& q) {
    std::int64_t id = KnownPlayer(q);
    std::string why;
    auto records = ParseProgress(q.fields.Text("progress"), &why);
    if (!records) Refuse400("field \"progress\": " + why);
    // Comes after the player and format checks, so those errors are still reported as usual, and
    // before the store call, so a rejected record is not kept. The answer starts from Ok() and
    // carries the rejection in its return code and body.
    if (q.config.faults.rejectProgress) {
        Answer rejected = Ok();
        rejected.returnCode = static_cast<int>(ReturnCode::Rejected);
        rejected.error = "injected rejection";
        rejected.body = ordered_json{{"ServerReturnCode", -1}, {"error", "injected rejection"}}.dump();
        return rejected;
    }
    q.store.AddProgress(id, *records, q.nowMs);
    return Ok({{"stored", records->size()}});
}

Answer HandlePerformance(const Request& q) {
    const Fields& f = q.fields;
    PerformanceReport p;
    p.gameId = q.gameId;
    p.deviceModel = f.Text("deviceModel");
    p.deviceOs = f.Text("deviceOs");
    p.qualitySetting = f.Int("qualitySetting");
    p.initialFps = f.Int("initialFps");
    p.finalFps = f.Int("finalFps");
    q.store.AddPerformance(p, q.nowMs);
    return Ok();
}

// The name is a view, so it must refer to text that outlives the table; the literals below do.
struct Route {
    std::string_view endpoint;
    Handler handler;
};

// Every endpoint and its handler, in the order the protocol lists them.
constexpr Route kRoutes[] = {
    {"initialize", HandleInitialize},
    {"payment", HandlePayment},
    {"updatePlayerAppsFlyerAttributes", HandleAttribution},
    {"updatePlayerPushAttributes", HandlePushToken},
    {"updatePlayerAbTestAttributes", HandleAbTest},
    {"updatePlayerAdvertiserId", HandleAdvertiserId},
    {"updateSession", HandleSession},
    {"updateSessionData", HandleSessionData},
    {"updateSessionDataSuccess", HandleSessionDataSuccess},
    {"updatePlayerProgress", HandleProgress},
    {"performance", HandlePerformance},
};

}  // namespace

Handler FindHandler(std::string_view endpoint) {
    // A linear search is enough for eleven entries. The match is exact, including case.
    auto it = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                           [&](const Route& route) { return route.endpoint == endpoint; });
    return it != std::end(kRoutes) ? it->handler : nullptr;
}

}  // namespace detail

const std::vector<std::string>& Endpoints() {
    // Built on the first call and shared afterwards, in table order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& route : detail::kRoutes) out.emplace_back(route.endpoint);
        return out;
    }();
    return names;
}

bool IsEndpoint(std::string_view name) { return detail::FindHandler(name) != nullptr; }

}  // namespace tracker

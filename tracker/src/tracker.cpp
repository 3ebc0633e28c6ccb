#include "tracker/tracker.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "tracker/form.hpp"

namespace tracker {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A request the tracker will not take: status, code and a message for the body.
struct Refusal {
    int status;
    ReturnCode code;
    std::string message;
};

[[noreturn]] void Refuse400(std::string message) { throw Refusal{400, ReturnCode::Malformed, std::move(message)}; }

// Outside text shown back (paths, names): printable ASCII only, so the answer stays valid JSON.
std::string Printable(std::string_view text, std::size_t max = 64) {
    std::string out;
    for (char c : text.substr(0, max)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    if (text.size() > max) out += "...";
    return out;
}

std::string ErrorBody(ReturnCode code, const std::string& message) {
    return ordered_json{{"ServerReturnCode", static_cast<int>(code)}, {"error", Printable(message, 300)}}.dump();
}

Answer Ok(ordered_json extra = ordered_json::object()) {
    ordered_json body{{"ServerReturnCode", 0}};
    for (auto& [key, value] : extra.items()) body[key] = value;
    Answer answer;
    answer.body = body.dump();
    return answer;
}

bool SameSecret(std::string_view given, std::string_view expected) {
    if (expected.empty()) return false;
    // Time does not depend on where the texts differ.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    return diff == 0;
}

bool IsFormType(std::string_view type) {
    auto semicolon = type.find(';');
    std::string_view media = type.substr(0, semicolon);
    while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
    constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    return media.size() == kForm.size() && std::equal(media.begin(), media.end(), kForm.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Typed reads of the form's fields; the first problem refuses the request with a message naming the field.
class Fields {
public:
    explicit Fields(const Form& form) : _form(form) {}

    const std::string& Text(const char* name) const {
        const std::string* value = _form.Find(name);
        if (value == nullptr) Refuse400(std::string("missing field \"") + name + "\"");
        return *value;
    }
    const std::string& NonEmpty(const char* name) const {
        const std::string& value = Text(name);
        if (value.empty()) Refuse400(std::string("field \"") + name + "\" is empty");
        return value;
    }
    std::optional<std::string> Optional(const char* name) const {
        const std::string* value = _form.Find(name);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    std::int64_t Int(const char* name, std::int64_t min = std::numeric_limits<std::int32_t>::min(),
                     std::int64_t max = std::numeric_limits<std::int32_t>::max()) const {
        auto value = ParseInteger(Text(name));
        if (!value || *value < min || *value > max)
            Refuse400(std::string("field \"") + name + "\" must be an integer from " + std::to_string(min) + " to " +
                      std::to_string(max));
        return *value;
    }
    bool Bool(const char* name) const {
        const std::string& value = Text(name);
        if (value != "0" && value != "1") Refuse400(std::string("field \"") + name + "\" must be 1 or 0");
        return value == "1";
    }
    std::string Decimal(const char* name) const {
        const std::string& value = Text(name);
        if (!ParseDecimal(value)) Refuse400(std::string("field \"") + name + "\" must be a decimal number like 1.5");
        return value;
    }
    // "1.3" as the protocol has it; "1.3.0" too, since a build whose version has three parts must
    // still be able to register.
    std::string Version(const char* name) const {
        const std::string& value = Text(name);
        int parts = 0;
        bool ok = !value.empty();
        for (std::size_t start = 0; ok && start <= value.size(); ++parts) {
            auto dot = value.find('.', start);
            auto part =
                std::string_view(value).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            ok = !part.empty() && part.size() <= 9 &&
                 std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        if (!ok || parts > 3) Refuse400(std::string("field \"") + name + "\" must be a version like 1.3");
        return value;
    }
    json JsonText(const char* name, bool wantObject) const {
        json doc = json::parse(Text(name), nullptr, false);
        if (doc.is_discarded() || (wantObject && !doc.is_object()))
            Refuse400(std::string("field \"") + name + "\" must be a JSON " + (wantObject ? "object" : "text"));
        return doc;
    }

private:
    const Form& _form;
};

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The attribution answer: what brought the player, read from the conversion record's usual keys.
ordered_json AttributionAnswer(const json& conversion) {
    ordered_json out;
    auto text = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
        for (const char* key : keys) {
            auto it = conversion.find(key);
            if (it != conversion.end() && it->is_string() && !it->get<std::string>().empty())
                return it->get<std::string>();
        }
        return std::nullopt;
    };
    auto status = text({"af_status"});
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

}  // namespace

Tracker::Tracker(TrackerConfig config, Store& store, Clock nowMs, std::uint64_t seed)
    : _config(std::move(config)), _store(store), _now(std::move(nowMs)), _random(seed) {
    if (!_now) {
        _now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

std::pair<int, int> Tracker::AssignAbTest(const std::string& deviceId) const {
    const AbTestRule& rule = _config.abTest;
    if (rule.id == 0) return {0, 0};
    std::uint64_t total = 0;
    for (int w : rule.weights) total += static_cast<std::uint64_t>(w);
    std::uint64_t point = Fnv1a(std::to_string(rule.id) + ":" + deviceId) % total;
    for (std::size_t g = 0; g < rule.weights.size(); ++g) {
        if (point < static_cast<std::uint64_t>(rule.weights[g])) return {rule.id, static_cast<int>(g)};
        point -= static_cast<std::uint64_t>(rule.weights[g]);
    }
    return {rule.id, static_cast<int>(rule.weights.size()) - 1};
}

Answer Tracker::Handle(std::string_view endpointView, std::string_view contentType, std::string_view body) {
    std::string endpoint(endpointView);
    Answer answer;
    try {
        answer = Process(endpoint, contentType, body);
    } catch (const Refusal& refusal) {
        answer.status = refusal.status;
        answer.returnCode = static_cast<int>(refusal.code);
        answer.body = ErrorBody(refusal.code, refusal.message);
        answer.error = refusal.message;
    } catch (const std::exception& e) {
        // Storage trouble: nothing was acknowledged, so the client keeps its data and retries.
        answer = Answer{};
        answer.status = 500;
        answer.returnCode = static_cast<int>(ReturnCode::ServerFault);
        answer.body = ErrorBody(ReturnCode::ServerFault, e.what());
        answer.error = e.what();
    }
    Record(endpoint, answer, answer.error);
    return answer;
}

Answer Tracker::Refuse(std::string_view what, int status, ReturnCode code, const std::string& message) {
    Answer answer;
    answer.status = status;
    answer.returnCode = static_cast<int>(code);
    answer.body = ErrorBody(code, message);
    answer.error = message;
    Record(what, answer, message);
    return answer;
}

Answer Tracker::Process(const std::string& endpoint, std::string_view contentType, std::string_view body) {
    if (!IsEndpoint(endpoint))
        throw Refusal{404, ReturnCode::UnknownEndpoint, "unknown endpoint \"" + Printable(endpoint) + "\""};

    // Faults come first: they stand for a server that never got as far as reading the request.
    const FaultSettings& faults = _config.faults;
    Answer fault;
    fault.delayMs = faults.delayMs;
    if (FaultSettings::Covers(faults.blackHole, endpoint)) {
        fault.blackHole = true;
        fault.delayMs = faults.blackHoleSeconds * 1000;
        fault.status = 503;
        fault.returnCode = static_cast<int>(ReturnCode::ServerFault);
        fault.error = "black hole";
        fault.body = ErrorBody(ReturnCode::ServerFault, "black hole: held without an answer");
        return fault;
    }
    if (auto it = faults.status.find(endpoint); it != faults.status.end() || faults.status.count("*") != 0) {
        int status = it != faults.status.end() ? it->second : faults.status.at("*");
        // A fixed 200 acknowledges without storing: an answer that says more than the server kept.
        fault.status = status;
        fault.error = "injected status " + std::to_string(status);
        fault.returnCode = status == 200 ? 0 : static_cast<int>(ReturnCode::ServerFault);
        fault.body = status == 200 ? Ok().body : ErrorBody(ReturnCode::ServerFault, fault.error);
        return fault;
    }
    if (faults.failureRate > 0) {
        bool fail;
        {
            std::lock_guard lock(_mutex);
            fail = std::uniform_real_distribution<double>(0, 1)(_random) < faults.failureRate;
        }
        if (fail) {
            fault.status = 500;
            fault.returnCode = static_cast<int>(ReturnCode::ServerFault);
            fault.error = "injected failure";
            fault.body = ErrorBody(ReturnCode::ServerFault, fault.error);
            return fault;
        }
    }
    if (FaultSettings::Covers(faults.malformed, endpoint)) {
        fault.error = "injected malformed body";
        fault.body = "<html>not JSON {\"ServerReturnCode\":0";
        fault.contentType = "text/html";
        return fault;
    }

    if (!IsFormType(contentType))
        throw Refusal{415, ReturnCode::NotAllowed, "the body must be application/x-www-form-urlencoded"};
    if (body.size() > _config.bodyLimit)
        throw Refusal{413, ReturnCode::TooLarge,
                      "the body is larger than " + std::to_string(_config.bodyLimit) + " bytes"};
    std::string formError;
    auto form = Form::Parse(body, &formError);
    if (!form) Refuse400("the body is not a form: " + formError);
    Fields f(*form);

    if (!ParseDecimal(f.Text("clientApiVersion"))) Refuse400("field \"clientApiVersion\" must be a decimal number");
    const std::string* secret = form->Find("secretKey");
    if (secret == nullptr || !SameSecret(*secret, _config.secretKey))
        throw Refusal{403, ReturnCode::WrongCredentials, "wrong secret key"};
    const std::int64_t gameId = f.Int("gameId");
    if (gameId == 0 || (_config.gameId != 0 && gameId != _config.gameId))
        throw Refusal{403, ReturnCode::WrongCredentials, "unknown game id " + std::to_string(gameId)};

    const std::int64_t now = _now();
    auto player = [&] {
        std::int64_t id = f.Int("playerId", 1, std::numeric_limits<std::int64_t>::max());
        if (!_store.HasPlayer(gameId, id))
            throw Refusal{404, ReturnCode::UnknownPlayer, "unknown player " + std::to_string(id)};
        return id;
    };
    auto delayed = [&](Answer answer) {
        answer.delayMs = faults.delayMs;
        return answer;
    };

    if (endpoint == "initialize") {
        Registration r;
        r.gameId = gameId;
        r.platform = f.Int("platform");
        r.environment = f.Int("environment");
        r.deviceId = f.NonEmpty("deviceId");
        r.userAge = f.Int("userAge", 0);
        r.lang = f.Text("lang");
        r.deviceModel = f.Text("deviceModel");
        r.deviceOs = f.Text("deviceOs");
        r.clientVersion = f.Version("clientVersion");
        if (auto id = f.Optional("advertiserId"); id && !id->empty()) r.advertiserId = *id;
        Player p = _store.Register(r, now, [&] { return AssignAbTest(r.deviceId); });
        ordered_json extra{{"playerId", p.id}};
        if (p.abTestId != 0) {
            extra["abTestId"] = p.abTestId;
            extra["abTestGroup"] = p.abTestGroup;
        }
        extra["gameSettings"] = _config.gameSettings.dump();
        extra["serverTime"] = now + _config.serverTimeOffsetMs;
        extra["settings"] = _config.settings.dump();
        if (_config.qualitySetting) extra["qualitySetting"] = *_config.qualitySetting;
        return delayed(Ok(extra));
    }
    if (endpoint == "payment") {
        Payment p;
        p.playerId = player();
        p.isSubscription = f.Bool("isSubscription");
        p.receipt = f.NonEmpty("receipt");
        if (form->Has("price")) p.price = f.Decimal("price");
        if (form->Has("currency")) p.currency = f.NonEmpty("currency");
        p.userInitiated = f.Bool("userInitiated");
        std::int64_t id = _store.AddPayment(p, now);
        return delayed(Ok({{"paymentId", id}}));
    }
    if (endpoint == "updatePlayerAppsFlyerAttributes") {
        std::int64_t id = player();
        json conversion = f.JsonText("conversionData", true);
        _store.SetPlayerText(id, Store::PlayerText::Attribution, f.Text("conversionData"));
        return delayed(Ok(AttributionAnswer(conversion)));
    }
    if (endpoint == "updatePlayerPushAttributes") {
        std::int64_t id = player();
        _store.SetPlayerText(id, Store::PlayerText::PushToken, f.NonEmpty("pushToken"));
        return delayed(Ok());
    }
    if (endpoint == "updatePlayerAbTestAttributes") {
        std::int64_t id = player();
        auto testId = static_cast<int>(f.Int("abTestId", 0));
        auto group = static_cast<int>(f.Int("abTestGroup", 0));
        _store.SetAbTest(id, testId, group);
        return delayed(Ok());
    }
    if (endpoint == "updatePlayerAdvertiserId") {
        std::int64_t id = player();
        _store.SetPlayerText(id, Store::PlayerText::AdvertiserId, f.NonEmpty("advertiserId"));
        return delayed(Ok());
    }
    if (endpoint == "updateSession") {
        LegacySession s;
        s.playerId = player();
        s.duration = f.Int("duration", 0);
        s.rewarded = f.Int("rewardedWatched", 0);
        s.interstitial = f.Int("interstitialWatched", 0);
        s.banner = f.Int("bannerWatched", 0);
        s.estBanner = f.Int("estBannerRevenue", 0);
        s.estInterstitial = f.Int("estInterstitialRevenue", 0);
        s.estRewarded = f.Int("estRewardedRevenue", 0);
        _store.AddLegacySession(s, now);
        return delayed(Ok());
    }
    if (endpoint == "updateSessionData") {
        std::int64_t id = player();
        std::string why;
        auto entries = ParseSessionData(f.Text("sessionData"), &why);
        if (!entries) Refuse400("field \"sessionData\": " + why);
        int added = _store.AddSessionEntries(id, *entries, now);
        return delayed(Ok({{"received", entries->size()}, {"new", added}}));
    }
    if (endpoint == "updateSessionDataSuccess") {
        auto keys = SplitKeys(f.NonEmpty("keys"));
        int added = _store.ConfirmKeys(keys, now);
        return delayed(Ok({{"confirmed", keys.size()}, {"new", added}}));
    }
    if (endpoint == "updatePlayerProgress") {
        std::int64_t id = player();
        std::string why;
        auto records = ParseProgress(f.Text("progress"), &why);
        if (!records) Refuse400("field \"progress\": " + why);
        if (faults.rejectProgress) {
            Answer rejected = Ok();
            rejected.returnCode = static_cast<int>(ReturnCode::Rejected);
            rejected.error = "injected rejection";
            rejected.body = ordered_json{{"ServerReturnCode", -1}, {"error", "injected rejection"}}.dump();
            return delayed(rejected);
        }
        _store.AddProgress(id, *records, now);
        return delayed(Ok({{"stored", records->size()}}));
    }
    // "performance"
    PerformanceReport p;
    p.gameId = gameId;
    p.deviceModel = f.Text("deviceModel");
    p.deviceOs = f.Text("deviceOs");
    p.qualitySetting = f.Int("qualitySetting");
    p.initialFps = f.Int("initialFps");
    p.finalFps = f.Int("finalFps");
    _store.AddPerformance(p, now);
    return delayed(Ok());
}

void Tracker::Record(std::string_view endpoint, const Answer& answer, const std::string& error) {
    std::lock_guard lock(_mutex);
    _recent.push_front(Recent{_now(), Printable(endpoint), answer.blackHole ? 0 : answer.status, answer.returnCode,
                              Printable(error, 200)});
    if (_recent.size() > kRecentRequests) _recent.pop_back();
}

nlohmann::ordered_json Tracker::Dashboard() {
    ordered_json out = ToJson(_store.Summary());
    ordered_json recent = ordered_json::array();
    {
        std::lock_guard lock(_mutex);
        for (const auto& r : _recent) {
            recent.push_back({{"at", r.atMs},
                              {"endpoint", r.endpoint},
                              {"status", r.status},
                              {"serverReturnCode", r.returnCode},
                              {"error", r.error}});
        }
    }
    out["requests"] = recent;
    return out;
}

}  // namespace tracker

#include "tracker/tracker.hpp"

#include <algorithm>
#include <chrono>

#include "endpoints.hpp"
#include "request.hpp"
#include "tracker/form.hpp"

namespace tracker {

using detail::Fields;
using detail::Ok;
using detail::Refusal;
using detail::Refuse400;

namespace {

using nlohmann::ordered_json;

// Outside text shown back (paths, names): printable ASCII only, so the answer stays valid JSON.
std::string Printable(std::string_view text, std::size_t max = 64) {
    std::string out;
    for (char c : text.substr(0, max)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    // The dots come on top of max, so a cut text is up to max + 3 characters long.
    if (text.size() > max) out += "...";
    return out;
}

std::string ErrorBody(ReturnCode code, const std::string& message) {
    // The message may quote request text. dump() throws on invalid UTF-8, so the message goes
    // through Printable first.
    return ordered_json{{"ServerReturnCode", static_cast<int>(code)}, {"error", Printable(message, 300)}}.dump();
}

// A refused or failed request's answer: a status other than 200 and the code and message in the body.
Answer ErrorAnswer(int status, ReturnCode code, const std::string& message) {
    Answer answer;
    answer.status = status;
    answer.returnCode = static_cast<int>(code);
    answer.body = ErrorBody(code, message);
    answer.error = message;
    return answer;
}

bool SameSecret(std::string_view given, std::string_view expected) {
    // With no secret configured nothing matches, and the modulo below never divides by zero.
    if (expected.empty()) return false;
    // Time does not depend on where the texts differ.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    // The loop runs over the given text, and the modulo keeps the index inside the expected one:
    // with 5 characters against 3, index 3 reads position 0. The length difference is already in
    // diff, so such a wrap can't turn into a match.
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    return diff == 0;
}

// Ignores parameters and letter case, so "Application/X-WWW-Form-Urlencoded; charset=utf-8"
// passes. Only the incoming side is lowercased, so kForm must stay in lower case. Spaces before
// the type are not trimmed and make it fail.
bool IsFormType(std::string_view type) {
    auto semicolon = type.find(';');
    std::string_view media = type.substr(0, semicolon);
    while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
    constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    return media.size() == kForm.size() && std::equal(media.begin(), media.end(), kForm.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

Tracker::Tracker(TrackerConfig config, Store& store, Clock nowMs, std::uint64_t seed)
    : _config(std::move(config)), _store(store), _now(std::move(nowMs)), _random(seed) {
    // A caller can pass its own clock in milliseconds to control time; an empty one falls back to
    // the system clock.
    if (!_now) {
        _now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

Answer Tracker::Handle(std::string_view endpointView, std::string_view contentType, std::string_view body) {
    std::string endpoint(endpointView);
    Answer answer;
    try {
        answer = Process(endpoint, contentType, body);
    } catch (const Refusal& refusal) {
        answer = ErrorAnswer(refusal.status, refusal.code, refusal.message);
    } catch (const std::exception& e) {
        // Storage trouble: nothing was acknowledged, so the client keeps its data and retries.
        answer = ErrorAnswer(500, ReturnCode::ServerFault, e.what());
    }
    Record(endpoint, answer, answer.error);
    return answer;
}

Answer Tracker::Refuse(std::string_view what, int status, ReturnCode code, const std::string& message) {
    Answer answer = ErrorAnswer(status, code, message);
    Record(what, answer, message);
    return answer;
}

Answer Tracker::Process(const std::string& endpoint, std::string_view contentType, std::string_view body) {
    const detail::Handler handler = detail::FindHandler(endpoint);
    if (handler == nullptr)
        throw Refusal{404, ReturnCode::UnknownEndpoint, "unknown endpoint \"" + Printable(endpoint) + "\""};
    // Faults come first: they stand for a server that never got as far as reading the request.
    if (auto fault = InjectedFault(endpoint)) return *fault;
    const Form form = ReadForm(contentType, body);
    const Fields fields(form);
    const std::int64_t gameId = CheckCredentials(fields);
    Answer answer = handler(detail::Request{fields, gameId, _now(), _config, _store});
    answer.delayMs = _config.faults.delayMs;
    return answer;
}

std::optional<Answer> Tracker::InjectedFault(const std::string& endpoint) {
    const FaultSettings& faults = _config.faults;
    if (FaultSettings::Covers(faults.blackHole, endpoint)) {
        Answer fault = ErrorAnswer(503, ReturnCode::ServerFault, "black hole: held without an answer");
        fault.blackHole = true;
        fault.delayMs = faults.blackHoleSeconds * 1000;
        fault.error = "black hole";
        return fault;
    }
    if (auto it = faults.status.find(endpoint); it != faults.status.end() || faults.status.count("*") != 0) {
        int status = it != faults.status.end() ? it->second : faults.status.at("*");
        const std::string error = "injected status " + std::to_string(status);
        // A fixed 200 acknowledges without storing: an answer that says more than the server kept.
        Answer fault = status == 200 ? Ok() : ErrorAnswer(status, ReturnCode::ServerFault, error);
        fault.error = error;
        fault.delayMs = faults.delayMs;
        return fault;
    }
    if (faults.failureRate > 0 && DrawFailure()) {
        Answer fault = ErrorAnswer(500, ReturnCode::ServerFault, "injected failure");
        fault.delayMs = faults.delayMs;
        return fault;
    }
    if (FaultSettings::Covers(faults.malformed, endpoint)) {
        Answer fault;
        fault.error = "injected malformed body";
        fault.body = "<html>not JSON {\"ServerReturnCode\":0";
        fault.contentType = "text/html";
        fault.delayMs = faults.delayMs;
        return fault;
    }
    return std::nullopt;
}

bool Tracker::DrawFailure() {
    std::lock_guard lock(_mutex);
    return std::uniform_real_distribution<double>(0, 1)(_random) < _config.faults.failureRate;
}

Form Tracker::ReadForm(std::string_view contentType, std::string_view body) const {
    if (!IsFormType(contentType))
        throw Refusal{415, ReturnCode::NotAllowed, "the body must be application/x-www-form-urlencoded"};
    if (body.size() > _config.bodyLimit)
        throw Refusal{413, ReturnCode::TooLarge,
                      "the body is larger than " + std::to_string(_config.bodyLimit) + " bytes"};
    std::string formError;
    auto form = Form::Parse(body, &formError);
    if (!form) Refuse400("the body is not a form: " + formError);
    return std::move(*form);
}

std::int64_t Tracker::CheckCredentials(const Fields& f) const {
    if (!ParseDecimal(f.Text("clientApiVersion"))) Refuse400("field \"clientApiVersion\" must be a decimal number");
    const std::string* secret = f.Find("secretKey");
    if (secret == nullptr || !SameSecret(*secret, _config.secretKey))
        throw Refusal{403, ReturnCode::WrongCredentials, "wrong secret key"};
    const std::int64_t gameId = f.Int("gameId");
    if (gameId == 0 || (_config.gameId != 0 && gameId != _config.gameId))
        throw Refusal{403, ReturnCode::WrongCredentials, "unknown game id " + std::to_string(gameId)};
    return gameId;
}

void Tracker::Record(std::string_view endpoint, const Answer& answer, const std::string& error) {
    std::lock_guard lock(_mutex);
    // Newest first. A black hole is logged with status 0 because no status reaches the client. The
    // endpoint and error may hold outside text, so both are made printable before Dashboard puts
    // them into JSON.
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

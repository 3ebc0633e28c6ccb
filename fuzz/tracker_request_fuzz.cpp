// Arbitrary form bodies into every endpoint of the development tracker: it must never crash or throw,
// and every answer must be a JSON object with a "ServerReturnCode", refused or not. "PID" in the input
// stands for a registered player's id so the fuzzer gets past the player check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tracker/protocol.hpp"
#include "tracker/sqlite_store.hpp"
#include "tracker/tracker.hpp"

namespace {

struct Fixture {
    Fixture() : store(":memory:") {
        tracker::TrackerConfig config;
        config.gameId = 1;
        config.secretKey = "s";
        handler = std::make_unique<tracker::Tracker>(
            config, store, [] { return std::int64_t{1'798'000'000'000}; }, 1);
        auto answer = handler->Handle("initialize", "application/x-www-form-urlencoded",
                                      std::string(kCommon) +
                                          "platform=0&environment=3&deviceId=d&userAge=0&lang=English&deviceModel=m"
                                          "&deviceOs=o&clientVersion=1.0");
        playerId = std::to_string(nlohmann::json::parse(answer.body)["playerId"].get<std::int64_t>());
    }
    static constexpr const char* kCommon = "clientApiVersion=1.2&secretKey=s&gameId=1&";
    tracker::SqliteStore store;
    std::unique_ptr<tracker::Tracker> handler;
    std::string playerId;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    if (size == 0) return 0;
    const auto& endpoints = tracker::Endpoints();
    const std::string& endpoint = endpoints[data[0] % endpoints.size()];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (std::size_t at = rest.find("PID"); at != std::string::npos;
         at = rest.find("PID", at + fixture.playerId.size()))
        rest.replace(at, 3, fixture.playerId);
    auto answer = fixture.handler->Handle(endpoint, "application/x-www-form-urlencoded", Fixture::kCommon + rest);
    auto doc = nlohmann::json::parse(answer.body, nullptr, false);
    if (!doc.is_object() || !doc.contains("ServerReturnCode")) std::abort();
    if ((answer.status == 200) != (doc["ServerReturnCode"] == 0)) std::abort();
    static unsigned runs = 0;
    if (++runs % 512 == 0) (void)fixture.handler->Dashboard().dump();
    return 0;
}

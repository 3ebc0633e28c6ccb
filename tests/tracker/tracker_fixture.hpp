#pragma once
// The tracker's handler driven directly, over each store: an in-memory SQLite database, or a fresh database
// on the tests' PostgreSQL server. The request builders and the live server come from support/live_tracker.hpp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "support/live_tracker.hpp"
#include "support/postgres_server.hpp"
#include "tracker/postgres_store.hpp"
#include "tracker/sqlite_store.hpp"
#include "tracker/tracker.hpp"

namespace tracker_testing {

// Makes the store a test's parameter names.
inline std::unique_ptr<tracker::Store> MakeStore(const std::string& kind) {
    if (kind == "postgresql")
        return std::make_unique<tracker::PostgresStore>(test_support::PostgresServer::NewDatabase());
    return std::make_unique<tracker::SqliteStore>(":memory:");
}

inline const auto kStores = ::testing::Values(std::string("sqlite"), std::string("postgresql"));

// The handler over the store of the test's parameter, with a clock the test sets.
class TrackerTest : public ::testing::TestWithParam<std::string> {
public:
    void Make(tracker::TrackerConfig config = TestConfig()) {
        handler.reset();
        if (!store) store = MakeStore(GetParam());
        handler = std::make_unique<tracker::Tracker>(
            std::move(config), *store, [this] { return nowMs; }, 7);
    }
    void SetUp() override { Make(); }

    tracker::Answer Post(const std::string& endpoint, const Fields& fields, const char* type = kForm) {
        return handler->Handle(endpoint, type, Body(fields));
    }
    // Gives the id as text, ready for a form field. If registration fails, the expectation is
    // recorded, but the test goes on with "0" when no id came back.
    std::string Register(const std::string& deviceId) {
        auto answer = Post("initialize", Initialize(deviceId));
        EXPECT_EQ(answer.status, 200) << answer.body;
        auto doc = Json(answer.body);
        return std::to_string(doc.value("playerId", std::int64_t{0}));
    }

    // In milliseconds; the same moment in seconds is the 1798000000 used in the session keys.
    std::int64_t nowMs = 1'798'000'000'000;
    std::unique_ptr<tracker::Store> store;
    std::unique_ptr<tracker::Tracker> handler;
};

}  // namespace tracker_testing

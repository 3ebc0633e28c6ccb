/*
 * Checks which visual looks each quality level turns on, and how a manual override combines with
 * the level. The level table is tested without an application; the service test then changes level
 * and overrides in sequence, so the order of its calls matters.
 */
#include "engine/looks.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using engine::Look;
using engine::Looks;

int CountOn(const engine::LookSet& set) {
    int on = 0;
    for (Look l : engine::kLooks) on += set.On(l) ? 1 : 0;
    return on;
}

// A higher level never turns a look off; the top level has them all, the lowest only the free ones.
TEST(LooksTest, HigherQualityLevelsKeepEveryLookOfTheLowerOnes) {
    for (int level = 1; level < 10; ++level) {
        SCOPED_TRACE(level);
        const auto lower = Looks::ForQualityLevel(level), higher = Looks::ForQualityLevel(level + 1);
        // Reads as "on below implies on above". Comparing neighbours, 1 with 2 up to 9 with 10,
        // covers every pair of levels.
        for (Look l : engine::kLooks) EXPECT_TRUE(!lower.On(l) || higher.On(l)) << engine::LookName(l);
    }
    EXPECT_EQ(CountOn(Looks::ForQualityLevel(10)), static_cast<int>(engine::kLooks.size()));
    EXPECT_EQ(Looks::ForQualityLevel(1), (engine::LookSet{false, false, true, false, false}));
}

class LooksServiceTest : public testing_support::AppTest {};

TEST_F(LooksServiceTest, EveryLookIsOnUntilALevelIsSetAndATestersChoiceOutlivesTheLevel) {
    auto& looks = app->Service<Looks>();
    EXPECT_EQ(looks.Current(), engine::LookSet{});
    looks.SetQualityLevel(1);
    EXPECT_FALSE(looks.Current().shadows);
    looks.Override(Look::Shadows, true);
    looks.Override(Look::SmoothNormals, false);
    // Changing the level must not discard the overrides made under the previous one.
    looks.SetQualityLevel(2);
    EXPECT_TRUE(looks.Current().shadows);
    EXPECT_FALSE(looks.Current().smoothNormals);
    EXPECT_EQ(looks.Current().gamma, Looks::ForQualityLevel(2).gamma);
    // An empty override hands the look back to the level, and level 2 has shadows off.
    looks.Override(Look::Shadows, std::nullopt);
    EXPECT_FALSE(looks.Current().shadows);
}

}  // namespace

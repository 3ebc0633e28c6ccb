/*
 * Checks the colour sequence that DOGradientColor builds for a text from a gradient and a
 * duration. The tests move engine time by hand with Tick and compare the text's colour at chosen
 * moments with values worked out from the keys. They also cover a first key at zero and the end of
 * the sequence when its text is destroyed or its tweens are killed.
 */
#include "numbers/color_extensions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::Color;
using Scivex::FloatingPoint::ColorExtensions;
using Scivex::FloatingPoint::Gradient;

::testing::AssertionResult Near(Color got, Color want) {
    // Compares each channel with a tolerance, as interpolation and summed ticks leave rounding
    // errors. A NaN channel fails, because its comparison is false.
    const bool near = std::fabs(got.r - want.r) < 1e-5f && std::fabs(got.g - want.g) < 1e-5f &&
                      std::fabs(got.b - want.b) < 1e-5f && std::fabs(got.a - want.a) < 1e-5f;
    if (near) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

class GradientColorTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        text = engine::CreateObject("Label")->AddComponent<engine::Text>();
    }
    engine::Text* text = nullptr;
};

TEST_F(GradientColorTest, EachKeyTakesItsShareAndTheLastKeyTakesWhatIsLeft) {
    // Keys at 0.25, 0.5 and 0.75 of 2 s: 0.5 s, 0.5 s, then the remaining 1 s rather than 0.5 s.
    const Color halfBlue = ColorExtensions::Alpha(Color::blue(), 0.5f);
    const Gradient gradient({{Color::red(), 0.25f}, {Color::green(), 0.5f}, {halfBlue, 0.75f}});
    text->color = Color::white();
    engine::Sequence s = ColorExtensions::DOGradientColor(text, gradient, 2.0f);
    EXPECT_FLOAT_EQ(s.Duration(false), 2.0f);
    EXPECT_TRUE(Near(text->color, Color::white())) << "a first key after 0 moves from the text's own colour";

    struct Sample {
        float at;
        Color want;
    };
    // At 0.25 s the text is halfway from white to red, at 0.75 s halfway from red to green. At 1.5
    // s it is halfway through the last second, where alpha falls from 1 to 0.5 and so reads 0.75.
    const std::vector<Sample> samples = {
        {0.25f, {1.0f, 0.5f, 0.5f, 1.0f}}, {0.5f, Color::red()},
        {0.75f, {0.5f, 0.5f, 0.0f, 1.0f}}, {1.0f, Color::green()},
        {1.5f, {0.0f, 0.5f, 0.5f, 0.75f}}, {2.0f, halfBlue},
    };
    float now = 0.0f;
    for (const Sample& sample : samples) {
        // Tick takes a step and not a moment, so the time already passed is subtracted: from 1.0
        // to 1.5 it is 0.5.
        app->Tick(sample.at - now);
        now = sample.at;
        EXPECT_TRUE(Near(text->color, sample.want)) << "at " << sample.at << " s";
    }
    Frames(1);
    EXPECT_FALSE(s.IsActive());
    EXPECT_TRUE(Near(text->color, halfBlue));
}

TEST_F(GradientColorTest, AFirstKeyAtZeroIsAppliedAtOnceAndTakesNoTime) {
    text->color = Color::white();
    engine::Sequence s =
        ColorExtensions::DOGradientColor(text, Gradient({{Color::red(), 0.0f}, {Color::blue(), 1.0f}}), 1.0f);
    EXPECT_TRUE(Near(text->color, Color::red()));
    EXPECT_FLOAT_EQ(s.Duration(false), 1.0f);
    // Red took no time, so the move to blue fills the whole second and is halfway at 0.5 s.
    app->Tick(0.5);
    EXPECT_TRUE(Near(text->color, {0.5f, 0.0f, 0.5f, 1.0f}));
}

TEST_F(GradientColorTest, TheSequenceDiesWithItsText) {
    struct Case {
        const char* name;
        std::function<void(engine::Text*)> end;
    };
    const std::vector<Case> cases = {
        {"destroyed", [](engine::Text* t) { engine::Destroy(&t->Owner()); }},
        {"tweens killed", [](engine::Text* t) { engine::Tweens().KillTweensOf(t); }},
    };
    for (const Case& c : cases) {
        auto* target = engine::CreateObject(c.name)->AddComponent<engine::Text>();
        const Gradient gradient({{Color::red(), 0.0f}, {Color::green(), 0.5f}, {Color::blue(), 1.0f}});
        engine::Sequence s = ColorExtensions::DOGradientColor(target, gradient, 1.0f);
        int kills = 0;
        s.OnKill([&kills] { ++kills; });
        // A quarter of the second is halfway from red to green, so a tween is running when the
        // text ends.
        app->Tick(0.25);
        c.end(target);
        Frames(2, 0.1);
        EXPECT_FALSE(s.IsActive()) << c.name;
        EXPECT_EQ(kills, 1) << c.name;
        EXPECT_EQ(engine::Tweens().ActiveCount(), 0u) << c.name;
        // Runs a further full second, so a tween that still wrote to the ended text would show
        // itself here.
        Frames(10, 0.1);
    }
}

}  // namespace

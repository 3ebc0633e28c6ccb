/*
 * Checks the factor applied to an object's content for several screen shapes: the screen's aspect
 * divided by the reference aspect, held between 0.5 and 1.7. Each case restarts the app, sets the
 * screen size and then enables the holder, which makes the scaler act.
 */
#include "game/screens/ui_scale_utility.hpp"

#include <gtest/gtest.h>

#include "overlays_fixture.hpp"

namespace {

class UIScaleUtilityTest : public screens_testing::OverlaysTest {};

TEST_F(UIScaleUtilityTest, ScalesByTheAspectAgainstTheReferenceWithinItsClamp) {
    struct Case {
        int width, height;
        float factor;
    };
    // The reference aspect is about 0.462. The desktop gives 1.778 / 0.462, about 3.85, cut to
    // 1.7; the narrow screen gives about 0.217, raised to 0.5.
    const Case cases[] = {
        {1125, 2436, 1.0f},                      // the reference screen
        {9, 16, 0.5625f / (1125.0f / 2436.0f)},  // ≈ 1.218
        {1280, 720, 1.7f},                       // a landscape desktop, clamped above
        {100, 1000, 0.5f},                       // a very narrow screen, clamped below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Restart();
        device->screenWidth = c.width;
        device->screenHeight = c.height;
        auto* holder = engine::CreateObject("Holder", uiRoot);
        // Kept inactive until the scaler's flag is set, because enabling is what applies the
        // scale.
        holder->SetActive(false);
        auto* content = engine::CreateObject("Content", holder);
        // Starts at 2 and not 1, so a scaler that overwrote the scale instead of multiplying it
        // would fail, as would one that restored it to 1.
        content->GetTransform().SetLocalScale({2, 2, 2});
        auto* scaler = holder->AddComponent<Hushvale::UIScaleUtility>();
        scaler->_scaleContent = true;
        holder->SetActive(true);
        EXPECT_NEAR(content->GetTransform().LocalScale().x, 2 * c.factor, 1e-3);
        EXPECT_FLOAT_EQ(holder->GetTransform().LocalScale().x, 1.0f) << "only the content is scaled";
        holder->SetActive(false);
        EXPECT_FLOAT_EQ(content->GetTransform().LocalScale().x, 2.0f) << "restored when disabled";
    }
}

}  // namespace

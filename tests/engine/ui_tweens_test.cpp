#include "engine/ui_tweens.hpp"

#include <algorithm>

#include "support/app_fixture.hpp"

namespace {

class UiTweensTest : public testing_support::AppTest {};

TEST_F(UiTweensTest, ElementsReachTheirTargetsAndDieWithTheirObject) {
    auto* object = engine::CreateObject("badge");
    auto* rect = object->AddComponent<engine::RectTransform>();
    auto* image = object->AddComponent<engine::Image>();
    image->SetFillAmount(0.0f);
    engine::DOColor(image, engine::Color{1, 0, 0, 1}, 0.5f).SetEase(engine::Ease::Linear);
    engine::DOFillAmount(image, 1.0f, 0.5f).SetEase(engine::Ease::Linear);
    engine::DOAnchorPos(rect, {100, 50}, 0.5f).SetEase(engine::Ease::Linear);
    Frames(13, 0.02);  // halfway
    EXPECT_NEAR(image->FillAmount(), 0.52f, 1e-4);
    EXPECT_NEAR(rect->anchoredPosition.x, 52.0f, 1e-3);
    EXPECT_NEAR(image->color.g, 0.48f, 1e-4);
    Frames(12, 0.02);
    EXPECT_FLOAT_EQ(image->FillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.y, 50.0f);
    EXPECT_EQ(image->color, (engine::Color{1, 0, 0, 1}));

    engine::DOFade(image, 0.0f, 1.0f);
    engine::Destroy(object);
    Frames(3, 0.02);  // the fade is killed with its element, which is never touched again (ASan)
    EXPECT_FALSE(engine::DOFade(nullptr, 0.0f, 1.0f).IsActive());
}

// The fill goes through SetFillAmount, so an ease that overshoots its end never leaves 0..1; a fade moves
// the alpha alone.
TEST_F(UiTweensTest, FillStaysInRangeAndFadeMovesOnlyTheAlpha) {
    auto* image = engine::CreateObject("meter")->AddComponent<engine::Image>();
    image->SetFillAmount(0.0f);
    image->color = engine::Color{0.2f, 0.4f, 0.6f, 1.0f};
    engine::DOFillAmount(image, 1.0f, 0.5f).SetEase(engine::Ease::OutBack);
    engine::DOFade(image, 0.0f, 0.5f).SetEase(engine::Ease::InBack);  // dips below its start first
    float highest = 0.0f;
    for (int i = 0; i < 30; ++i) {
        Frames(1, 0.02);
        EXPECT_GE(image->FillAmount(), 0.0f);
        EXPECT_LE(image->FillAmount(), 1.0f);
        highest = std::max(highest, image->FillAmount());
    }
    EXPECT_FLOAT_EQ(highest, 1.0f) << "the overshoot is clamped, not skipped";
    EXPECT_EQ(image->color, (engine::Color{0.2f, 0.4f, 0.6f, 0.0f}));
}

}  // namespace

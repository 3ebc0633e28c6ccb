#include "engine/ui_tweens.hpp"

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

}  // namespace

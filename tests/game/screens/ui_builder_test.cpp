/*
 * Builds boxes, a label and a button under the shared uiRoot with the UI helpers, then reads back
 * the components they made. It checks which of them take the pointer and where their rectangles
 * end up.
 */
#include "game/screens/ui_builder.hpp"

#include <gtest/gtest.h>

#include "game/screens/vor_button.hpp"
#include "overlays_fixture.hpp"

namespace {

namespace ui = Hushvale::UiBuilder;

class UiBuilderTest : public screens_testing::OverlaysTest {};

TEST_F(UiBuilderTest, BoxesTakeThePointerOnlyWhenAskedAndTextsNever) {
    // The {0, 1} is read back below as the pivot, the top left corner, and {10, -10} as the offset
    // of that corner. Only this box passes Hits::Take; the next one leaves the argument out and
    // must let the pointer through.
    auto* card = ui::Box("Card", uiRoot, {0, 1}, {10, -10}, {200, 100}, {1, 0, 0, 1}, ui::Hits::Take);
    auto* mark = ui::Box("Mark", &card->Owner(), ui::kMiddle, {0, 0}, {20, 20}, {0, 1, 0, 1});
    auto* text = ui::Label("Text", &card->Owner(), "hi", 20, {0, 0, 1, 1}, {1, 0}, {-5, 5}, {50, 30});
    EXPECT_TRUE(card->raycastTarget);
    EXPECT_FALSE(mark->raycastTarget);
    EXPECT_FALSE(text->raycastTarget);
    EXPECT_EQ(text->alignment, engine::TextAnchor::MiddleCenter);

    auto* rect = card->GetRectTransform();
    EXPECT_EQ(rect->pivot, (engine::Vector2{0, 1}));
    EXPECT_EQ(rect->anchoredPosition, (engine::Vector2{10, -10}));
    // Placing again moves the same rectangle instead of adding another.
    EXPECT_EQ(ui::Place(&card->Owner(), ui::kMiddle, {0, 0}, {40, 40}), rect);
    EXPECT_EQ(card->Owner().GetComponents<engine::RectTransform>().size(), 1u);
}

TEST_F(UiBuilderTest, AButtonTakesThePointerAndItsCaptionCoversIt) {
    auto* button =
        ui::MakeButton<Hushvale::VorButton>("Ok", uiRoot, "OK", ui::kMiddle, {30, -20}, {200, 64}, {0, 0, 1, 1}, 26);
    EXPECT_TRUE(button->GetComponent<engine::Image>()->raycastTarget);
    auto* caption = button->Owner().GetComponentsInChildren<engine::Text>(true).front();
    EXPECT_EQ(caption->text, "OK");
    EXPECT_EQ(caption->fontSize, 26);
    EXPECT_EQ(caption->color, engine::Color::white());
    // Equal screen rectangles show that the caption spans the whole button, not just the part its
    // letters fill.
    EXPECT_EQ(caption->GetRectTransform()->ScreenRect(), button->GetComponent<engine::RectTransform>()->ScreenRect());
}

}  // namespace

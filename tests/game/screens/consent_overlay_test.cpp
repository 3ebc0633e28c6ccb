/*
 * Opens the consent overlay with a text that holds one link, finds the screen areas of the linked
 * and the plain words from the text's own layout, and sends pointer clicks to both to see which of
 * them opens an address on the device.
 */
#include "game/screens/consent_overlay.hpp"

#include <gtest/gtest.h>

#include "engine/ui_input.hpp"
#include "overlays_fixture.hpp"

namespace {

class ConsentOverlayTest : public screens_testing::OverlaysTest {};

TEST_F(ConsentOverlayTest, AClickOnALinkOpensItAndAClickBesideItOpensNothing) {
    auto* view = AddOverlay<Hushvale::ConsentOverlay>("ConsentOverlay", false);
    auto* text = AddText(&view->Owner(), "Body");
    text->fontSize = 30;
    text->text = "Read our <link=\"https://hushvale.example/privacy\">privacy policy</link> first.";
    view->_linkText = engine::Ref<engine::Text>(text);
    Frames(2);
    overlays().Open(std::make_shared<VantorNavigation::OverlayParams>("ConsentOverlay", false, true, false));
    Frames(2);

    engine::Rect linkRect{};
    engine::Rect plainRect{};
    for (const auto& piece : text->ScreenLayout()) {
        if (!piece.style.link.empty()) linkRect = piece.screenRect;
        // The width test keeps the first plain piece, the words before the link, and stops later
        // ones from replacing it.
        if (piece.style.link.empty() && plainRect.width == 0.0f) plainRect = piece.screenRect;
    }
    // A rectangle still at zero width means that no such piece was laid out, and a click at its
    // centre would prove nothing.
    ASSERT_GT(linkRect.width, 0.0f);
    ASSERT_GT(plainRect.width, 0.0f);

    auto& input = app->Service<engine::UiInput>();
    auto click = [&](engine::Rect r) {
        const engine::Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
        input.PointerDown(0, at);
        input.PointerUp(0, at);
        Frames(1);
    };
    // The plain click comes first, while the list is still empty, so the single address found
    // afterwards can only come from the link.
    click(plainRect);
    EXPECT_TRUE(device->openedUrls.empty());
    click(linkRect);
    ASSERT_EQ(device->openedUrls.size(), 1u);
    EXPECT_EQ(device->openedUrls[0], "https://hushvale.example/privacy");
}

}  // namespace

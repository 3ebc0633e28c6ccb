// The SDL_ttf measurer in place of the headless estimate (no display needed: fonts only).
#include "render/text.hpp"

#include "engine/ui.hpp"
#include "support/app_fixture.hpp"

namespace {

class TextTest : public testing_support::AppTest {
protected:
    void Started() override {
        std::string why;
        fonts = render::FontLibrary::Open({}, &why);
        ASSERT_TRUE(fonts) << why;
        app->Service<engine::UiSystem>().SetTextMeasurer(std::make_shared<render::TtfTextMeasurer>(fonts));
    }
    std::shared_ptr<render::FontLibrary> fonts;
};

TEST_F(TextTest, WidthsComeFromTheFontNotFromACharacterCount) {
    const auto& m = app->Service<engine::UiSystem>().Measurer();
    EXPECT_LT(m.Width("iiii", 20, false, false), m.Width("WWWW", 20, false, false));
    EXPECT_GT(m.Width("Bold", 20, true, false), m.Width("Bold", 20, false, false));
    EXPECT_NEAR(m.Width("Hushvale", 40, false, false), 2 * m.Width("Hushvale", 20, false, false), 3.0f);
    // A fractional size scales the nearest whole one rather than jumping.
    EXPECT_GT(m.Width("Hushvale", 20.4f, false, false), m.Width("Hushvale", 20, false, false));
    EXPECT_EQ(m.Width("", 20, false, false), 0.0f);
    EXPECT_GT(m.LineHeight(20), 20.0f);
    // Sizes a layout may compute from outside data do not break the font.
    for (float size : {0.0f, -3.0f, 1e9f}) EXPECT_GE(m.Width("x", size, false, false), 0.0f) << size;
}

TEST_F(TextTest, ALinkIsFoundWhereTheFontPutIt) {
    auto* canvas = engine::CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>()->Stretch();
    auto* o = engine::CreateObject("Terms", canvas);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->sizeDelta = {600, 40};
    auto* text = o->AddComponent<engine::Text>();
    text->fontSize = 20;
    text->text = "iiiiiiiiii <link=terms>terms</link>";
    const auto& m = app->Service<engine::UiSystem>().Measurer();
    const float start = m.Width("iiiiiiiiii ", 20, false, false);
    const float end = start + m.Width("terms", 20, false, false);
    const float y = 40 - m.LineHeight(20) * 0.5f;
    EXPECT_EQ(text->FindLinkAt({start + 2, y}), "terms");
    EXPECT_EQ(text->FindLinkAt({end - 2, y}), "terms");
    // The headless estimate (half the size per character) would put the link at x = 110..160.
    EXPECT_FALSE(text->FindLinkAt({start - 4, y}));
}

}  // namespace

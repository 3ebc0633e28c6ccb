// The settings popup drawn over the start-up scene in a landscape window and a phone-shaped one
// (written as PNGs into $HUSHVALE_SCREENSHOT_DIR when set, for the docs), and what its buttons keep.
#include <gtest/gtest.h>

#include <string>

#include "audio/audio_system.hpp"
#include "content/startup_scene.hpp"
#include "engine/ui.hpp"
#include "game/flow/player_data.hpp"
#include "game/steps/settings_popup.hpp"
#include "navigation/nav.hpp"
#include "navigation/popup_manager.hpp"
#include "support/window_fixture.hpp"

namespace {

// Typed suites take types, not values, so the width and height are wrapped in a type that the
// fixture reads back as constants.
template <int W, int H>
struct Size {
    static constexpr int kWidth = W, kHeight = H;
};

template <class S>
class SettingsPopupWindowTest : public testing_support::SizedWindowTest<S::kWidth, S::kHeight> {
public:
    using Base = testing_support::SizedWindowTest<S::kWidth, S::kHeight>;
    // A fatal assertion in Base::SetUp() returns from that function only, so the failure is
    // checked before the device and app are used. The device is then given the same size as the
    // window.
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        this->device->screenWidth = S::kWidth;
        this->device->screenHeight = S::kHeight;
        ASSERT_TRUE(this->app->template Service<audio::AudioSystem>().Start({HUSHVALE_CONTENT_SOURCE_DIR, ""}));
        startup = HushvaleContent::BuildStartupScene(*this->app, HUSHVALE_CONTENT_SOURCE_DIR);
        ASSERT_TRUE(startup);
        this->Frames(60);
    }
    void TearDown() override {
        // The scene was built on the app, so it is released before the base class tears its part
        // down.
        startup.reset();
        Base::TearDown();
    }
    std::unique_ptr<HushvaleContent::StartupScene> startup;
};

using Sizes = ::testing::Types<Size<1280, 720>, Size<390, 844>>;
TYPED_TEST_SUITE(SettingsPopupWindowTest, Sizes);

TYPED_TEST(SettingsPopupWindowTest, TheGearsPopupShowsTheLevelsAndKeepsAStep) {
    constexpr int W = TypeParam::kWidth, H = TypeParam::kHeight;
    Hushvale::SettingsPopup::OpenSettings();
    this->Frames(40);
    // The cast gives null when the active view is of another type, so the assertion after it also
    // checks which popup opened.
    auto* view = dynamic_cast<Hushvale::SettingsPopup*>(VantorNavigation::Nav::Popup()->ActiveView());
    ASSERT_NE(view, nullptr);
    const auto shot = this->Shot("settings_popup_" + std::to_string(W) + "x" + std::to_string(H) + ".png");
    // Left of the middle, low on the card, wherever the canvas's scale puts it.
    const auto rect = view->Owner().Find("Card")->GetComponent<engine::RectTransform>()->ScreenRect();
    // The rectangle counts y upwards from the bottom and the picture counts rows down from the
    // top, hence H minus y. In a 720-high window, a card centred at 360 and 500 tall gives 360 -
    // 180 = 180 from the bottom, which is row 540.
    const auto card = shot.GetPixel(static_cast<int>(rect.center().x - 0.4f * rect.width),
                                    H - static_cast<int>(rect.center().y - 0.36f * rect.height));
    EXPECT_GT(card.r + card.g + card.b, 600) << "the cream card, inside the window";
    ASSERT_NE(view->_levelTexts[0].Get(), nullptr);
    EXPECT_EQ(view->_levelTexts[0]->text, "100%");
    view->StepLevel(Hushvale::SettingsPopup::Master, -1);
    EXPECT_EQ(view->_levelTexts[0]->text, "90%");
    // The fallback is 1.0, so 0.9 can only come from a stored value. The HRTF check below works
    // the same way: its fallback is true and it expects false.
    EXPECT_FLOAT_EQ(this->app->Prefs().GetFloat(audio::kMasterVolumeKey, 1.0f), 0.9f);
    // The flag is compared with its earlier value, so the test does not depend on what the player
    // data starts with.
    const bool vibration = Hushvale::PlayerData::Instance().Vibration();
    view->ToggleVibration();
    EXPECT_NE(Hushvale::PlayerData::Instance().Vibration(), vibration);
    view->ToggleHrtf();
    EXPECT_FALSE(this->app->Prefs().GetBool(audio::kHrtfKey, true));
    EXPECT_EQ(view->_hrtfText->text, "Off");
}

}  // namespace

// Every screen of a level, played through the start-up scene at phone, tablet and desktop sizes: no
// element leaves the window's safe margins, no text overflows its box (measured with the game's own
// fonts), no two buttons overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content/startup_scene.hpp"
#include "engine/canvas_scaler.hpp"
#include "engine/ui.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/save_notice.hpp"
#include "game/screens/select_button.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/main_step.hpp"
#include "game/steps/select_step.hpp"
#include "game/steps/settings_popup.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/social_media_panel.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
#include "render/text.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;
using engine::Rect;
using engine::SceneObject;
using engine::Vector2;

// Window size in pixels, the parameter each run of the suite is made with.
struct ScreenSize {
    int width;
    int height;
};

// Joins the names from the root down, as in "UI/Navigation/Popups", so that a failure points to
// one element even where names repeat.
std::string PathOf(const SceneObject& o) {
    return o.Parent() != nullptr ? PathOf(*o.Parent()) + "/" + o.Name() : o.Name();
}

// Allows half a pixel on each side. A rectangle of zero size works as a point test, which is how
// the item's screen position is checked later.
bool Inside(const Rect& inner, const Rect& outer) {
    constexpr float kSlack = 0.5f;  // a rounding pixel
    return inner.xMin() >= outer.xMin() - kSlack && inner.yMin() >= outer.yMin() - kSlack &&
           inner.xMax() <= outer.xMax() + kSlack && inner.yMax() <= outer.yMax() + kSlack;
}

// Builds the real start-up scene anew for each window size. Check inspects what is drawn at that
// moment and runs no frames itself, so the test must wait for fades and camera moves to end before
// calling it.
class ScreensLayoutTest : public testing_support::AppTest, public testing::WithParamInterface<ScreenSize> {
protected:
    void Started() override {
        // Set before the scene is built, so the screens are laid out for this size from the start.
        device->SetResolution(GetParam().width, GetParam().height);
        fonts = render::FontLibrary::Open();
        // Without fonts the measurer stays as it was and the text checks would mean little, which
        // is why the test first asserts that the fonts opened.
        if (fonts) app->Service<engine::UiSystem>().SetTextMeasurer(std::make_shared<render::TtfTextMeasurer>(fonts));
        startup = HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR);
        ASSERT_TRUE(startup);
    }
    void TearDown() override {
        // The scene was built on the application, so it is released before the base class tears
        // down.
        startup.reset();
        AppTest::TearDown();
    }
    // Tests the condition before the first tick, so one that already holds costs no time. The
    // default limit is 1500 ticks of 0.02, or 30 seconds of engine time. The condition is asked
    // again at the end and therefore must not change anything.
    template <class Pred>
    bool Until(Pred done, int limit = 1500) {
        for (int i = 0; i < limit && !done(); ++i) app->Tick(0.02);
        return done();
    }
    VantorNavigation::PanelManager& panels() { return *VantorNavigation::Nav::Panel(); }
    // Null while no panel or another kind of panel is active, which lets the waits use it as a
    // condition.
    InGamePanel* inGame() { return dynamic_cast<InGamePanel*>(panels().ActivePanelView()); }
    engine::UiInput& input() { return app->Service<engine::UiInput>(); }
    engine::UiSystem& ui() { return app->Service<engine::UiSystem>(); }
    // Presses and releases at the same point before a frame runs, so there is no movement that
    // could turn the tap into a drag.
    void Tap(Vector2 at) {
        input().PointerDown(0, at);
        input().PointerUp(0, at);
        Frames(1);
    }

    // The safe rectangle of the screen in pixels.
    Rect SafeRect() {
        const Rect screen{0, 0, static_cast<float>(GetParam().width), static_cast<float>(GetParam().height)};
        auto* root = scene().FindObject("UI");
        const auto* scaler = root != nullptr ? root->GetComponent<engine::CanvasScaler>() : nullptr;
        // With no scaler there are no margins to apply, and the whole window counts as safe.
        if (scaler == nullptr) return screen;
        const float s = scaler->ScaleFactorFor(screen.size());
        const Rect units = scaler->SafeRectFor(screen.size());
        // The scaler gives its safe area in canvas units, while the collected rectangles are in
        // pixels. At 600 units across 390 pixels the factor is 0.65, and 20 units become 13
        // pixels.
        return {units.x * s, units.y * s, units.width * s, units.height * s};
    }

    // What the player sees now, checked; `screen` names it in the failures.
    void Check(const std::string& screen) {
        SCOPED_TRACE(screen + " at " + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height));
        const Rect safe = SafeRect();
        const float w = static_cast<float>(GetParam().width);
        const float h = static_cast<float>(GetParam().height);
        std::vector<std::pair<Rect, std::string>> buttons;
        // Relies on the items coming back to front: a backdrop clears the buttons met before it,
        // and those drawn over it are added afterwards.
        for (const auto& item : ui().Collect()) {
            const engine::Graphic& g = *item.graphic;
            // Opacity can come from the item or from the graphic's own colour; if either is near
            // zero the player sees nothing, and the element is left out.
            if (item.alpha <= 0.01f || g.DrawColor().a <= 0.01f) continue;
            // Clipped content is judged by its visible part, so a row scrolled out of its viewport
            // shrinks to nothing and is skipped instead of failing.
            const Rect shown = item.clipped ? Rect::Intersect(item.rect, item.clip) : item.rect;
            if (shown.width <= 0.5f || shown.height <= 0.5f) continue;
            const std::string name = PathOf(g.Owner());
            // A backdrop covers the whole window; everything else keeps inside the safe margins.
            const bool backdrop = shown.width >= w - 1.0f && shown.height >= h - 1.0f;
            // Buttons under a backdrop that takes the pointer are out of the player's reach.
            if (backdrop && g.raycastTarget && item.blocksRaycasts) buttons.clear();
            if (!backdrop) {
                EXPECT_TRUE(Inside(shown, safe)) << name << " at " << shown << " leaves " << safe;
            }
            if (const auto* text = dynamic_cast<const engine::Text*>(&g); text != nullptr && !text->text.empty()) {
                // Box and text are both measured in the element's own units, before scaling to
                // pixels. A width of 0 stands for no wrapping, so a long single line fails on
                // width, while a wrapped text can grow too tall.
                const Vector2 box = text->GetRectTransform()->Frame().size;
                const auto layout =
                    engine::LayoutRichText(text->Parsed(), text->fontSize, text->wrap ? box.x : 0.0f, ui().Measurer());
                EXPECT_LE(layout.width, box.x + 0.5f) << name << " \"" << text->text << "\" is too wide for its box";
                EXPECT_LE(layout.height, box.y + 0.5f) << name << " \"" << text->text << "\" is too tall for its box";
            }
            // Counts only a graphic on the same object as the Button. A label on a child object
            // would otherwise be reported as overlapping its own button.
            if (g.Owner().GetComponent<engine::Button>() != nullptr && g.raycastTarget)
                buttons.emplace_back(shown, name);
        }
        // Starting j after i compares each pair once and never a button with itself.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                const Rect both = Rect::Intersect(buttons[i].first, buttons[j].first);
                // Both sides of the shared area must exceed half a pixel, so buttons that merely
                // touch along an edge pass.
                EXPECT_FALSE(both.width > 0.5f && both.height > 0.5f)
                    << buttons[i].second << " overlaps " << buttons[j].second;
            }
    }
    // Each popup and overlay of the navigation, shown on its own over what is there now.
    void CheckViewsUnder(const char* root) {
        auto* ui = scene().FindObject("UI");
        auto* parent = ui != nullptr ? ui->Find(std::string("Navigation/") + root) : nullptr;
        ASSERT_NE(parent, nullptr) << root;
        // Walks a copy of the child list, so the loop holds even if showing a view changes the
        // children.
        for (auto* view : std::vector<SceneObject*>(parent->Children())) {
            const bool was = view->ActiveSelf();
            view->SetActive(true);
            Check(view->Name());
            // Restores the earlier state, so that one view does not lie over the next or over the
            // later screens.
            view->SetActive(was);
        }
    }

    std::shared_ptr<render::FontLibrary> fonts;
    std::unique_ptr<HushvaleContent::StartupScene> startup;
};

// Plays one level from the loading panel to the game over panel and calls Check at each stop. The
// waits are assertions, because the later steps use objects that exist only once the earlier stage
// has been reached.
TEST_P(ScreensLayoutTest, EveryScreenOfALevelFitsTheWindow) {
    ASSERT_TRUE(fonts) << "the game's fonts measure the texts";
    Frames(3);
    Check("loading panel");

    // The loading panel stays up until the test sets this flag, which gives it time to be checked
    // first.
    VantorGM::VorGmControllerBase::SetIsInitialized(true);
    ASSERT_TRUE(Until([&] { return inGame() != nullptr && inGame()->_asmrTypePanel->ActiveInHierarchy(); }));
    ASSERT_TRUE(Until([&] { return !CrossfadeBehaviour::Instance()->Owner().ActiveSelf(); }));
    Frames(60);  // the panel has settled in
    Check("mode panel");
    CheckViewsUnder("Popups");
    CheckViewsUnder("Overlays");
    auto* notice = engine::FindFirstObjectOfType<SaveNotice>();
    ASSERT_NE(notice, nullptr);
    if (auto* box = notice->_notice.Get()) {
        // Check skips empty texts, so the notice needs a full sentence for its box to be measured
        // at all.
        notice->_text->text = "Progress is not being saved: the disk is full.";
        box->SetActive(true);
        Check("save notice");
        box->SetActive(false);
    }

    auto* level = dynamic_cast<HushvaleLevelBehaviour*>(InGameController::Instance()->CurrentLevel());
    ASSERT_NE(level, nullptr);
    // Raises the click event directly; whether real pointer input reaches its target is tried
    // further on, with the item and the tap button.
    inGame()->_asmrTypePanel->Find("VideoButton")->GetComponent<engine::Button>()->onClick.Raise();
    ASSERT_TRUE(Until([&] { return inGame()->SelectButtonParent()->ActiveInHierarchy(); }));
    ASSERT_TRUE(Until([&] { return !CameraController::MainCameraBrain()->IsBlending(); }));
    Frames(30);
    Check("turntable");

    inGame()->_selectButtonPanel->_button->onClick.Raise();
    ASSERT_TRUE(Until([&] { return dynamic_cast<VideoMainStep*>(level->Steps()->CurrentStep()) != nullptr; }));
    ASSERT_TRUE(Until([&] { return !CrossfadeBehaviour::Instance()->Owner().ActiveSelf(); }));
    ASSERT_TRUE(Until([&] { return !CameraController::MainCameraBrain()->IsBlending(); }));
    Frames(30);
    Check("item to tap");
    // The wait above has already proved the step's type, so a static cast is enough.
    auto* main = static_cast<VideoMainStep*>(level->Steps()->CurrentStep());
    BaseItemBehaviour* shown = nullptr;
    // Either stand may be missing. Both are cast to their common base to share one list, and the
    // last active item found is the one tapped.
    for (auto* stand : {static_cast<StandBehaviour*>(main->_itemStand.Get()),
                        static_cast<StandBehaviour*>(main->_microphoneStand.Get())})
        if (stand != nullptr) {
            for (auto* item : stand->Items)
                if (item->Owner().ActiveInHierarchy()) shown = item;
        }
    ASSERT_NE(shown, nullptr);
    const auto at = CameraController::MainCamera()->WorldToScreenPoint(shown->Owner().GetTransform().Position());
    // The item is where the player can tap it: on the screen, not under the screen's own elements.
    EXPECT_TRUE(Inside({at.x, at.y, 0, 0}, SafeRect())) << "the item is off the screen at " << at.x << ", " << at.y;
    Tap({at.x, at.y});
    auto* tap = inGame()->Owner().Find("TriggerButtons/TapButton");
    ASSERT_TRUE(Until([&] { return tap->ActiveInHierarchy() && !CameraController::MainCameraBrain()->IsBlending(); }));
    Frames(30);
    Check("trigger choice");

    // Goes through the pointer at the button's centre, so an element lying over it that took the
    // tap would make the next wait fail.
    const auto tapAt = tap->GetComponent<engine::RectTransform>()->ScreenRect().center();
    Tap(tapAt);
    ASSERT_TRUE(Until([&] { return TutorialController::Instance()->IsPlaying(); }));
    Frames(20);
    Check("performance with the hint");
    // Halfway across and 55 percent up the window, which is (640, 396) at 1280x720.
    const Vector2 spot{GetParam().width * 0.5f, GetParam().height * 0.55f};
    input().PointerDown(0, spot);
    // Keeps the finger down and swings it 30 pixels to either side, one full swing in about 31
    // frames, so the performance receives steady movement.
    for (int i = 1; i < 200; ++i) {
        input().PointerMove(0, {spot.x + 30.0f * std::sin(0.2f * static_cast<float>(i)), spot.y + 8.0f});
        Frames(1);
    }
    Check("performance");
    // Continues the count from 200 so the sine carries on without a jump. It ends when the social
    // panel opens, or after 1000 more frames at most.
    for (int i = 200; i < 1200 && !inGame()->_socialMediaPanel->IsOpen(); ++i) {
        input().PointerMove(0, {spot.x + 30.0f * std::sin(0.2f * static_cast<float>(i)), spot.y + 8.0f});
        Frames(1);
    }
    input().PointerUp(0, spot);
    bool reactions = false;
    // The event may come and go within one tick, so it is latched in a flag that Until can poll.
    SocialMediaPanel::ReactionsCompleted.Subscribe([&] { reactions = true; });
    ASSERT_TRUE(Until([&] { return reactions; }));
    Check("social card");

    ASSERT_TRUE(Until([&] { return panels().CompareActiveContentType("GameOverPanel"); }));
    auto* gameOver = dynamic_cast<GameOverPanel*>(panels().ActivePanelView());
    ASSERT_NE(gameOver, nullptr);
    // The claim button becomes usable only some time after the panel opens; waiting for it means
    // the finished panel is checked.
    ASSERT_TRUE(Until([&] { return gameOver->ClaimButton()->IsInteractable(); }));
    Frames(30);
    Check("game over");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensLayoutTest,
                         testing::Values(ScreenSize{1280, 720}, ScreenSize{1920, 1080}, ScreenSize{720, 1280},
                                         ScreenSize{390, 844}, ScreenSize{844, 390}, ScreenSize{2560, 1440},
                                         // The tallest and the widest shapes the screens are made for.
                                         ScreenSize{1080, 2520}, ScreenSize{2520, 1080}),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                             // Names each run after its size, as in "1280x720". GoogleTest needs
                             // these names to be unique and made of letters, digits or
                             // underscores.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace

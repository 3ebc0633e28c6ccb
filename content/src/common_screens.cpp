/*
 * Builds the popups and overlays as object trees under two roots and registers each with its
 * navigation manager. AddView makes the switched-off backdrop with the view on it; the builder
 * then adds a card, fills it with texts and buttons, and connects these to the view. Some buttons
 * are subscribed to a view method here, while others are only stored in the view's fields. The
 * controllers that follow are started once all the screens are registered.
 */
#include "content/common_screens.hpp"

#include <string>

#include "engine/ui.hpp"
#include "game/screens/ad_ui_controller.hpp"
#include "game/screens/ads_not_ready_overlay.hpp"
#include "game/screens/common_ui_controller.hpp"
#include "game/screens/consent_overlay.hpp"
#include "game/screens/idfa_authorization_overlay.hpp"
#include "game/screens/loading_overlay.hpp"
#include "game/screens/no_internet_overlay.hpp"
#include "game/screens/palette.hpp"
#include "game/screens/ui_builder.hpp"
#include "game/screens/ui_scale_utility.hpp"
#include "game/screens/update_required_popup.hpp"
#include "game/screens/vor_button.hpp"
#include "game/steps/settings_popup.hpp"

namespace HushvaleContent {

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;

using namespace Hushvale::Palette;

namespace ui = Hushvale::UiBuilder;
using ui::kMiddle;

// A card made for a phone held upright keeps its size on wider screens (the canvas already fits it
// there) and shrinks on screens taller than that phone.
engine::Image* Card(SceneObject* parent, Vector2 size) {
    auto* card = ui::Box("Card", parent, kMiddle, {0, 0}, size, kCard, ui::Hits::Take);
    card->Owner().AddComponent<Hushvale::UIScaleUtility>()->_clampScale = 1.0f;
    return card;
}

// Every text of these screens sits in the middle of its card.
engine::Text* Label(const char* name, SceneObject* parent, const std::string& text, float size, Color colour,
                    Vector2 pos, Vector2 box) {
    return ui::Label(name, parent, text, size, colour, kMiddle, pos, box);
}

// The final 26 is the same for every button made through here; the settings rows call
// ui::MakeButton directly to pass 28 or 24.
Hushvale::VorButton* Button(const char* name, SceneObject* parent, const std::string& text, Vector2 pos, Vector2 size,
                            Color colour) {
    return ui::MakeButton<Hushvale::VorButton>(name, parent, text, kMiddle, pos, size, colour, 26);
}

// A switched-off full-screen view over a dimmed, input-blocking backdrop, registered with its manager.
template <class View>
View* AddView(VantorNavigation::ContentManagerBase& manager, SceneObject* root, const char* type) {
    // The object is switched off before the view is added, so the view is never attached to an
    // active object. The type text is both the object's name and the key in the manager, so
    // whoever opens the screen must use the same text. The view is registered while still empty,
    // and the caller fills it through the returned pointer.
    auto* o = ui::Stretched(type, root);
    o->SetActive(false);
    o->AddComponent<engine::Image>()->color = kDim;
    auto* view = o->AddComponent<View>();
    manager.AddDefinition(type, view);
    return view;
}

void BuildUpdateRequiredPopup(VantorNavigation::PopupManager& popups, SceneObject* root) {
    auto* view =
        AddView<Hushvale::UpdateRequiredPopup>(popups, root, VantorNavigation::CommonContentTypes::UpdateRequiredPopup);
    auto* card = &Card(&view->Owner(), {560, 330})->Owner();
    Label("Title", card, "Update required", 42, kInk, {0, 105}, {520, 60});
    Label("Body", card, "A new version of Hushvale is out.\nUpdate the game to keep playing.", 26, kSoftInk, {0, 15},
          {520, 100});
    auto* ok = Button("UpdateButton", card, "Update", {0, -100}, {260, 72}, kCool);
    // Here the click is subscribed to the view's own handler. This builder stores no CloseButton,
    // so the card offers the player Update and nothing else.
    ok->onClick.Subscribe(view, &Hushvale::UpdateRequiredPopup::OnOkButtonClicked);
}

void BuildNoInternetOverlay(VantorNavigation::OverlayManager& overlays, SceneObject* root) {
    auto* view =
        AddView<Hushvale::NoInternetOverlay>(overlays, root, VantorNavigation::CommonContentTypes::NoInternetOverlay);
    // This card gets no button at all, so there is nothing on it for the player to press.
    auto* card = &Card(&view->Owner(), {560, 300})->Owner();
    auto* badge = ui::Box("Badge", card, kMiddle, {0, 100}, {64, 64}, kWarm, ui::Hits::Take);
    // The mark is a child of the badge, so its {0, 0} is the middle of the badge and moving the
    // badge takes the mark along.
    Label("Mark", &badge->Owner(), "!", 40, kWhite, {0, 0}, {64, 64});
    Label("Title", card, "No internet connection", 38, kInk, {0, 25}, {520, 56});
    Label("Body", card, "Check your connection.\nThe game goes on once you are back online.", 24, kSoftInk, {0, -70},
          {520, 90});
}

void BuildLoadingOverlay(VantorNavigation::OverlayManager& overlays, SceneObject* root) {
    auto* view =
        AddView<Hushvale::LoadingOverlay>(overlays, root, VantorNavigation::CommonContentTypes::LoadingOverlay);
    // On a card of its own: whatever screen is behind keeps its own texts.
    auto* card = &Card(&view->Owner(), {440, 170})->Owner();
    Label("Status", card, "Loading...", 34, kInk, {0, 0}, {400, 60});
}

void BuildAdsNotReadyOverlay(VantorNavigation::OverlayManager& overlays, SceneObject* root) {
    auto* view = AddView<Hushvale::AdsNotReadyOverlay>(overlays, root, Hushvale::AdContentTypes::AdsNotReadyOverlay);
    auto* card = &Card(&view->Owner(), {560, 280})->Owner();
    Label("Title", card, "No video right now", 38, kInk, {0, 80}, {520, 56});
    Label("Body", card, "Please try again in a moment.", 24, kSoftInk, {0, 10}, {520, 40});
    // The button is not subscribed here: the view receives it through CloseButton, as the consent
    // overlay and the settings popup do.
    view->CloseButton = engine::Ref<engine::Button>(Button("OkButton", card, "OK", {0, -80}, {200, 64}, kCool));
}

void BuildConsentOverlay(VantorNavigation::OverlayManager& overlays, SceneObject* root) {
    // The key is a literal here rather than a shared constant, so a change must be repeated
    // wherever the overlay is opened by name.
    auto* view = AddView<Hushvale::ConsentOverlay>(overlays, root, "ConsentOverlay");
    auto* card = &Card(&view->Owner(), {560, 340})->Owner();
    Label("Title", card, "Before you play", 38, kInk, {0, 115}, {520, 56});
    // The tags nest as link, color, b and must close in the reverse order. The same label is
    // handed to the view below, so keep both links in this one text.
    auto* text =
        Label("Body", card,
              "We keep what the game needs to run. Read our <link=\"https://hushvale.example/privacy\">"
              "<color=#3F9EA8><b>privacy policy</b></color></link> and <link=\"https://hushvale.example/terms\">"
              "<color=#3F9EA8><b>terms</b></color></link>.",
              24, kSoftInk, {0, 20}, {520, 110});
    text->raycastTarget = true;  // the links take the click
    view->_linkText = engine::Ref<engine::Text>(text);
    view->CloseButton = engine::Ref<engine::Button>(Button("OkButton", card, "OK", {0, -100}, {200, 64}, kCool));
}

void BuildAuthorizationOverlay(VantorNavigation::OverlayManager& overlays, SceneObject* root) {
    auto* view = AddView<Hushvale::IDFAAuthorizationOverlay>(
        overlays, root, VantorNavigation::CommonContentTypes::IDFAAuthorizationOverlay);
    auto* card = &Card(&view->Owner(), {560, 380})->Owner();
    // Header and description start empty and go to the view by reference, so their wording is not
    // decided here. The same holds for the two buttons: they are stored in the view without a
    // subscription.
    view->_headerText = engine::Ref<engine::Text>(Label("Header", card, "", 30, kInk, {0, 110}, {520, 90}));
    view->_descriptionText =
        engine::Ref<engine::Text>(Label("Description", card, "", 24, kSoftInk, {0, 20}, {520, 60}));
    // Shares its centre with the Allow button but is 30 wider and 16 taller, so it reaches 15 past
    // the button at each side and 8 above and below. Move or resize the two together.
    auto* glow = ui::Box("Glow", card, kMiddle, {120, -110}, {250, 86}, Color{0.45f, 0.85f, 0.6f, 1});
    view->_glowImage = engine::Ref<engine::Image>(glow);
    view->_laterButton =
        engine::Ref<engine::Button>(Button("LaterButton", card, "Later", {-140, -110}, {220, 70}, kSoftInk));
    view->_allowButton =
        engine::Ref<engine::Button>(Button("AllowButton", card, "Allow", {120, -110}, {220, 70}, kCool));
}

// Two groups of rows share one column: levels with minus, value and plus, then on/off flags with a
// single button. Title and Close sit at 235 and -235, and the rows must stay between them.
void BuildSettingsPopup(VantorNavigation::PopupManager& popups, SceneObject* root) {
    using Hushvale::SettingsPopup;
    auto* view = AddView<SettingsPopup>(popups, root, SettingsPopup::kContentType);
    // Narrow enough for a phone held upright (390 wide), tall enough for six rows.
    auto* card = &Card(&view->Owner(), {370, 560})->Owner();
    Label("Title", card, "Settings", 38, kInk, {0, 235}, {330, 56});
    // Rows are 56 high and 62 apart, which leaves a gap of 6. The six centres are 160, 98, 36,
    // -26, -88 and -150, so the last row ends at -178, above the Close button's top edge at -203.
    constexpr float kTop = 160, kRow = 62;
    for (int i = 0; i < SettingsPopup::kLevels; ++i) {
        // The same index picks the enum value, the name and the text field, so Level, kLevelNames
        // and _levelTexts must keep one order.
        const auto level = static_cast<SettingsPopup::Level>(i);
        const float y = kTop - kRow * static_cast<float>(i);
        auto* row =
            ui::Placed(SettingsPopup::kLevelNames[static_cast<std::size_t>(i)], card, kMiddle, {0, y}, {330, 56});
        // Across the row, which spans -165 to 165, the name takes -165 to -25, minus -22 to 22,
        // the value 23 to 93 and plus 95 to 139. There is little slack, so widening one part means
        // moving its neighbours.
        ui::Label("Name", row, SettingsPopup::kLevelNames[static_cast<std::size_t>(i)], 22, kInk, kMiddle, {-95, 0},
                  {140, 40});
        auto* minus = ui::MakeButton<Hushvale::VorButton>("Down", row, "-", kMiddle, {0, 0}, {44, 44}, kSoftInk, 28);
        // The value starts empty; the view writes it through this reference.
        view->_levelTexts[static_cast<std::size_t>(i)] =
            engine::Ref<engine::Text>(ui::Label("Value", row, "", 22, kInk, kMiddle, {58, 0}, {70, 40}));
        auto* plus = ui::MakeButton<Hushvale::VorButton>("Up", row, "+", kMiddle, {117, 0}, {44, 44}, kCool, 28);
        // View and level are captured by value because both are locals that are gone by the time
        // of a click. No limit is applied here: the handlers only pass a step of -1 or +1.
        minus->onClick.Subscribe([view, level] { view->StepLevel(level, -1); });
        plus->onClick.Subscribe([view, level] { view->StepLevel(level, +1); });
    }
    // The member pointers name the text field and the toggle method of each flag, so one loop body
    // serves both rows. A further flag needs only another entry and a free place in the column.
    struct Flag {
        const char* name;
        const char* label;
        float y;
        engine::Ref<engine::Text> SettingsPopup::*text;
        void (SettingsPopup::*toggle)();
    };
    // The factors 4 and 5 count on four level rows above. A fifth level would get y = 160 - 62 * 4
    // = -88, right on top of the HRTF row.
    for (const Flag f :
         {Flag{"Hrtf", "3D sound (HRTF)", kTop - kRow * 4, &SettingsPopup::_hrtfText, &SettingsPopup::ToggleHrtf},
          Flag{"Vibration", "Vibration", kTop - kRow * 5, &SettingsPopup::_vibrationText,
               &SettingsPopup::ToggleVibration}}) {
        auto* row = ui::Placed(f.name, card, kMiddle, {0, f.y}, {330, 56});
        ui::Label("Name", row, f.label, 22, kInk, kMiddle, {-70, 0}, {190, 40});
        auto* button = ui::MakeButton<Hushvale::VorButton>("Toggle", row, "", kMiddle, {95, 0}, {110, 44}, kCool, 24);
        // MakeButton returns the button and not its caption, so the caption, built empty, is
        // looked up among the children and stored in the field this flag names.
        view->*f.text = engine::Ref<engine::Text>(button->Owner().GetComponentInChildren<engine::Text>(true));
        const auto toggle = f.toggle;
        // The handler calls the chosen method on the popup, ToggleHrtf or ToggleVibration.
        button->onClick.Subscribe([view, toggle] { (view->*toggle)(); });
    }
    view->CloseButton = engine::Ref<engine::Button>(Button("CloseButton", card, "Close", {0, -235}, {200, 64}, kCool));
}

}  // namespace

// Both managers of nav are dereferenced, so they must be set before this call. Popups and overlays
// go under separate roots, each matching its manager.
void BuildCommonScreens(VantorNavigation::ZelNavigation& nav, SceneObject* popupRoot, SceneObject* overlayRoot) {
    BuildUpdateRequiredPopup(*nav.PopupManager, popupRoot);
    BuildSettingsPopup(*nav.PopupManager, popupRoot);
    BuildLoadingOverlay(*nav.OverlayManager, overlayRoot);
    BuildNoInternetOverlay(*nav.OverlayManager, overlayRoot);
    BuildAdsNotReadyOverlay(*nav.OverlayManager, overlayRoot);
    BuildConsentOverlay(*nav.OverlayManager, overlayRoot);
    BuildAuthorizationOverlay(*nav.OverlayManager, overlayRoot);
    // These calls stay after the builders: a controller that opens a screen needs its definition
    // registered first.
    Hushvale::CommonUiController::Initialize();
    Hushvale::AdUiController::Initialize();
    Hushvale::NoInternetOverlay::OpenWhenConnectionLost();
}

}  // namespace HushvaleContent

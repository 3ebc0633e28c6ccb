#include "content/startup_scene.hpp"

#include "content/common_screens.hpp"
#include "content/level_asset.hpp"
#include "engine/camera.hpp"
#include "engine/log.hpp"
#include "engine/particles.hpp"
#include "engine/ui.hpp"
#include "engine/virtual_camera.hpp"
#include "game/actions/action_models.hpp"
#include "game/flow/confetti_behaviour.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/game_controller.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/stand_ins.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/loading_panel.hpp"
#include "game/screens/screens_layout.hpp"
#include "game/steps/asmr_type_button.hpp"
#include "game/steps/asmr_type_panel.hpp"
#include "game/steps/select_button.hpp"
#include "game/steps/stand_ins.hpp"
#include "navigation/nav.hpp"
#include "navigation/panel_view.hpp"

namespace HushvaleContent {

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;

// The palette: ink on cream cards, with a warm and a cool accent.
constexpr Color kInk{0.16f, 0.13f, 0.2f, 1};
constexpr Color kCard{0.99f, 0.96f, 0.92f, 0.94f};
constexpr Color kWarm{0.93f, 0.45f, 0.5f, 1};
constexpr Color kCool{0.25f, 0.62f, 0.66f, 1};
constexpr Color kGold{0.98f, 0.78f, 0.25f, 1};
constexpr Color kWhite{1, 1, 1, 1};

engine::RectTransform* Place(SceneObject* o, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* r = o->AddComponent<engine::RectTransform>();
    r->anchorMin = r->anchorMax = r->pivot = anchor;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return r;
}

SceneObject* Stretched(const char* name, SceneObject* parent) {
    auto* o = engine::CreateObject(name, parent);
    o->AddComponent<engine::RectTransform>()->Stretch();
    return o;
}

engine::Image* Box(const char* name, SceneObject* parent, Vector2 anchor, Vector2 pos, Vector2 size, Color colour) {
    auto* o = engine::CreateObject(name, parent);
    Place(o, anchor, pos, size);
    auto* image = o->AddComponent<engine::Image>();
    image->color = colour;
    return image;
}

engine::Text* Label(const char* name, SceneObject* parent, const std::string& text, float size, Color colour,
                    Vector2 anchor = {0.5f, 0.5f}, Vector2 pos = {0, 0}, Vector2 box = {0, 0}) {
    auto* o = engine::CreateObject(name, parent);
    if (box.x == 0.0f) {
        o->AddComponent<engine::RectTransform>()->Stretch();
    } else {
        Place(o, anchor, pos, box);
    }
    auto* t = o->AddComponent<engine::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = colour;
    t->alignment = engine::TextAnchor::MiddleCenter;
    t->raycastTarget = false;
    return t;
}

engine::Button* MakeButton(const char* name, SceneObject* parent, const std::string& text, Vector2 anchor, Vector2 pos,
                           Vector2 size, Color colour) {
    auto* image = Box(name, parent, anchor, pos, size, colour);
    auto* button = image->Owner().AddComponent<engine::Button>();
    Label("Label", &image->Owner(), text, 26, kWhite);
    return button;
}

template <class View>
View* AddPanel(VantorNavigation::PanelManager& panels, SceneObject* root, const char* type) {
    auto* o = Stretched(type, root);
    o->SetActive(false);
    auto* view = o->AddComponent<View>();
    panels.AddDefinition(type, view);
    return view;
}

void BuildLoadingPanel(VantorNavigation::PanelManager& panels, SceneObject* root) {
    auto* view = AddPanel<Hushvale::LoadingPanel>(panels, root, "LoadingPanel");
    auto* o = &view->Owner();
    o->AddComponent<engine::Image>()->color = Color{0.2f, 0.16f, 0.27f, 1};
    Label("Title", o, "Hushvale", 64, kCard, {0.5f, 0.5f}, {0, 40}, {800, 90});
    Label("Status", o, "Getting the studio ready...", 26, Color{0.85f, 0.8f, 0.9f, 1}, {0.5f, 0.5f}, {0, -30},
          {800, 40});
}

void BuildInGamePanel(VantorNavigation::PanelManager& panels, SceneObject* root) {
    auto* view = AddPanel<Hushvale::InGamePanel>(panels, root, "InGamePanel");
    auto* o = &view->Owner();

    // The type panel: who you are, and what to make today.
    auto* type = Box("TypePanel", o, {0.5f, 0}, {0, 24}, {600, 250}, kCard);
    auto* typeObject = &type->Owner();
    auto* header = typeObject->AddComponent<Hushvale::AsmrTypePanel>();
    header->_title = Label("Title", typeObject, "", 34, kInk, {0.5f, 1}, {0, -18}, {560, 46});
    header->_followerCount = Label("Followers", typeObject, "", 22, kCool, {0.5f, 1}, {0, -64}, {560, 30});
    Label("Prompt", typeObject, "What will you make today?", 24, kInk, {0.5f, 1}, {0, -104}, {560, 34});
    struct Choice {
        const char* name;
        const char* text;
        Hushvale::AsmrTypes type;
        float x;
        Color colour;
    };
    for (const auto& c : {Choice{"StreamButton", "Live Stream", Hushvale::AsmrTypes::Stream, -145, kWarm},
                          Choice{"VideoButton", "Video", Hushvale::AsmrTypes::Video, 145, kCool}}) {
        auto* b = MakeButton(c.name, typeObject, c.text, {0.5f, 0}, {c.x, 26}, {250, 72}, c.colour);
        auto* choice = b->Owner().AddComponent<Hushvale::AsmrTypeButton>();
        choice->_asmrType = c.type;
        choice->_asmrTypeContainer = typeObject;
    }
    view->TypePanel = typeObject;
    view->TypeHeader = header;

    // The select button under the turntable.
    auto* selectPanel = Box("SelectButtonPanel", o, {0.5f, 0}, {0, 40}, {420, 150}, kCard);
    auto* selectObject = &selectPanel->Owner();
    auto* itemName = Label("ItemName", selectObject, "", 30, kInk, {0.5f, 1}, {0, -14}, {380, 42});
    auto* buttonImage = Box("Button", selectObject, {0.5f, 0}, {0, 18}, {280, 70}, kCool);
    auto* buttonObject = &buttonImage->Owner();
    auto* select = selectObject->AddComponent<Hushvale::SelectButton>();
    select->_itemText = itemName;
    select->_button = buttonObject->AddComponent<engine::Button>();
    select->_text = Label("Status", buttonObject, "SELECT", 28, kWhite, {0.5f, 0.5f}, {0, 0}, {240, 60});
    auto* coin = Box("Coin", buttonObject, {0.5f, 0.5f}, {-46, 0}, {30, 30}, kGold);
    Box("Inner", &coin->Owner(), {0.5f, 0.5f}, {0, 0}, {16, 16}, Color{0.85f, 0.6f, 0.12f, 1})->raycastTarget = false;
    coin->raycastTarget = false;
    select->_coinIcon = coin;
    view->SelectButtonPanel = selectObject;
    view->SelectButtonView = select;

    // Recording badge and the progress bar along the top.
    auto* badge = Box("Recording", o, {0, 1}, {24, -24}, {120, 44}, Color{0.75f, 0.15f, 0.2f, 0.92f});
    Label("Label", &badge->Owner(), "REC", 24, kWhite);
    view->RecordingBadge = &badge->Owner();
    auto* bar = Box("ProgressBar", o, {0.5f, 1}, {0, -30}, {520, 26}, Color{0.12f, 0.1f, 0.16f, 0.7f});
    auto* fill = Box("Fill", &bar->Owner(), {0.5f, 0.5f}, {0, 0}, {512, 18}, kWarm);
    fill->type = engine::ImageType::Filled;
    fill->fillMethod = engine::FillMethod::Horizontal;
    fill->SetFillAmount(0);
    view->ProgressBar = &bar->Owner();
    view->ProgressFill = fill;
}

void BuildGameOverPanel(VantorNavigation::PanelManager& panels, SceneObject* root,
                        const Trialkit::VantorFakeLeaderboard::Scripts::LeaderboardContent& leaderboard) {
    auto* view = AddPanel<Hushvale::GameOverPanel>(panels, root, "GameOverPanel");
    // The game ships without a rewarded-ad service: the plain layout with the league table.
    Hushvale::ScreensLayout::BuildGameOverPanel(view, leaderboard, false, true);
}

void BuildConfetti(SceneObject* camera) {
    auto* o = engine::CreateObject("Confetti", camera);
    // Close to the lens, so it flies in front of whatever the camera looks at.
    o->GetTransform().SetLocalPosition({0, -0.28f, 0.6f});
    auto* confetti = o->AddComponent<Hushvale::ConfettiBehaviour>();
    const Color colours[] = {kWarm, kCool, kGold};
    const float xs[] = {-0.3f, 0.3f, 0.0f};
    const float delays[] = {0.0f, 0.15f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        auto* e = engine::CreateObject("Burst", o);
        e->GetTransform().SetLocalPosition({xs[i], 0, 0});
        e->GetTransform().SetLocalEulerAngles({-90, 0, 0});
        auto* p = e->AddComponent<engine::ParticleSystem>();
        p->main.playOnAwake = false;
        p->main.loop = false;
        p->main.duration = 0.2f;
        p->main.startLifetime = engine::MinMaxValue{1.4f};
        p->main.startSpeed = engine::MinMaxValue{0.9f};
        p->main.startSize = engine::MinMaxValue{0.012f};
        p->main.startColor = colours[i];
        p->main.gravityModifier = 0.12f;
        p->emission.rateOverTime = 300;
        p->shape.shape = engine::ParticleShape::Cone;
        p->shape.angle = 30;
        p->shape.radius = 0.02f;
        confetti->_batches.push_back({{p}, delays[i]});
    }
    confetti->_delayAfterSequence = 0.5f;
}

}  // namespace

std::unique_ptr<StartupScene> BuildStartupScene(engine::Application& app, const std::string& contentDir) {
    std::string error;
    auto catalogue = ItemCatalogue::Load(contentDir + "/items.json", &error);
    if (!catalogue) {
        engine::Log::Error("Item catalogue " + error);
        return nullptr;
    }
    Trialkit::VantorFakeLeaderboard::Scripts::LeaderboardContent leaderboard;
    if (!Trialkit::VantorFakeLeaderboard::Scripts::LeaderboardContent::LoadFile(contentDir + "/leaderboard.json",
                                                                                &leaderboard, &error)) {
        engine::Log::Error("League table " + error);
        return nullptr;
    }
    auto result = std::make_unique<StartupScene>();
    result->catalogue = catalogue;
    result->levels = LevelAsset::RegisterAll(contentDir + "/levels", catalogue, app.Assets());
    if (result->levels.empty()) {
        engine::Log::Error("No level asset in " + contentDir + "/levels; the game cannot start.");
        return nullptr;
    }

    auto* camera = engine::CreateObject("Main Camera");
    camera->SetTag(engine::Camera::kMainCameraTag);
    camera->GetTransform().SetPosition({0, 1.5f, -2.3f});
    camera->AddComponent<engine::Camera>();
    auto* brain = camera->AddComponent<engine::CameraBrain>();
    brain->defaultBlend = engine::BlendDefinition(engine::BlendStyle::EaseInOut, 0.8f);
    engine::DontDestroyOnLoad(camera);
    BuildConfetti(camera);

    auto* ui = engine::CreateObject("UI");
    ui->AddComponent<engine::RectTransform>()->Stretch();
    ui->AddComponent<engine::Canvas>();
    engine::DontDestroyOnLoad(ui);
    // Under everything else: pointer input that no screen element takes goes to the scene.
    auto* catcher = Stretched("InputCatcher", ui);
    auto* catcherImage = catcher->AddComponent<engine::Image>();
    catcherImage->color = Color{0, 0, 0, 0};
    catcher->AddComponent<Hushvale::InputController>()->_raycastCatcher = catcherImage;

    auto* navObject = Stretched("Navigation", ui);
    auto* navCanvas = navObject->AddComponent<engine::Canvas>();
    navCanvas->sortingOrder = 10;
    navCanvas->overrideSorting = true;
    auto* nav = navObject->AddComponent<VantorNavigation::ZelNavigation>();
    auto* panelRoot = Stretched("Panels", navObject);
    auto* popupRoot = Stretched("Popups", navObject);
    auto* overlayRoot = Stretched("Overlays", navObject);
    BuildLoadingPanel(*nav->PanelManager, panelRoot);
    BuildInGamePanel(*nav->PanelManager, panelRoot);
    BuildGameOverPanel(*nav->PanelManager, panelRoot, leaderboard);
    BuildCommonScreens(*nav, popupRoot, overlayRoot);

    auto* fadeObject = Stretched("Crossfade", ui);
    auto* fadeCanvas = fadeObject->AddComponent<engine::Canvas>();
    fadeCanvas->sortingOrder = 100;
    fadeCanvas->overrideSorting = true;
    fadeObject->AddComponent<engine::Image>()->color = Color{0.2f, 0.16f, 0.27f, 1};
    auto* fade = fadeObject->AddComponent<Hushvale::CrossfadeBehaviour>();
    fade->CrossfadeIn = 0.35f;
    fade->CrossfadeOut = 0.45f;

    auto* controllers = engine::CreateObject("Controllers");
    engine::DontDestroyOnLoad(controllers);
    Hushvale::BuildTutorials(ui);
    // Rest spots in front of the item and microphone stands, below the trigger cameras' view.
    Hushvale::BuildHands(controllers, {0.5f, 0.98f, -0.52f}, {0.1f, 0.98f, -0.52f});
    Hushvale::BuildTongue(controllers, {-0.28f, 1.0f, -0.56f});
    auto* inGame = engine::CreateObject("InGameController", controllers)->AddComponent<Hushvale::InGameController>();
    inGame->_levelList = result->levels;
    engine::CreateObject("GameController", controllers)->AddComponent<Hushvale::GameController>();
    return result;
}

}  // namespace HushvaleContent

#include "content/startup_scene.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "content/common_screens.hpp"
#include "content/game_debug_state.hpp"
#include "content/level_asset.hpp"
#include "debug/debug_options.hpp"
#include "engine/camera.hpp"
#include "engine/canvas_scaler.hpp"
#include "engine/log.hpp"
#include "engine/particles.hpp"
#include "engine/render_target.hpp"
#include "engine/ui.hpp"
#include "engine/virtual_camera.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/confetti_behaviour.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/game_controller.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/level_outcome.hpp"
#include "game/screens/fake_cursor.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/loading_panel.hpp"
#include "game/screens/palette.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/screens/save_notice.hpp"
#include "game/screens/screens_layout.hpp"
#include "game/screens/select_button.hpp"
#include "game/screens/ui_builder.hpp"
#include "game/steps/asmr_type_button.hpp"
#include "game/steps/asmr_type_panel.hpp"
#include "game/steps/settings_popup.hpp"
#include "game/steps/trigger_indicator.hpp"
#include "game/stream/quality_snapshots.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "navigation/nav.hpp"
#include "navigation/panel_view.hpp"

namespace HushvaleContent {

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;

using namespace Hushvale::Palette;

using Hushvale::UiBuilder::Box;
using Hushvale::UiBuilder::Hits;
using Hushvale::UiBuilder::Label;
using Hushvale::UiBuilder::Place;
using Hushvale::UiBuilder::Stretched;

engine::Button* MakeButton(const char* name, SceneObject* parent, const std::string& text, Vector2 anchor, Vector2 pos,
                           Vector2 size, Color colour) {
    return Hushvale::UiBuilder::MakeButton(name, parent, text, anchor, pos, size, colour, 26);
}

// The recording cursor: a pointer, a fingertip and a dot, each with its tip at the mouse.
SceneObject* BuildFakeCursor(SceneObject* ui) {
    auto* layer = Stretched("FakeCursorLayer", ui);
    auto* canvas = layer->AddComponent<engine::Canvas>();
    canvas->sortingOrder = 100;
    canvas->overrideSorting = true;
    auto* object = engine::CreateObject("FakeCursor", layer);
    object->SetActive(false);
    object->AddComponent<engine::RectTransform>()->sizeDelta = {1, 1};
    auto* cursor = object->AddComponent<Hushvale::FakeCursor>();
    const auto shape = [&](const char* name, Vector2 size, Color outline, Color fill) {
        auto* outer = Box(name, object, {0.5f, 0.5f}, {size.x / 2, -size.y / 2}, size, outline);
        Box("Fill", &outer->Owner(), {0.5f, 0.5f}, {0, 0}, {size.x - 6, size.y - 6}, fill);
        cursor->_cursors.emplace_back(&outer->Owner());
    };
    shape("Pointer", {22, 30}, kInk, kWhite);
    shape("Fingertip", {30, 30}, kInk, Color{0.96f, 0.8f, 0.68f, 1});
    shape("Dot", {18, 18}, kWhite, kWarm);
    return object;
}

// Top left, where no screen puts anything, over everything but the recording cursor: the player must see
// it on any screen.
void BuildSaveNotice(SceneObject* ui) {
    auto* layer = Stretched("SaveNoticeLayer", ui);
    auto* canvas = layer->AddComponent<engine::Canvas>();
    canvas->sortingOrder = 99;
    canvas->overrideSorting = true;
    auto* notice = layer->AddComponent<Hushvale::SaveNotice>();
    auto* box = Box("SaveNotice", layer, {0, 1}, {12, -12}, {480, 36}, Color{0.12f, 0.08f, 0.14f, 0.85f});
    box->raycastTarget = false;
    notice->_notice = engine::Ref<SceneObject>(&box->Owner());
    notice->_text = Label("Text", &box->Owner(), "", 17, kWhite);
    box->Owner().SetActive(false);
}

// Uses one string as both the object's name and the key of the panel definition, so it must match
// the name the panel is opened by. The manager is given the view of this very object, which is
// switched off before the view is added.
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
    Label("Title", o, "Hushvale", 64, kSeeThroughCard, {0.5f, 0.5f}, {0, 40}, {540, 90});
    Label("Status", o, "Getting the studio ready...", 26, Color{0.85f, 0.8f, 0.9f, 1}, {0.5f, 0.5f}, {0, -30},
          {540, 40});
}

// The post-success card: the photo, four reaction counters and the comment bubbles.
Hushvale::SocialMediaPanel* BuildSocialCard(SceneObject* parent, std::vector<std::string> comments) {
    auto* holder = Stretched("SocialMediaPanel", parent);
    auto* container = Stretched("Container", holder);
    container->AddComponent<engine::Image>()->color = Color{0.1f, 0.08f, 0.14f, 0.45f};
    // Wider than the trigger bar, so no button's edge shows past it.
    auto* inner = Box("Card", container, {0.5f, 0.5f}, {0, -24}, {564, 620}, kSeeThroughCard, Hits::Take);
    auto* innerObject = &inner->Owner();
    // The handle's line, underscore and all, ends above the photo's frame.
    Label("Handle", innerObject, "@hushvale_live posted a clip", 24, kInk, {0.5f, 1}, {0, -14}, {500, 36});
    auto* frame = Box("PhotoFrame", innerObject, {0.5f, 1}, {0, -58}, {500, 284}, kInk, Hits::Take);
    auto* photoObject = engine::CreateObject("Photo", &frame->Owner());
    Place(photoObject, {0.5f, 0.5f}, {0, 0}, {492, 276});
    auto* photo = photoObject->AddComponent<engine::RawImage>();
    auto* reactions = innerObject->AddComponent<Hushvale::SocialMediaReactionBehaviour>();
    struct Counter {
        const char* name;
        const char* icon;
        float x;
        Color colour;
    };
    engine::Text* counters[4] = {};
    int i = 0;
    for (const auto& c : {Counter{"Likes", "\u2665", -186, kWarm}, Counter{"Comments", "\u2709", -62, kCool},
                          Counter{"Shares", "\u27A4", 62, kCool}, Counter{"Dislikes", "\u2639", 186, kInk}}) {
        auto* slot = Box(c.name, innerObject, {0.5f, 1}, {c.x, -350}, {116, 44}, Color{1, 1, 1, 0.9f}, Hits::Take);
        Label("Icon", &slot->Owner(), c.icon, 26, c.colour, {0, 0.5f}, {10, 0}, {34, 40})->alignment =
            engine::TextAnchor::MiddleLeft;
        auto* count = Label("Count", &slot->Owner(), "0", 24, kInk, {1, 0.5f}, {-10, 0}, {70, 40});
        count->alignment = engine::TextAnchor::MiddleRight;
        counters[i++] = count;
    }
    reactions->_likeCountText = counters[0];
    reactions->_commentCountText = counters[1];
    reactions->_sendCountText = counters[2];
    reactions->_dislikeCountText = counters[3];
    auto* list = engine::CreateObject("Comments", innerObject);
    Place(list, {0.5f, 1}, {0, -404}, {500, 210});
    auto* layout = list->AddComponent<engine::VerticalLayoutGroup>();
    layout->spacing = 8;
    layout->childControlHeight = false;
    layout->childAlignment = engine::TextAnchor::UpperCenter;

    auto* card = holder->AddComponent<Hushvale::SocialMediaPanel>();
    card->_container = container;
    card->_innerContainer = innerObject;
    card->_photo = photo;
    card->_socialMediaReaction = reactions;
    card->_commentParent = list;
    card->_commentTexts = std::move(comments);
    card->_commentTemplate = [](SceneObject* parent) {
        auto* bubble = engine::CreateObject("Comment", parent);
        Place(bubble, {0.5f, 1}, {0, 0}, {500, 46});
        auto* comment = bubble->AddComponent<Hushvale::SocialMediaComment>();
        auto* body = Stretched("Container", bubble);
        body->AddComponent<engine::Image>()->color = Color{0.93f, 0.9f, 0.97f, 1};
        auto* text = Label("Text", body, "", 22, kInk);
        text->alignment = engine::TextAnchor::MiddleLeft;
        text->GetRectTransform()->sizeDelta = {-24, 0};  // a margin each side inside the bubble
        comment->_container = body;
        comment->_text = text;
        return comment;
    };
    container->SetActive(false);
    return card;
}

// Short viewer comments for the social card; a missing or broken file leaves the bubbles blank.
std::vector<std::string> LoadComments(const std::string& path) {
    std::vector<std::string> comments;
    std::ifstream in(path);
    // With exceptions turned off, a parse failure gives a discarded value instead of throwing.
    // That value is not an array, so a missing file, broken JSON and a valid document of another
    // kind all end in the warning below.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_array()) {
        engine::Log::Warning("Comment texts in " + path + " are missing or not a list of texts");
        return comments;
    }
    // Entries that are not strings are dropped without a message: ["a", 3, "b"] gives two
    // comments. An empty list is accepted and gives none.
    for (const auto& c : doc)
        if (c.is_string()) comments.push_back(c.get<std::string>());
    return comments;
}

void BuildInGamePanel(VantorNavigation::PanelManager& panels, SceneObject* root, std::vector<std::string> comments) {
    auto* view = AddPanel<Hushvale::InGamePanel>(panels, root, "InGamePanel");
    auto* o = &view->Owner();

    // The type panel: who you are, and what to make today.
    // As wide as the narrowest canvas allows (a phone held upright), less its margins.
    auto* type = Box("TypePanel", o, {0.5f, 0}, {0, 24}, {560, 250}, kSeeThroughCard, Hits::Take);
    auto* typeObject = &type->Owner();
    auto* header = typeObject->AddComponent<Hushvale::AsmrTypePanel>();
    header->_title = Label("Title", typeObject, "", 34, kInk, {0.5f, 1}, {0, -18}, {440, 46});
    header->_followerCount = Label("Followers", typeObject, "", 22, kCool, {0.5f, 1}, {0, -64}, {520, 30});
    Label("Prompt", typeObject, "What will you make today?", 24, kInk, {0.5f, 1}, {0, -104}, {520, 34});
    struct Choice {
        const char* name;
        const char* text;
        Hushvale::AsmrTypes type;
        float x;
        Color colour;
    };
    for (const auto& c : {Choice{"StreamButton", "Live Stream", Hushvale::AsmrTypes::Stream, -134, kWarm},
                          Choice{"VideoButton", "Video", Hushvale::AsmrTypes::Video, 134, kCool}}) {
        auto* b = MakeButton(c.name, typeObject, c.text, {0.5f, 0}, {c.x, 26}, {240, 72}, c.colour);
        auto* choice = b->Owner().AddComponent<Hushvale::AsmrTypeButton>();
        choice->_asmrType = c.type;
        choice->_asmrTypeContainer = typeObject;
    }
    // The gear in the panel's corner opens the settings; small and tucked in, clear of the pulsing title.
    auto* gear = MakeButton("SettingsButton", typeObject, "\u2699", {1, 1}, {-26, -26}, {40, 40}, kSoftInk);
    gear->onClick.Subscribe([] { Hushvale::SettingsPopup::OpenSettings(); });
    view->_asmrTypePanel = typeObject;

    // The select button under the turntable, shown and hidden through its card.
    auto* selectPanel = Box("SelectButtonPanel", o, {0.5f, 0}, {0, 40}, {420, 150}, kSeeThroughCard, Hits::Take);
    auto* selectObject = Stretched("SelectButton", &selectPanel->Owner());
    auto* itemName = Label("ItemName", selectObject, "", 30, kInk, {0.5f, 1}, {0, -14}, {380, 42});
    auto* buttonImage = Box("Button", selectObject, {0.5f, 0}, {0, 18}, {280, 70}, kCool, Hits::Take);
    auto* buttonObject = &buttonImage->Owner();
    auto* select = selectObject->AddComponent<Hushvale::SelectButton>();
    select->_itemText = itemName;
    select->_button = buttonObject->AddComponent<engine::Button>();
    select->_text = Label("Status", buttonObject, "SELECT", 28, kWhite, {0.5f, 0.5f}, {0, 0}, {240, 60});
    auto* coin = Box("Coin", buttonObject, {0.5f, 0.5f}, {-46, 0}, {30, 30}, kGold);
    Box("Inner", &coin->Owner(), {0.5f, 0.5f}, {0, 0}, {16, 16}, kDeepGold);
    select->_coinIcon = coin;
    view->_selectButtonPanel = select;

    // The trigger buttons along the bottom, up after an item pick and after every pause.
    auto* triggers = engine::CreateObject("TriggerButtons", o);
    Place(triggers, {0.5f, 0}, {0, 30}, {560, 90});
    // One button a kind, 186 apart and centred; the tones go from the left and start again past the last.
    const Color tones[] = {kCool, Color{0.85f, 0.58f, 0.12f, 1}, kWarm};
    constexpr auto bar = Hushvale::TriggerKindsOnBar();
    for (const auto* kind : bar) {
        const float x = (static_cast<float>(kind->slot) - static_cast<float>(bar.size() - 1) / 2.0f) * 186.0f;
        const std::string name = std::string(kind->label) + "Button";
        auto* b = MakeButton(name.c_str(), triggers, kind->label, {0.5f, 0.5f}, {x, 0}, {170, 76},
                             tones[static_cast<std::size_t>(kind->slot) % std::size(tones)]);
        b->Owner().AddComponent<Hushvale::TriggerButton>()->_triggerType = kind->type;
    }
    triggers->AddComponent<Hushvale::TriggerButtonsController>();

    // Beside the turntable, right of it and just above the select button (in a tall window, over the
    // table's rim, below the items), while an item is chosen: how strongly the item in front answers
    // each kind, one bar a kind in its button's tone. Built inactive, so it wakes with its bars set.
    auto* indicatorObject = Stretched("TriggerIndicator", o);
    indicatorObject->SetActive(false);
    auto* indicator = indicatorObject->AddComponent<Hushvale::TriggerIndicatorBehaviour>();
    auto* card = Box("Content", indicatorObject, {1, 0}, {-20, 204}, {236, 148}, kSeeThroughCard);
    indicator->_content = &card->Owner();
    struct Bar {
        Hushvale::TriggerType type;
        engine::Ref<Hushvale::TriggerIndicatorElement> Hushvale::TriggerIndicatorBehaviour::*element;
    };
    const Bar bars[] = {{Hushvale::TriggerType::Scratching, &Hushvale::TriggerIndicatorBehaviour::_scratchElement},
                        {Hushvale::TriggerType::Tapping, &Hushvale::TriggerIndicatorBehaviour::_tapElement},
                        {Hushvale::TriggerType::Licking, &Hushvale::TriggerIndicatorBehaviour::_lickElement}};
    for (std::size_t i = 0; i < std::size(bars); ++i) {
        const auto& kind = Hushvale::TriggerKindOf(bars[i].type);
        const float y = -10.0f - 44.0f * static_cast<float>(i);
        auto* row = engine::CreateObject(std::string(kind.label) + "Bar", &card->Owner());
        Place(row, {0.5f, 1}, {0, y}, {216, 40});
        Label("Label", row, kind.label, 22, kInk, {0, 0.5f}, {2, 0}, {96, 36})->alignment =
            engine::TextAnchor::MiddleLeft;
        auto* track = Box("Track", row, {1, 0.5f}, {-2, 0}, {112, 20}, Color{0.12f, 0.1f, 0.16f, 0.25f});
        auto* fill = Box("Fill", &track->Owner(), {0.5f, 0.5f}, {0, 0}, {112, 20},
                         tones[static_cast<std::size_t>(kind.slot) % std::size(tones)]);
        fill->type = engine::ImageType::Filled;
        fill->fillMethod = engine::FillMethod::Horizontal;
        auto* element = row->AddComponent<Hushvale::TriggerIndicatorElement>();
        element->_fillImage = fill;
        indicator->*bars[i].element = element;
    }
    indicatorObject->SetActive(true);

    // Level caption and recording badge along the top; the progress bar sits between them.
    // On a dark badge of its own: the caption stays readable over a white window sill or a bright sky.
    auto* levelBadge =
        Box("LevelBadge", o, {1, 1}, {-24, -24}, {170, 44}, Color{0.12f, 0.09f, 0.17f, 0.6f}, Hits::PassThrough);
    view->_levelText =
        Label("LevelText", &levelBadge->Owner(), "", 30, kSeeThroughCard, {0.5f, 0.5f}, {0, 0}, {160, 44});
    auto* badge = Box("Recording", o, {0, 1}, {24, -24}, {120, 44}, Color{0.75f, 0.15f, 0.2f, 0.92f}, Hits::Take);
    auto* recording = badge->Owner().AddComponent<Hushvale::RecordingPanel>();
    recording->_text = Label("Label", &badge->Owner(), "REC", 24, kWhite);
    view->_recordingPanel = recording;

    // The praise word, in the upper middle of the screen.
    auto* words = engine::CreateObject("SuccessWords", o);
    Place(words, {0.5f, 1}, {0, -150}, {560, 90});
    auto* wordsElement = words->AddComponent<Hushvale::SuccessWordsElement>();
    auto* word = Label("Word", words, "", 64, kGold);
    wordsElement->_successWord = word;
    view->_successWordsElement = wordsElement;
    view->_socialMediaPanel = BuildSocialCard(o, std::move(comments));
}

// The progress bar sits on the panel root, beside the panels, so any code can drive it.
void BuildProgressBar(SceneObject* root) {
    auto* panel = Stretched("ProgressBarPanel", root);
    auto* bar = Box("Content", panel, {0.5f, 1}, {0, -30}, {520, 26}, Color{0.12f, 0.1f, 0.16f, 0.7f}, Hits::Take);
    // Upright screens are too narrow for it between the recording badge and the level: below them.
    Hushvale::UiBuilder::Upright(&bar->Owner(), {0.5f, 1}, {0, -84}, {520, 26});
    auto* fill = Box("Fill", &bar->Owner(), {0.5f, 0.5f}, {0, 0}, {512, 18}, kWarm, Hits::Take);
    fill->type = engine::ImageType::Filled;
    fill->fillMethod = engine::FillMethod::Horizontal;
    fill->SetFillAmount(0);
    auto* progress = panel->AddComponent<Hushvale::ProgressBarPanel>();
    progress->_content = &bar->Owner();
    progress->_progressFill = fill;
    // Its Awake hid a bar it did not have yet: hidden here until the main step shows it.
    bar->Owner().SetActive(false);
}

void BuildGameOverPanel(VantorNavigation::PanelManager& panels, SceneObject* root,
                        const Trialkit::VantorFakeLeaderboard::Scripts::LeaderboardContent& leaderboard) {
    auto* view = AddPanel<Hushvale::GameOverPanel>(panels, root, "GameOverPanel");
    // The game ships without a rewarded-ad service: the plain layout with the league table.
    Hushvale::ScreensLayout::BuildGameOverPanel(view, leaderboard, false, true);
    // A level's climb in the table is decided, and stored, with the rest of its outcome.
    engine::Ref<Hushvale::GameOverPanel> panel(view);
    Hushvale::LevelOutcomes::PlanLeague = [panel](Hushvale::LevelOutcome& outcome) {
        if (auto* gameOver = panel.Get())
            if (const auto* table = gameOver->LeaderboardTableElement()) table->PlanMove(outcome);
    };
}

// Parented to the camera, so the bursts keep their place on screen while the camera moves.
void BuildConfetti(SceneObject* camera) {
    auto* o = engine::CreateObject("Confetti", camera);
    // Close to the lens, so it flies in front of whatever the camera looks at.
    o->GetTransform().SetLocalPosition({0, -0.28f, 0.6f});
    auto* confetti = o->AddComponent<Hushvale::ConfettiBehaviour>();
    // The three arrays are read with the same index and need one entry per burst: warm on the left
    // at once, cool on the right after 0.15 s, gold in the middle after 0.3 s.
    const Color colours[] = {kWarm, kCool, kGold};
    const float xs[] = {-0.3f, 0.3f, 0.0f};
    const float delays[] = {0.0f, 0.15f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        auto* e = engine::CreateObject("Burst", o);
        e->GetTransform().SetLocalPosition({xs[i], 0, 0});
        // Tips the cone from facing forward to facing up, so the particles rise into view from
        // below the lens.
        e->GetTransform().SetLocalEulerAngles({-90, 0, 0});
        auto* p = e->AddComponent<engine::ParticleSystem>();
        // Nothing bursts while the scene is being built; ConfettiBehaviour receives the systems
        // with their delays.
        p->main.playOnAwake = false;
        p->main.loop = false;
        p->main.duration = 0.2f;
        p->main.startLifetime = engine::MinMaxValue{1.4f};
        p->main.startSpeed = engine::MinMaxValue{0.9f};
        p->main.startSize = engine::MinMaxValue{0.012f};
        p->main.startColor = colours[i];
        p->main.gravityModifier = 0.12f;
        // Over the 0.2 s duration this makes about 60 particles per burst. Changing either number
        // changes the amount of confetti.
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
    // The levels' shots are framed for a landscape screen with the desk, the streamer or the item in
    // the middle (1.2 times as wide as the shot is tall, the turntable reaching out to the left): a screen
    // held upright keeps that middle's width.
    brain->subjectAspect = 1.2f;
    brain->maxFieldOfView = 70.0f;
    engine::DontDestroyOnLoad(camera);
    // Sees what the player sees, into a picture the streamer posts as the stream's photo.
    auto* photoObject = engine::CreateObject(Hushvale::StreamerBehaviour::kPhotoCameraName, camera);
    auto* photoCamera = photoObject->AddComponent<engine::Camera>();
    photoCamera->SetDepth(-1);
    photoCamera->SetTargetTexture(std::make_shared<engine::RenderTexture>(492, 276));
    BuildConfetti(camera);

    auto* ui = engine::CreateObject("UI");
    ui->AddComponent<engine::RectTransform>()->Stretch();
    ui->AddComponent<engine::Canvas>();
    // The screens are made for a canvas of at least 600 x 720 units: 1280 x 720 shows them pixel for
    // pixel, a phone held upright gets a canvas 600 units wide and as tall as its shape makes it.
    auto* scaler = ui->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = {600, 720};
    scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    scaler->safeMargins = {12, 12, 12, 12};
    engine::DontDestroyOnLoad(ui);
    // Under everything else: pointer input that no screen element takes goes to the scene.
    Hushvale::BuildInputCatcher(ui);

    auto* navObject = Stretched("Navigation", ui);
    auto* navCanvas = navObject->AddComponent<engine::Canvas>();
    navCanvas->sortingOrder = 10;
    navCanvas->overrideSorting = true;
    auto* nav = navObject->AddComponent<VantorNavigation::ZelNavigation>();
    auto* panelRoot = Stretched("Panels", navObject);
    BuildProgressBar(navObject);
    auto* popupRoot = Stretched("Popups", navObject);
    auto* overlayRoot = Stretched("Overlays", navObject);
    BuildLoadingPanel(*nav->PanelManager, panelRoot);
    BuildInGamePanel(*nav->PanelManager, panelRoot, LoadComments(contentDir + "/comments.json"));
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
    BuildSaveNotice(ui);
    result->fakeCursor = engine::Ref<SceneObject>(BuildFakeCursor(ui));
    // The streamer's hands at rest on the desk's near edge, behind the stands, fingers towards the viewer.
    auto* hands = Hushvale::BuildHands(controllers, {-0.2f, 0.806f, 0.33f}, {0.2f, 0.806f, 0.33f});
    for (auto* hand : {hands->RightHand(), hands->LeftHand()})
        hand->GetTransform().SetRotation(engine::Quaternion::Euler(0, 180, 0));
    Hushvale::BuildTongue(controllers, {-0.28f, 1.0f, -0.56f});
    auto* inGame = engine::CreateObject("InGameController", controllers)->AddComponent<Hushvale::InGameController>();
    inGame->_levelList = result->levels;
    engine::CreateObject("GameController", controllers)->AddComponent<Hushvale::GameController>();
    engine::CreateObject("QualitySnapshots", controllers)->AddComponent<Hushvale::QualitySnapshots>();
    // The console now reads this scene's league table and reports through the analytics hub.
    Hushvale::DebugOptions::SetGameState(std::make_shared<GameDebugState>());
    return result;
}

}  // namespace HushvaleContent

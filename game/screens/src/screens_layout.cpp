/*
 * Builds screen parts in code: the leaderboard table, the currency counter, the flying coins and
 * the game over panel that combines them. Each builder creates objects under a parent, adds the
 * behaviour component and stores the created parts in its fields, so the behaviours rely on these
 * assignments. BuildGameOverPanel calls the other builders, and makes the counter before the coins
 * because the coins need its icon as their target.
 */
#include "game/screens/screens_layout.hpp"

#include <memory>

#include "engine/canvas_scaler.hpp"
#include "game/screens/currency_element.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/moving_coin_animator.hpp"
#include "game/screens/palette.hpp"
#include "game/screens/ui_builder.hpp"

namespace Hushvale::ScreensLayout {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;
namespace Leaderboard = Trialkit::VantorFakeLeaderboard;
using namespace Palette;
using UiBuilder::Box;
using UiBuilder::Label;
using UiBuilder::Place;

namespace {

constexpr float kCaptionSize = 28;

// Fixes the caption size, so buttons made through this helper share one text size.
engine::Button* MakeButton(const std::string& name, SceneObject* parent, const std::string& text, Vector2 anchor,
                           Vector2 pos, Vector2 size, Color colour) {
    return UiBuilder::MakeButton(name, parent, text, anchor, pos, size, colour, kCaptionSize);
}

// One league's badge, with its cup in two looks on the same spot. x is measured from the middle of
// the parent's top edge, and the caller does the spacing.
Leaderboard::UI::LeaderboardLeagueIndicatorElement* BuildCup(SceneObject* parent, const std::string& league, float x) {
    auto* o = engine::CreateObject("Cup_" + league, parent);
    Place(o, {0.5f, 1}, {x, -8}, {64, 64});
    auto* cup = o->AddComponent<Leaderboard::UI::LeaderboardLeagueIndicatorElement>();
    cup->LeagueName = league;
    // The 64 frame behind the 56 background leaves a rim of 4 units on each side.
    cup->_outerFrame = Box("OuterFrame", o, {0.5f, 0.5f}, {0, 0}, {64, 64}, kWarm);
    cup->_background = Box("Background", o, {0.5f, 0.5f}, {0, 0}, {56, 56}, Color{1, 0.92f, 0.8f, 1});
    // A cup: a bowl on a stem and a foot.
    auto cupShape = [&](const char* name, Color colour) {
        auto* shape = Box(name, o, {0.5f, 0.5f}, {0, 6}, {30, 22}, colour);
        // Stem and foot are children of the bowl, so all three move and hide as one shape.
        Box("Stem", &shape->Owner(), {0.5f, 0}, {0, -10}, {8, 10}, colour);
        Box("Foot", &shape->Owner(), {0.5f, 0}, {0, -16}, {22, 6}, colour);
        return shape;
    };
    cup->_enabledCupImage = cupShape("EnabledCup", kGold);
    cup->_disabledCupImage = cupShape("DisabledCup", Color{0.62f, 0.6f, 0.66f, 1});
    // Called after both cup images are assigned, so the state has its parts to work on.
    cup->SetState(Leaderboard::UI::LeagueIndicatorState::Locked);
    return cup;
}

// y is measured from the parent's middle. The index only names the object; the texts are
// placeholders until the row is filled.
Leaderboard::UI::LeaderboardCompetitorElement* BuildRow(SceneObject* parent, int index, float y) {
    auto* o = engine::CreateObject("Row" + std::to_string(index), parent);
    Place(o, {0.5f, 0.5f}, {0, y}, {440, 47});
    auto* row = o->AddComponent<Leaderboard::UI::LeaderboardCompetitorElement>();
    row->_selfRectTransform = o->GetComponent<engine::RectTransform>();
    // Reaches 4 units beyond the row on each side, which makes a gold border. It is switched off
    // below, so a row starts without it.
    row->_outerFrame = Box("OuterFrame", o, {0.5f, 0.5f}, {0, 0}, {448, 55}, kGold);
    row->_background = Box("Background", o, {0.5f, 0.5f}, {0, 0}, {440, 47}, kWhite);
    row->_playerPositionText = Label("Position", o, "#0", 24, kInk, {0, 0.5f}, {12, 0}, {90, 40});
    row->_playerPositionText->alignment = engine::TextAnchor::MiddleLeft;
    // An ink outline keeps white stripes apart from the white row.
    Box("FlagOutline", o, {0, 0.5f}, {108, 0}, {46, 32}, kSoftInk);
    // Sits 2 units inside its outline: 42 by 28 at x 110 within 46 by 32 at x 108.
    row->_countryFlag = Box("Flag", o, {0, 0.5f}, {110, 0}, {42, 28}, Color{0.6f, 0.6f, 0.6f, 1});
    // The stripes are children of the flag and start with zero size, so nothing of them shows
    // until they are given one.
    for (int s = 0; s < 3; ++s)
        row->_flagStripes.push_back(
            Box("Stripe" + std::to_string(s), &row->_countryFlag->Owner(), {0.5f, 0.5f}, {0, 0}, {0, 0}, kWhite));
    // Starts at 168, 16 units after the flag's end at 152, and ends at 428, 12 short of the row's
    // right edge.
    row->_playerNameText = Label("Name", o, "", 24, kInk, {0, 0.5f}, {168, 0}, {260, 40});
    row->_playerNameText->alignment = engine::TextAnchor::MiddleLeft;
    row->_outerFrame->Owner().SetActive(false);
    return row;
}

}  // namespace

// The table is returned active; a caller that wants it hidden at first switches it off, as
// BuildGameOverPanel does.
Leaderboard::UI::LeaderboardTableElement* BuildLeaderboardTable(
    SceneObject* parent, const Leaderboard::Scripts::LeaderboardContent& content) {
    using Frame = Leaderboard::UI::LeaderboardCompetitorsFrame;
    auto* o = engine::CreateObject("LeaderboardTable", parent);
    Place(o, {0.5f, 0.5f}, {0, 0}, {500, 420});
    o->AddComponent<engine::Image>()->color = kGameOverCard;
    // The card is only a backdrop and must not catch taps.
    o->GetComponent<engine::Image>()->raycastTarget = false;
    auto* table = o->AddComponent<Leaderboard::UI::LeaderboardTableElement>();
    table->_leagueData = content.leagues;

    const float spacing = 76.0f;
    // Centres the line of cups: five leagues give -152, -76, 0, 76 and 152.
    const float first = -spacing * static_cast<float>(content.leagues.size() - 1) / 2.0f;
    // Keeps the order of content.leagues, so a cup and its league data share the same index.
    for (std::size_t i = 0; i < content.leagues.size(); ++i)
        table->_leagueIndicatorElements.push_back(
            BuildCup(o, content.leagues[i].LeagueName, first + spacing * static_cast<float>(i)));
    table->_leagueIndicatorText = Label("LeagueCaption", o, "", 28, kInk, {0.5f, 1}, {0, -88}, {480, 34});

    // Five rows of 47 with gaps of 8.5: 277.5 units, the frame's wrap distance.
    auto* frameObject = engine::CreateObject("Competitors", o);
    // Wide enough for the player row grown by 1.1.
    Place(frameObject, {0.5f, 0}, {0, 14}, {490, 5 * Frame::OneUnitMovementAmount});
    // Clips the rows to the frame, so a row moved past the five visible places does not show over
    // the caption or outside the card.
    frameObject->AddComponent<engine::RectMask2D>();
    auto* frame = frameObject->AddComponent<Frame>();
    frame->_selfRectTransform = frameObject->GetComponent<engine::RectTransform>();
    frame->_database._countryFlagsContainer =
        std::make_shared<Leaderboard::Scripts::CountryFlagsContainer>(content.flags);
    frame->_database._names = content.names;
    // Centred on the frame's middle: 2, 1, 0, -1, -2 row units; the pivot is the frame's bottom centre.
    for (int i = 0; i < 5; ++i)
        frame->_competitorElements.push_back(
            BuildRow(frameObject, i, (2.0f - static_cast<float>(i)) * Frame::OneUnitMovementAmount));
    // With anchor and pivot in the middle, a row's anchoredPosition is its distance from the
    // frame's centre. With a unit of 55.5 the first row is at 111 and the last at -111.
    for (auto& row : frame->_competitorElements) {
        auto* rect = row->GetComponent<engine::RectTransform>();
        rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
        rect->pivot = {0.5f, 0.5f};
    }
    table->_competitorsFrame = frame;
    return table;
}

// The counter hangs from the parent's top right corner, 24 units in from both edges.
CurrencyElement* BuildCurrencyElement(SceneObject* parent) {
    auto* body = Box("CurrencyElement", parent, {1, 1}, {-24, -24}, {200, 60}, Color{0.16f, 0.13f, 0.2f, 0.85f});
    auto* o = &body->Owner();
    auto* counter = o->AddComponent<CurrencyElement>();
    counter->_coinContainer = o->GetComponent<engine::RectTransform>();
    // BuildGameOverPanel finds this object by its name, so a rename has to be made there too.
    auto* coin = Box("CoinIcon", o, {0, 0.5f}, {12, 0}, {36, 36}, kGold);
    Box("Inner", &coin->Owner(), {0.5f, 0.5f}, {0, 0}, {20, 20}, kDeepGold);
    // Anchored and aligned to the right, so a longer amount grows left towards the coin.
    counter->_currencyText = Label("Amount", o, "0", 30, kWhite, {1, 0.5f}, {-14, 0}, {130, 44});
    counter->_currencyText->alignment = engine::TextAnchor::MiddleRight;
    return counter;
}

MovingCoinAnimator* BuildMovingCoinAnimator(SceneObject* parent, engine::RectTransform* target, int coins) {
    auto* o = engine::CreateObject("MovingCoins", parent);
    Place(o, {0.5f, 0.5f}, {0, 0}, {10, 10});
    auto* animator = o->AddComponent<MovingCoinAnimator>();
    // The order of creation becomes the index the animator works with: Coin0 sets off first and
    // triggers the first-coin callback, the highest index the last-coin one.
    for (int i = 0; i < coins; ++i) {
        auto* coin = Box("Coin" + std::to_string(i), o, {0.5f, 0.5f}, {0, 0}, {34, 34}, kGold);
        Box("Inner", &coin->Owner(), {0.5f, 0.5f}, {0, 0}, {18, 18}, kDeepGold);
        // Stays hidden until MovingCoinAnimator::Move switches it on.
        coin->Owner().SetActive(false);
        animator->_coins.push_back(coin->GetRectTransform());
    }
    // The counter's icon itself is the anchor, so the coins find it wherever the counter is.
    animator->_targetPosition = target;
    return animator;
}

}  // namespace Hushvale::ScreensLayout

namespace Hushvale::ScreensLayout {

// Meant for one call per view: each call creates a full set of objects and appends five more
// entries to _multiplierFields.
void BuildGameOverPanel(GameOverPanel* view, const Leaderboard::Scripts::LeaderboardContent& content, bool adsAvailable,
                        bool leaderboardActive) {
    auto* o = &view->Owner();
    // Only a transform added here is stretched; one that already exists keeps its layout.
    if (o->GetComponent<engine::RectTransform>() == nullptr) o->AddComponent<engine::RectTransform>()->Stretch();
    auto* dim = o->AddComponent<engine::Image>();
    dim->color = Color{0.2f, 0.16f, 0.27f, 0.82f};
    // The flags are only stored. Table, emoji and both claim groups are built whatever they say,
    // and the choice between them is left to the view.
    view->_adsAvailable = adsAvailable;
    view->_isLeaderboardActive = leaderboardActive;
    view->_victoryEmoji = "emoji_victory";
    view->_defeatEmoji = "emoji_defeat";

    // The banner drops from above the screen.
    // It lands on the top of the safe area, clear of a phone's notch and the window's edge.
    auto* safe = engine::CreateObject("SafeArea", o);
    safe->AddComponent<engine::RectTransform>();
    safe->AddComponent<engine::SafeArea>();
    // Hung from the top edge, 225 up and 96 tall, so even its lower edge starts 129 units above
    // the safe area.
    auto* top = Box("TopArea", safe, {0.5f, 1}, {0, 225}, {560, 96}, kWarm);
    view->_topArea = top->GetRectTransform();
    view->_levelCompleteMessage = Label("Message", &top->Owner(), "", 32, kWhite, {0.5f, 0.5f}, {0, 0}, {530, 90});

    // The emoji, when the table is off.
    auto* emoji = engine::CreateObject("EmojiArea", o);
    view->_emojiArea = Place(emoji, {0.5f, 0.5f}, {0, 50}, {220, 220});
    view->_emojiBackground =
        Box("Rays", emoji, {0.5f, 0.5f}, {0, 0}, {200, 200}, Color{1, 0.9f, 0.6f, 0.5f})->GetRectTransform();
    view->_emojiImage = Box("Emoji", emoji, {0.5f, 0.5f}, {0, 0}, {140, 140}, kGold);
    emoji->SetActive(false);

    auto* table = BuildLeaderboardTable(o, content);
    table->Owner().SetActive(false);
    view->_leaderboardTableElement = table;

    // Without ads: the earned amount and one claim button.
    {
        auto* group = engine::CreateObject("NoAdGroup", o);
        group->AddComponent<engine::RectTransform>()->Stretch();
        auto* area = Box("EarnedAmountArea", group, {0.5f, 0.5f}, {0, -192}, {260, 54}, kGameOverCard);
        auto* coin = Box("Coin", &area->Owner(), {0, 0.5f}, {16, 0}, {36, 36}, kGold);
        Box("Inner", &coin->Owner(), {0.5f, 0.5f}, {0, 0}, {20, 20}, kDeepGold);
        auto* amount = Label("Amount", &area->Owner(), "", 32, kInk, {0, 0.5f}, {64, 0}, {180, 48});
        amount->alignment = engine::TextAnchor::MiddleLeft;
        auto* claim = MakeButton("ClaimButton", group, "CLAIM", {0.5f, 0.5f}, {0, -272}, {240, 70}, kCool);
        // Filled by position, so the order here must match the order of the struct's fields. The
        // same holds for _uiGroupWithAd below.
        view->_uiGroupWithNoAd = {area->GetRectTransform(), group, claim, amount, coin->GetRectTransform()};
    }
    // With ads: the gauge over the multiplier fields, a rewarded claim and a reject button.
    {
        auto* group = engine::CreateObject("AdGroup", o);
        group->AddComponent<engine::RectTransform>()->Stretch();
        auto* multiplier = engine::CreateObject("MultiplierArea", group);
        Place(multiplier, {0.5f, 0.5f}, {0, -90}, {500, 60});
        const int values[] = {2, 3, 5, 3, 2};
        // Field centres fall at -200, -100, 0, 100 and 200, and a width of 96 leaves gaps of 4.
        // The middle field has the highest value and the warm colour.
        for (int i = 0; i < 5; ++i) {
            auto* field = Box("Field" + std::to_string(i), multiplier, {0.5f, 0.5f},
                              {-200.0f + 100.0f * static_cast<float>(i), 0}, {96, 48}, i == 2 ? kWarm : kCool);
            auto* label = Label("Label", &field->Owner(), "", 24, kWhite, {0.5f, 0.5f}, {0, 0}, {90, 40});
            // The multiplier of a field applies while the gauge is left of the field's centre.
            view->_multiplierFields.push_back({field->GetRectTransform(), label, values[i]});
        }
        // Starts exactly on the GaugeStart marker. The two markers are 500 units apart, the full
        // width of the area, so the path runs 50 units past the centres of the outer fields.
        auto* gauge = Box("Gauge", multiplier, {0.5f, 0.5f}, {-250, 34}, {10, 30}, kInk);
        auto* start = engine::CreateObject("GaugeStart", multiplier);
        Place(start, {0.5f, 0.5f}, {-250, 34}, {1, 1});
        auto* end = engine::CreateObject("GaugeEnd", multiplier);
        Place(end, {0.5f, 0.5f}, {250, 34}, {1, 1});
        auto* area = Box("EarnedAmountArea", group, {0.5f, 0.5f}, {0, -160}, {260, 54}, kGameOverCard);
        auto* coin = Box("Coin", &area->Owner(), {0, 0.5f}, {16, 0}, {36, 36}, kGold);
        auto* amount = Label("Amount", &area->Owner(), "", 32, kInk, {0, 0.5f}, {64, 0}, {180, 48});
        amount->alignment = engine::TextAnchor::MiddleLeft;
        auto* claim = MakeButton("ClaimButton", group, "", {0.5f, 0.5f}, {0, -232}, {260, 70}, kWarm);
        claim->Owner().AddComponent<RewardedButtonBehaviour>();
        // The caption starts empty, but its Text has to exist: front() needs at least one entry.
        view->_multipliedAmountText = claim->Owner().GetComponentsInChildren<engine::Text>(true).front();
        view->_rejectButton = MakeButton("RejectButton", group, "No, thanks", {0.5f, 0.5f}, {0, -300}, {200, 48},
                                         Color{0.55f, 0.52f, 0.6f, 1});
        view->_uiGroupWithAd = {multiplier->GetComponent<engine::RectTransform>(),
                                area->GetRectTransform(),
                                group,
                                amount,
                                claim,
                                gauge->GetRectTransform(),
                                start->GetComponent<engine::RectTransform>(),
                                end->GetComponent<engine::RectTransform>(),
                                coin->GetRectTransform()};
    }

    auto* counter = BuildCurrencyElement(o);
    // Upright, the banner takes the whole top: the counter sits under it.
    UiBuilder::Upright(&counter->Owner(), {1, 1}, {-24, -124}, {200, 60});
    view->_currencyElement = counter->GetComponent<engine::RectTransform>();
    engine::RectTransform* icon = nullptr;
    // BuildCurrencyElement returns only the counter, so the icon is searched for by name. If it is
    // not found, icon stays null and the coins get no target.
    for (auto* rect : counter->Owner().GetComponentsInChildren<engine::RectTransform>(true))
        if (rect->Owner().Name() == "CoinIcon") icon = rect;
    view->_movingCoin = BuildMovingCoinAnimator(o, icon, 8);
}

}  // namespace Hushvale::ScreensLayout

#include "game/screens/screens_layout.hpp"

#include <memory>

#include "game/screens/currency_element.hpp"
#include "game/screens/moving_coin_animator.hpp"

namespace Hushvale::ScreensLayout {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;
namespace Leaderboard = Trialkit::VantorFakeLeaderboard;

engine::RectTransform* Place(SceneObject* o, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* r = o->GetComponent<engine::RectTransform>();
    if (r == nullptr) r = o->AddComponent<engine::RectTransform>();
    r->anchorMin = r->anchorMax = r->pivot = anchor;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return r;
}

engine::Image* Box(const std::string& name, SceneObject* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                   Color colour) {
    auto* o = engine::CreateObject(name, parent);
    Place(o, anchor, pos, size);
    auto* image = o->AddComponent<engine::Image>();
    image->color = colour;
    image->raycastTarget = false;
    return image;
}

engine::Text* Label(const std::string& name, SceneObject* parent, const std::string& text, float size, Color colour,
                    Vector2 anchor, Vector2 pos, Vector2 box) {
    auto* o = engine::CreateObject(name, parent);
    Place(o, anchor, pos, box);
    auto* t = o->AddComponent<engine::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = colour;
    t->alignment = engine::TextAnchor::MiddleCenter;
    t->raycastTarget = false;
    return t;
}

engine::Button* MakeButton(const std::string& name, SceneObject* parent, const std::string& text, Vector2 anchor,
                           Vector2 pos, Vector2 size, Color colour) {
    auto* image = Box(name, parent, anchor, pos, size, colour);
    image->raycastTarget = true;
    auto* button = image->Owner().AddComponent<engine::Button>();
    Label("Label", &image->Owner(), text, 28, kWhite, {0.5f, 0.5f}, {0, 0}, size);
    return button;
}

namespace {

Leaderboard::UI::LeaderboardLeagueIndicatorElement* BuildCup(SceneObject* parent, const std::string& league, float x) {
    auto* o = engine::CreateObject("Cup_" + league, parent);
    Place(o, {0.5f, 1}, {x, -8}, {64, 64});
    auto* cup = o->AddComponent<Leaderboard::UI::LeaderboardLeagueIndicatorElement>();
    cup->LeagueName = league;
    cup->_outerFrame = Box("OuterFrame", o, {0.5f, 0.5f}, {0, 0}, {64, 64}, kWarm);
    cup->_background = Box("Background", o, {0.5f, 0.5f}, {0, 0}, {56, 56}, Color{1, 0.92f, 0.8f, 1});
    // A cup: a bowl on a stem and a foot.
    auto cupShape = [&](const char* name, Color colour) {
        auto* shape = Box(name, o, {0.5f, 0.5f}, {0, 6}, {30, 22}, colour);
        Box("Stem", &shape->Owner(), {0.5f, 0}, {0, -10}, {8, 10}, colour);
        Box("Foot", &shape->Owner(), {0.5f, 0}, {0, -16}, {22, 6}, colour);
        return shape;
    };
    cup->_enabledCupImage = cupShape("EnabledCup", kGold);
    cup->_disabledCupImage = cupShape("DisabledCup", Color{0.62f, 0.6f, 0.66f, 1});
    cup->SetState(Leaderboard::UI::LeagueIndicatorState::Locked);
    return cup;
}

Leaderboard::UI::LeaderboardCompetitorElement* BuildRow(SceneObject* parent, int index, float y) {
    auto* o = engine::CreateObject("Row" + std::to_string(index), parent);
    Place(o, {0.5f, 0.5f}, {0, y}, {440, 47});
    auto* row = o->AddComponent<Leaderboard::UI::LeaderboardCompetitorElement>();
    row->_selfRectTransform = o->GetComponent<engine::RectTransform>();
    row->_outerFrame = Box("OuterFrame", o, {0.5f, 0.5f}, {0, 0}, {448, 55}, kGold);
    row->_background = Box("Background", o, {0.5f, 0.5f}, {0, 0}, {440, 47}, kWhite);
    row->_playerPositionText = Label("Position", o, "#0", 24, kInk, {0, 0.5f}, {12, 0}, {90, 40});
    row->_playerPositionText->alignment = engine::TextAnchor::MiddleLeft;
    row->_countryFlag = Box("Flag", o, {0, 0.5f}, {110, 0}, {42, 28}, Color{0.6f, 0.6f, 0.6f, 1});
    for (int s = 0; s < 3; ++s)
        row->_flagStripes.push_back(
            Box("Stripe" + std::to_string(s), &row->_countryFlag->Owner(), {0.5f, 0.5f}, {0, 0}, {0, 0}, kWhite));
    row->_playerNameText = Label("Name", o, "", 24, kInk, {0, 0.5f}, {168, 0}, {260, 40});
    row->_playerNameText->alignment = engine::TextAnchor::MiddleLeft;
    row->_outerFrame->Owner().SetActive(false);
    return row;
}

}  // namespace

Leaderboard::UI::LeaderboardTableElement* BuildLeaderboardTable(
    SceneObject* parent, const Leaderboard::Scripts::LeaderboardContent& content) {
    using Frame = Leaderboard::UI::LeaderboardCompetitorsFrame;
    auto* o = engine::CreateObject("LeaderboardTable", parent);
    Place(o, {0.5f, 0.5f}, {0, 0}, {500, 420});
    o->AddComponent<engine::Image>()->color = kCard;
    o->GetComponent<engine::Image>()->raycastTarget = false;
    auto* table = o->AddComponent<Leaderboard::UI::LeaderboardTableElement>();
    table->_leagueData = content.leagues;

    const float spacing = 76.0f;
    const float first = -spacing * static_cast<float>(content.leagues.size() - 1) / 2.0f;
    for (std::size_t i = 0; i < content.leagues.size(); ++i)
        table->_leagueIndicatorElements.push_back(
            BuildCup(o, content.leagues[i].LeagueName, first + spacing * static_cast<float>(i)));
    table->_leagueIndicatorText = Label("LeagueCaption", o, "", 28, kInk, {0.5f, 1}, {0, -96}, {480, 36});

    // Five rows of 47 with gaps of 8.5: 277.5 units, the frame's wrap distance.
    auto* frameObject = engine::CreateObject("Competitors", o);
    Place(frameObject, {0.5f, 0}, {0, 24}, {460, 5 * Frame::OneUnitMovementAmount});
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
    for (auto& row : frame->_competitorElements) {
        auto* rect = row->GetComponent<engine::RectTransform>();
        rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
        rect->pivot = {0.5f, 0.5f};
    }
    table->_competitorsFrame = frame;
    return table;
}

CurrencyElement* BuildCurrencyElement(SceneObject* parent) {
    auto* body = Box("CurrencyElement", parent, {1, 1}, {-24, -24}, {200, 60}, Color{0.16f, 0.13f, 0.2f, 0.85f});
    auto* o = &body->Owner();
    auto* counter = o->AddComponent<CurrencyElement>();
    counter->_coinContainer = o->GetComponent<engine::RectTransform>();
    auto* coin = Box("CoinIcon", o, {0, 0.5f}, {12, 0}, {36, 36}, kGold);
    Box("Inner", &coin->Owner(), {0.5f, 0.5f}, {0, 0}, {20, 20}, Color{0.85f, 0.6f, 0.12f, 1});
    counter->_currencyText = Label("Amount", o, "0", 30, kWhite, {1, 0.5f}, {-14, 0}, {130, 44});
    counter->_currencyText->alignment = engine::TextAnchor::MiddleRight;
    return counter;
}

MovingCoinAnimator* BuildMovingCoinAnimator(SceneObject* parent, engine::RectTransform* target, int coins) {
    auto* o = engine::CreateObject("MovingCoins", parent);
    Place(o, {0.5f, 0.5f}, {0, 0}, {10, 10});
    auto* animator = o->AddComponent<MovingCoinAnimator>();
    for (int i = 0; i < coins; ++i) {
        auto* coin = Box("Coin" + std::to_string(i), o, {0.5f, 0.5f}, {0, 0}, {34, 34}, kGold);
        Box("Inner", &coin->Owner(), {0.5f, 0.5f}, {0, 0}, {18, 18}, Color{0.85f, 0.6f, 0.12f, 1});
        coin->Owner().SetActive(false);
        animator->_coins.push_back(coin->GetRectTransform());
    }
    // The counter's icon itself is the anchor, so the coins find it wherever the counter is.
    animator->_targetPosition = target;
    return animator;
}

}  // namespace Hushvale::ScreensLayout

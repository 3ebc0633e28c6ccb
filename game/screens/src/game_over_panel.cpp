/*
 * Runs the game-over screen from the dropping banner to the paid reward. The first Open builds one
 * of two layouts, with or without ads, and each Open refreshes the contents and drops the banner.
 * Its landing plays the league table's climb, if there is one, then grows the hidden elements and
 * unlocks the buttons. A claim, a reject or a watched video sets _claimed, and Exit then flies the
 * coins, grants what is still owed and calls OnCompleted. _resultEarnedAmount carries the chosen
 * amount through all of this.
 */
#include "game/screens/game_over_panel.hpp"

#include <fmt/format.h>

#include "engine/application.hpp"
#include "engine/preferences.hpp"
#include "engine/random.hpp"
#include "engine/ui_tweens.hpp"
#include "game/flow/level_outcome.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "game/screens/ui_positions.hpp"
#include "numbers/kilo_formatter.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

namespace {

std::string Kilo(int value) {
    return Scivex::FloatingPoint::KiloFormatter::KiloFormat(static_cast<std::int32_t>(value));
}

// Passes null through, so an unset reference can go straight into Hide or SetActive.
engine::SceneObject* ObjectOf(const engine::Component* c) { return c != nullptr ? &c->Owner() : nullptr; }

void SetScale(engine::SceneObject* o, float s) {
    if (o != nullptr) o->GetTransform().SetLocalScale({s, s, 1});
}

void SetActive(engine::SceneObject* o, bool on) {
    if (o != nullptr) o->SetActive(on);
}

}  // namespace

// Sets the amount Exit will pay together with its label, so that the two agree.
void GameOverPanel::SetResultEarnedAmount(int value) {
    _resultEarnedAmount = value;
    if (auto* text = _multipliedAmountText.Get()) text->text = Kilo(value);
}

void GameOverPanel::Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) {
    auto params = std::dynamic_pointer_cast<GameOverPanelParams>(panelParams);
    if (!params) {
        _log.Debug("Panel params required for opening the GameOverPanel.");
        return;
    }
    // -1 means that no amount was given: a draw of 137 becomes 1370 coins. It is written into the
    // shared params, so whoever else holds them sees the same amount.
    if (params->EarnedCoin == -1) params->EarnedCoin = engine::Random::Range(100, 200) * 10;
    _params = params;
    // Build subscribes the button clicks, so a second run would double them. The ad and
    // leaderboard flags must therefore be set before the first Open.
    if (_isFirstOpen) {
        Build();
        _isFirstOpen = false;
    }
    Refresh();
    PanelView::Open(panelParams);
    OnOpened();
}

// Scales the element to zero and remembers it for GrowShrinkedElements and OnClosed. An element
// already on the list is not added twice, so it gets one growing tween.
void GameOverPanel::Hide(engine::SceneObject* element) {
    if (element == nullptr) return;
    SetScale(element, 0.0f);
    for (auto& known : _shrinkedElements)
        if (known.Get() == element) return;
    _shrinkedElements.emplace_back(element);
}

void GameOverPanel::Build() {
    // 1. The claim button of the active layout.
    _claimButton = _adsAvailable ? _uiGroupWithAd.ClaimButton : _uiGroupWithNoAd.ClaimButton;
    if (auto* claim = _claimButton.Get()) {
        if (_adsAvailable) {
            claim->onClick.Subscribe(this, &GameOverPanel::RequestRewardedVideo);
        } else {
            claim->onClick.Subscribe(this, &GameOverPanel::OnClaimButtonClicked);
        }
        Hide(&claim->Owner());
    }
    // 2. The reject button, only with ads.
    if (auto* reject = _rejectButton.Get()) {
        reject->Owner().SetActive(_adsAvailable);
        if (_adsAvailable) {
            reject->onClick.Subscribe(this, &GameOverPanel::OnRejectButtonClicked);
            // Not through Hide: the reject button must stay off the shrunken list, because it
            // appears later than the rest, on a delay of its own.
            SetScale(&reject->Owner(), 0.0f);
            // With a league table the delay starts in OnBannerLanded instead, once the climb has
            // played.
            if (!_isLeaderboardActive) ShowRejectButtonLater();
        }
    }
    // 3. The layout's groups; the other layout stays out of sight.
    if (_adsAvailable) {
        Hide(ObjectOf(_uiGroupWithAd.MultiplierArea.Get()));
        Hide(ObjectOf(_uiGroupWithAd.EarnedAmountArea.Get()));
        SetActive(_uiGroupWithAd.GroupMainObject.Get(), true);
        SetActive(_uiGroupWithNoAd.GroupMainObject.Get(), false);
    } else {
        Hide(ObjectOf(_uiGroupWithNoAd.EarnedAmountArea.Get()));
        SetActive(_uiGroupWithNoAd.GroupMainObject.Get(), true);
        SetActive(_uiGroupWithAd.GroupMainObject.Get(), false);
    }
    // 4. The coin counter and the earned amount.
    Hide(ObjectOf(_currencyElement.Get()));
    _earnedAmountText = _adsAvailable ? _uiGroupWithAd.EarnedAmountText : _uiGroupWithNoAd.EarnedAmountText;
    // 5. The multiplier labels.
    if (_adsAvailable)
        for (auto& field : _multiplierFields)
            if (auto* text = field.FieldText.Get()) text->text = "x" + std::to_string(field.MultiplierValue);
    // 6. The result message.
    Hide(ObjectOf(_levelCompleteMessage.Get()));
    // 7. The league table, or the emoji.
    if (auto* table = _leaderboardTableElement.Get(); _isLeaderboardActive && table != nullptr) {
        if (auto* rect = table->GetComponent<engine::RectTransform>())
            rect->anchoredPosition = _adsAvailable ? engine::Vector2{0, 165} : engine::Vector2{0, 50};
        table->Owner().SetActive(true);
        table->Initialize();
        SetActive(ObjectOf(_emojiArea.Get()), false);
    } else if (auto* emoji = _emojiArea.Get()) {
        emoji->anchoredPosition = _adsAvailable ? engine::Vector2{0, 150} : engine::Vector2{0, 50};
        emoji->Owner().SetActive(true);
        Hide(&emoji->Owner());
        if (auto* t = _leaderboardTableElement.Get()) t->Owner().SetActive(false);
    }
    // 8. Where the coins burst from.
    if (auto* coins = _movingCoin.Get())
        coins->SetInitialTransform(_adsAvailable ? _uiGroupWithAd.InitialCoinTransform.Get()
                                                 : _uiGroupWithNoAd.InitialCoinTransform.Get());
}

// Blocking also stops the gauge, which freezes _resultEarnedAmount at the multiplier reached; a
// claim by video relies on that. Unblocking starts the gauge again from its start position.
void GameOverPanel::BlockInteraction(bool blocked) {
    if (_adsAvailable) ToggleGaugeMovement(!blocked);
    if (auto* claim = _claimButton.Get()) claim->SetInteractable(!blocked);
    if (auto* reject = _rejectButton.Get()) reject->SetInteractable(!blocked);
}

// Puts a possibly reused panel back to its opening state. The buttons stay blocked from here until
// the hidden elements have grown, so nothing can be claimed during the entrance.
void GameOverPanel::Refresh() {
    _claimed = false;
    BlockInteraction(true);
    if (auto* text = _earnedAmountText.Get()) text->text = "+" + std::to_string(_params->EarnedCoin);
    SetResultEarnedAmount(_params->EarnedCoin);
    if (auto* message = _levelCompleteMessage.Get())
        message->text = _params->IsSuccess
                            ? fmt::format("LEVEL {0}\nCOMPLETED!",
                                          _params->Level > 0 ? _params->Level : PlayerData::Instance().PlayerLevel())
                            : std::string("TRY\nAGAIN");
    // BlockInteraction above has just stopped the gauge; it is started again so that it already
    // swings while the buttons are still blocked.
    if (_adsAvailable) ToggleGaugeMovement(true);

    if (auto* table = _leaderboardTableElement.Get(); _isLeaderboardActive && table != nullptr) {
        // A decided outcome brings its stored climb; otherwise the table plans one itself.
        if (_params->League) table->ShowMove(*_params->League);
        else table->UpdateLeaderboard();
    } else if (_params->IsSuccess) {
        if (auto* rays = _emojiBackground.Get()) {
            rays->Owner().SetActive(true);
            if (auto* image = _emojiImage.Get()) image->sprite = _victoryEmoji;
            // The rotation loops without end, so the one from an earlier opening has to go before
            // a new one starts on the same object.
            _emojiBackgroundTweener.Kill();
            rays->Owner().GetTransform().SetLocalEulerAngles({0, 0, 0});
            _emojiBackgroundTweener = engine::Tweens()
                                          .RotateLocal(&rays->Owner(), {0, 0, 360}, 5.0f)
                                          .SetEase(engine::Ease::Linear)
                                          .SetLoops(-1, engine::LoopType::Restart);
        } else if (auto* image = _emojiImage.Get()) {
            image->sprite = _victoryEmoji;
        }
    } else {
        SetActive(ObjectOf(_emojiBackground.Get()), false);
        if (auto* image = _emojiImage.Get()) image->sprite = _defeatEmoji;
    }

    // Exit switched these off, and Build does not run again to bring them back.
    SetActive(ObjectOf(_claimButton.Get()), true);
    if (_adsAvailable) {
        SetActive(ObjectOf(_uiGroupWithAd.MultiplierArea.Get()), true);
        SetActive(ObjectOf(_rejectButton.Get()), true);
    }

    // The banner drops to y = 0 from wherever it stands; OnClosed lifts it to 225 for the next
    // opening. Without a banner the sequence goes on at once.
    if (auto* top = _topArea.Get()) {
        engine::Ref<GameOverPanel> self(this);
        engine::Tweens()
            .To(
                top, [top] { return top->anchoredPosition.y; }, [top](float y) { top->anchoredPosition.y = y; }, 0.0f,
                TopPanelDropTime)
            .SetEase(engine::Ease::InExpo)
            .OnComplete([self] {
                if (auto* panel = self.Get()) panel->OnBannerLanded();
            });
    } else {
        OnBannerLanded();
    }
}

// The step after the banner: with a league table everything else waits for its animation,
// otherwise the elements grow right away.
void GameOverPanel::OnBannerLanded() {
    auto* table = _leaderboardTableElement.Get();
    if (!_isLeaderboardActive || table == nullptr) {
        GrowShrinkedElements();
        return;
    }
    engine::Ref<GameOverPanel> self(this);
    table->PlayUpdateAnimation([self] {
        if (auto* panel = self.Get()) {
            panel->ShowRejectButtonLater();
            panel->GrowShrinkedElements();
        }
    });
}

void GameOverPanel::ShowRejectButtonLater() {
    if (auto* reject = _rejectButton.Get(); reject != nullptr && _adsAvailable)
        engine::Tweens().Scale(&reject->Owner(), {1, 1, 1}, 0.25f).SetDelay(2.0f);
}

// Grows what Hide shrank, skipping destroyed elements. The buttons are unlocked from the tweens'
// completions, so at least one living element must be on the list. Each completion calls
// BlockInteraction(false), which has to tolerate the repetition.
void GameOverPanel::GrowShrinkedElements() {
    engine::Ref<GameOverPanel> self(this);
    for (auto& element : _shrinkedElements) {
        auto* o = element.Get();
        if (o == nullptr) continue;
        engine::Tweens()
            .Scale(o, {1, 1, 1}, ShrinkElementsExpansionTime)
            .SetEase(engine::Ease::OutExpo)
            .OnComplete([self] {
                // A claim made meanwhile keeps the buttons blocked.
                if (auto* panel = self.Get(); panel != nullptr && !panel->_claimed) panel->BlockInteraction(false);
            });
    }
}

// Starts or stops the swing between the two anchors, 0.6 s each way. The old tween is killed in
// both cases, so repeated calls leave one running at most. Each update recomputes the reward
// through OnGaugeMoved.
void GameOverPanel::ToggleGaugeMovement(bool on) {
    _gaugeTween.Kill();
    auto* gauge = _uiGroupWithAd.MultiplierGauge.Get();
    if (gauge == nullptr) return;
    engine::Tweens().KillTweensOf(gauge);
    if (!on) return;
    auto* start = _uiGroupWithAd.MultiplierGaugeStartPos.Get();
    auto* end = _uiGroupWithAd.MultiplierGaugeEndPos.Get();
    if (start == nullptr || end == nullptr) return;
    // The yoyo swings between where the tween begins and its end, so starting from a halted
    // position would shorten the range.
    gauge->anchoredPosition = start->anchoredPosition;
    engine::Ref<GameOverPanel> self(this);
    _gaugeTween = engine::DOAnchorPos(gauge, end->anchoredPosition, 0.6f)
                      .SetEase(engine::Ease::Linear)
                      .SetSnapping(true)
                      .SetLoops(-1, engine::LoopType::Yoyo)
                      .SetUpdate(true)
                      .OnUpdate([self] {
                          if (auto* panel = self.Get()) panel->OnGaugeMoved();
                      });
}

// Picks the first field whose pivot lies right of the gauge, so _multiplierFields must be ordered
// from left to right. With pivots at 100, 200 and 300 and multipliers 2, 3 and 5, a gauge at 150
// gives 3, and 1000 earned coins become 3000. Beyond the last pivot the last multiplier holds.
// Screen positions are compared because anchored ones depend on each element's parent and anchors.
void GameOverPanel::OnGaugeMoved() {
    auto* gauge = _uiGroupWithAd.MultiplierGauge.Get();
    if (gauge == nullptr || _multiplierFields.empty() || !_params) return;
    const float x = ScreenPivot(*gauge).x;
    int multiplier = _multiplierFields.back().MultiplierValue;
    for (auto& field : _multiplierFields) {
        auto* rect = field.Field.Get();
        if (rect != nullptr && ScreenPivot(*rect).x > x) {
            multiplier = field.MultiplierValue;
            break;
        }
    }
    SetResultEarnedAmount(multiplier * _params->EarnedCoin);
}

// Changes only the label: _resultEarnedAmount keeps its value, since Exit reads it right after.
// The starting value is copied, so the count begins at the chosen amount even where the label
// showed the plain one.
void GameOverPanel::CountDownEarnedAmount() {
    engine::Ref<engine::Text> text = _earnedAmountText;
    const int from = _resultEarnedAmount;
    engine::Tweens()
        .To(
            &Owner(), [from] { return from; },
            [text](int value) {
                if (auto* t = text.Get()) t->text = Kilo(value);
            },
            0, 1.0f)
        .SetEase(engine::Ease::OutCubic)
        .SetUpdate(true);
}

void GameOverPanel::OnClaimButtonClicked() {
    if (_claimed || !_params) return;
    // Shared by the claim, reject and video paths, so one opening pays out once.
    _claimed = true;
    BlockInteraction(true);
    CountDownEarnedAmount();
    Exit();
}

void GameOverPanel::OnRejectButtonClicked() {
    if (_claimed || !_params) return;
    _claimed = true;
    BlockInteraction(true);
    // Drops the multiplier: with 1000 earned and the gauge at 3, the result goes from 3000 back to
    // 1000. The gauge must be stopped first, or its next update would overwrite this.
    SetResultEarnedAmount(_params->EarnedCoin);
    CountDownEarnedAmount();
    Exit();
}

void GameOverPanel::RequestRewardedVideo() {
    // Without a service the panel waits, as the layout with ads always has.
    if (_claimed || !_params || RewardedVideoService == nullptr) return;
    // Set before the video is requested, so that no button can start a second payout while it
    // plays; OnAdResulted clears it if the video was not watched.
    _claimed = true;
    BlockInteraction(true);
    engine::Ref<GameOverPanel> self(this);
    RewardedVideoService->ShowRewardedVideo([self](bool watched) {
        if (auto* panel = self.Get()) panel->OnAdResulted(watched);
    });
}

void GameOverPanel::OnAdResulted(bool isRewardedWatched) {
    // A result with no claim pending, for instance after Refresh has cleared the flag, is ignored.
    if (!_claimed || !_params) return;
    if (!isRewardedWatched) {
        // Not watched: back to choosing.
        _claimed = false;
        BlockInteraction(false);
        return;
    }
    CountDownEarnedAmount();
    Exit();
}

// Pays out and leaves. The callbacks capture values and the shared params instead of the panel, so
// they still work if it is gone before the coins land.
void GameOverPanel::Exit() {
    SetActive(ObjectOf(_uiGroupWithAd.MultiplierArea.Get()), false);
    SetActive(ObjectOf(_claimButton.Get()), false);
    SetActive(ObjectOf(_rejectButton.Get()), false);
    const int amount = _resultEarnedAmount;
    auto params = _params;
    auto* coins = _movingCoin.Get();
    // What the outcome did not grant already (a multiplied reward is chosen only now) is stored at once.
    const int extra = amount - (params ? params->GrantedCoin : 0);
    // Runs when the first coin arrives. With 1000 coins granted beforehand and a result of 3000,
    // 2000 are added; a rejected multiplier leaves 0, and then nothing is written and only the
    // coin display is brought up to date.
    auto grant = [extra] {
        if (extra != 0) {
            engine::PreferenceBatch batch(engine::Prefs());
            auto& player = PlayerData::Instance();
            player.SetCurrencyAmount(player.CurrencyAmount() + extra);
            ZelStats::PlayerStats::SaveDirtyStats();
        }
        LevelOutcomes::ShowCoins();
    };
    // Runs when the last coin arrives and leaves a second before OnCompleted.
    auto finish = [params] {
        VantorUtilities::CoroutineController::DoAfterGivenTime(
            1.0f,
            [params] {
                if (params && params->OnCompleted) params->OnCompleted();
            },
            std::nullopt, false, false);
    };
    if (coins == nullptr || coins->_coins.empty()) {
        // No coins to fly: grant and finish as if they had landed.
        grant();
        finish();
        return;
    }
    coins->Move(grant, finish);
}

void GameOverPanel::Close() { PanelView::Close(); }

// Restores the start of the entrance, since a later Open skips Build: hidden elements return to
// zero scale and the banner to its raised place.
void GameOverPanel::OnClosed() {
    PanelView::OnClosed();
    if (auto* table = _leaderboardTableElement.Get(); _isLeaderboardActive && table != nullptr) table->Reset();
    for (auto& element : _shrinkedElements) SetScale(element.Get(), 0.0f);
    if (auto* top = _topArea.Get()) top->anchoredPosition = {0, 225};
}

}  // namespace Hushvale

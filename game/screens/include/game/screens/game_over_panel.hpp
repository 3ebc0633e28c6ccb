#pragma once
// The end-of-level screen: drops in its banner, shows the result and the league table (or an emoji),
// and lets the player claim the coins, which fly into the coin counter and are added to the balance.
// Two layouts: with rewarded ads a moving gauge over multiplier fields picks a multiplied reward and
// a reject button takes the plain one; without ads a single claim button takes the plain reward.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/flow/game_over_panel_params.hpp"
#include "game/screens/leaderboard_table_element.hpp"
#include "game/screens/moving_coin_animator.hpp"
#include "navigation/panel_view.hpp"
#include "runtime/vor_log.hpp"

namespace Hushvale {

// Marks rewarded-ad buttons; no behaviour of its own.
class RewardedButtonBehaviour : public engine::Component {};

// Shows a rewarded video and says whether it was watched to the end. No such service ships with the
// game; with none set the ad layout's claim button leaves the panel waiting.
class IRewardedVideoService {
public:
    virtual ~IRewardedVideoService() = default;
    virtual void ShowRewardedVideo(std::function<void(bool isRewardedWatched)> onResult) = 0;
};

class GameOverPanel : public VantorNavigation::PanelView {
public:
    static constexpr float TopPanelDropTime = 0.35f;
    static constexpr float ShrinkElementsExpansionTime = 0.2f;

    struct MultiplierField {
        engine::Ref<engine::RectTransform> Field;
        engine::Ref<engine::Text> FieldText;
        int MultiplierValue = 1;
    };
    struct AdGroup {
        engine::Ref<engine::RectTransform> MultiplierArea;
        engine::Ref<engine::RectTransform> EarnedAmountArea;
        engine::Ref<engine::SceneObject> GroupMainObject;
        engine::Ref<engine::Text> EarnedAmountText;
        engine::Ref<engine::Button> ClaimButton;
        engine::Ref<engine::RectTransform> MultiplierGauge;
        engine::Ref<engine::RectTransform> MultiplierGaugeStartPos;
        engine::Ref<engine::RectTransform> MultiplierGaugeEndPos;
        engine::Ref<engine::RectTransform> InitialCoinTransform;
    };
    struct NonAdGroup {
        engine::Ref<engine::RectTransform> EarnedAmountArea;
        engine::Ref<engine::SceneObject> GroupMainObject;
        engine::Ref<engine::Button> ClaimButton;
        engine::Ref<engine::Text> EarnedAmountText;
        engine::Ref<engine::RectTransform> InitialCoinTransform;
    };

    // Scene content.
    std::string _victoryEmoji;
    std::string _defeatEmoji;
    std::vector<MultiplierField> _multiplierFields;
    engine::Ref<engine::RectTransform> _topArea;
    engine::Ref<engine::RectTransform> _currencyElement;
    engine::Ref<engine::RectTransform> _emojiArea;
    engine::Ref<engine::Text> _levelCompleteMessage;
    engine::Ref<engine::RectTransform> _emojiBackground;
    engine::Ref<engine::Image> _emojiImage;
    engine::Ref<MovingCoinAnimator> _movingCoin;
    engine::Ref<engine::Button> _rejectButton;
    engine::Ref<engine::Text> _multipliedAmountText;
    AdGroup _uiGroupWithAd;
    NonAdGroup _uiGroupWithNoAd;
    engine::Ref<Trialkit::VantorFakeLeaderboard::UI::LeaderboardTableElement> _leaderboardTableElement;
    bool _isLeaderboardActive = true;
    bool _adsAvailable = false;
    std::shared_ptr<IRewardedVideoService> RewardedVideoService;

    void Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) override;
    void Close() override;
    void OnClosed() override;

    void OnClaimButtonClicked();
    void RequestRewardedVideo();
    void OnRejectButtonClicked();
    void OnAdResulted(bool isRewardedWatched);

    Trialkit::VantorFakeLeaderboard::UI::LeaderboardTableElement* LeaderboardTableElement() const {
        return _leaderboardTableElement.Get();
    }
    int ResultEarnedAmount() const { return _resultEarnedAmount; }
    void SetResultEarnedAmount(int value);
    const std::shared_ptr<GameOverPanelParams>& Params() const { return _params; }
    const std::vector<engine::Ref<engine::SceneObject>>& ShrinkedElements() const { return _shrinkedElements; }
    engine::Button* ClaimButton() const { return _claimButton.Get(); }
    engine::Text* EarnedAmountText() const { return _earnedAmountText.Get(); }

private:
    void Build();
    void Refresh();
    void Hide(engine::SceneObject* element);
    void BlockInteraction(bool blocked);
    void ToggleGaugeMovement(bool on);
    void OnGaugeMoved();
    void GrowShrinkedElements();
    void OnBannerLanded();
    void ShowRejectButtonLater();
    void CountDownEarnedAmount();
    void Exit();

    VantorUtilities::VorLog _log{"GameOverPanel", VantorUtilities::DebugLevels::Debug};
    std::vector<engine::Ref<engine::SceneObject>> _shrinkedElements;
    std::shared_ptr<GameOverPanelParams> _params;
    engine::Ref<engine::Text> _earnedAmountText;
    engine::Ref<engine::Button> _claimButton;
    engine::Tween _emojiBackgroundTweener;
    engine::Tween _gaugeTween;
    bool _isFirstOpen = true;
    bool _claimed = false;  // one claim per opening
    int _resultEarnedAmount = 0;
};

}  // namespace Hushvale

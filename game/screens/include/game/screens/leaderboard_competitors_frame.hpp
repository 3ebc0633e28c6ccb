#pragma once
// The scrolling rows of the league table. The player's row stays put and counts its rank down while
// the other rows scroll past it, wrapping to the top with fresh names and better ranks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/screens/leaderboard_competitor_element.hpp"
#include "game/screens/leaderboard_database.hpp"

namespace Trialkit::VantorFakeLeaderboard::UI {

class LeaderboardCompetitorsFrame : public engine::Component {
public:
    static constexpr float CompetitorElementScaleAmount = 1.1f;
    static constexpr float CompetitorElementScaleTime = 0.5f;
    static constexpr float CompetitorElementHeight = 47.0f;
    static constexpr float GapBetweenCompetitorElements = 8.5f;
    static constexpr float BottomToTopTransferringGap = 138.75f;
    static constexpr float OneUnitMovementAmount = 55.5f;
    static constexpr float CompetitorElementCountAboveTheFirstPosition = 1.0f;

    engine::Event<> OrderingCompleted;

    Scripts::LeaderboardDatabase _database;
    engine::Ref<engine::RectTransform> _selfRectTransform;
    // Top to bottom.
    std::vector<engine::Ref<LeaderboardCompetitorElement>> _competitorElements;

    void ReorderCompetitors(std::function<void()> onSequenceCompleted);
    void UpdateProgress(int playerCurrentPosition, float movementTime, int progressAmount);
    void Reset();

    LeaderboardCompetitorElement* PlayerElement() const { return _playerElement.Get(); }
    int PlayerArrayPosition() const { return _playerArrayPosition; }
    float ReorderingTime() const { return _reorderingTime; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void SetRows(int playerCurrentPosition, int progressAmount);
    void OnSentToTop(LeaderboardCompetitorElement* row);
    void Bind();
    // The names on the rows but `except`.
    std::vector<std::string> ShownNames(const LeaderboardCompetitorElement* except) const;

    engine::Ref<LeaderboardCompetitorElement> _playerElement;
    float _reorderingTime = 0.0f;
    int _progressAmount = 0;
    int _playerNewPosition = 0;
    int _playerArrayPosition = 1;
    bool _bound = false;                 // once, even when there were no rows to listen to
    engine::SubscriptionSet _sentToTop;  // the rows', from Bind to OnDestroy
};

}  // namespace Trialkit::VantorFakeLeaderboard::UI

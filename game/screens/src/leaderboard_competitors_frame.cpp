/*
 * Animates the player's climb through a small set of reused leaderboard rows. UpdateProgress lays
 * the rows out around the starting position and stores the time and gain; ReorderCompetitors then
 * plays the movement from those stored values, so it has to come second. While the rows scroll, a
 * row that reports being sent to the top gets a new competitor and a position further up the
 * table.
 */
#include "game/screens/leaderboard_competitors_frame.hpp"

#include <algorithm>

#include "engine/tween.hpp"
#include "game/screens/list_extensions.hpp"

namespace Trialkit::VantorFakeLeaderboard::UI {

void LeaderboardCompetitorsFrame::Start() { Bind(); }

// Names now on the rows, leaving out the given row so that its own old name doesn't count as
// taken. Rows without a name are skipped.
std::vector<std::string> LeaderboardCompetitorsFrame::ShownNames(const LeaderboardCompetitorElement* except) const {
    std::vector<std::string> shown;
    for (const auto& row : _competitorElements)
        if (const auto* r = row.Get(); r != nullptr && r != except && !r->Name().empty()) shown.push_back(r->Name());
    return shown;
}

void LeaderboardCompetitorsFrame::Bind() {
    // Both Start and UpdateProgress call this, in whichever order they come; the flag keeps the
    // rows from being subscribed twice.
    if (_bound) return;
    _bound = true;
    for (auto& row : _competitorElements)
        if (auto* r = row.Get())
            _sentToTop.Add(r->SentToTop.Subscribe(this, &LeaderboardCompetitorsFrame::OnSentToTop));
}

void LeaderboardCompetitorsFrame::OnDestroy() {
    if (!_bound) return;
    _sentToTop.Clear();
    _bound = false;
}

void LeaderboardCompetitorsFrame::UpdateProgress(int playerCurrentPosition, float movementTime, int progressAmount) {
    Bind();
    _reorderingTime = movementTime;
    _progressAmount = progressAmount;
    SetRows(playerCurrentPosition, progressAmount);
}

void LeaderboardCompetitorsFrame::SetRows(int playerCurrentPosition, int progressAmount) {
    _playerNewPosition = playerCurrentPosition - progressAmount;
    // The player takes index 1 or 2. A new position of 1 or 2 gives index 1, and 3 or more gives
    // index 2, so there is a row above the player even in first place.
    _playerArrayPosition = std::clamp(_playerNewPosition, 2, 3) - 1;
    for (std::size_t i = 0; i < _competitorElements.size(); ++i) {
        auto* row = _competitorElements[i].Get();
        if (row == nullptr) continue;
        const bool isPlayer = static_cast<int>(i) == _playerArrayPosition;
        if (isPlayer) {
            _playerElement = row;
            row->Owner().SetAsLastSibling();  // drawn over the rows that scroll past it
        }
        row->SetElementMask(!isPlayer);
        row->SetIsPlayer(isPlayer);
        if (isPlayer) {
            // The outer frame is for a player who will reach first place.
            row->SetOuterFrame(_playerNewPosition == 1);
        } else {
            row->HideOuterFrame();
        }
        const std::string name = _database.GetName(isPlayer, ShownNames(row));
        // Rows show the table before the climb. With the player going from 10 to 6, the index is
        // 2, so the rows read 8, 9, 10, 11 and so on.
        row->SetData(name, playerCurrentPosition + static_cast<int>(i) - _playerArrayPosition,
                     _database.GetFlagOf(isPlayer, name));
    }
}

void LeaderboardCompetitorsFrame::ReorderCompetitors(std::function<void()> onSequenceCompleted) {
    auto* player = _playerElement.Get();
    // No player row exists until SetRows has picked one; the callback still runs, so the caller
    // isn't left waiting.
    if (player == nullptr) {
        if (onSequenceCompleted) onSequenceCompleted();
        return;
    }
    // The callbacks run later, when the frame or the row may be gone, so they hold references that
    // are checked on use.
    engine::Ref<LeaderboardCompetitorsFrame> self(this);
    engine::Ref<LeaderboardCompetitorElement> playerRef(player);
    auto& tweens = engine::Tweens();
    auto sequence = tweens.CreateSequence();
    sequence.Append(tweens.Scale(&player->Owner(), engine::Vector3{1.1f, 1.1f, 1.0f}, CompetitorElementScaleTime)
                        .SetEase(engine::Ease::Linear)
                        .OnComplete([self] {
                            auto* frame = self.Get();
                            if (frame == nullptr) return;
                            const int count = static_cast<int>(frame->_competitorElements.size());
                            auto* playerRow = frame->_playerElement.Get();
                            if (playerRow != nullptr)
                                playerRow->UpdatePosition(frame->_playerNewPosition, frame->_reorderingTime);
                            for (int i = 0; i < count; ++i) {
                                auto* row = frame->_competitorElements[static_cast<std::size_t>(i)].Get();
                                if (row == nullptr || row == playerRow) continue;
                                // Counts how many rows above the player this one is, wrapping
                                // round: with five rows and the player at index 2, index 1 gives 1
                                // and index 3 gives 4.
                                int distance = frame->_playerArrayPosition - i;
                                if (distance < 0) distance += count;
                                // A row the player passes drops one place. With five rows, a
                                // player at 10 and a gain of 1, just the row at distance 1
                                // qualifies, so 9 becomes 10 and the others keep their numbers.
                                const int margin = distance <= frame->_progressAmount % count ? 1 : 0;
                                row->SetPosition(row->Position() + margin);
                                // The full travel range divided by the row count is one row's
                                // share; it is multiplied by the gain, and rows that drop a place
                                // move one unit more.
                                const float amount = static_cast<float>(frame->_progressAmount) *
                                                         (2.0f * BottomToTopTransferringGap) /
                                                         static_cast<float>(count) +
                                                     static_cast<float>(margin) * OneUnitMovementAmount;
                                row->StartMoving(amount, frame->_reorderingTime, -BottomToTopTransferringGap,
                                                 BottomToTopTransferringGap);
                            }
                        }));
    // The rows start moving when the scale-up ends, so this pause covers their travel before the
    // player shrinks back.
    sequence.AppendInterval(_reorderingTime);
    sequence.Append(tweens.Scale(&player->Owner(), engine::Vector3{1, 1, 1}, CompetitorElementScaleTime)
                        .SetEase(engine::Ease::Linear)
                        .OnComplete([self, playerRef] {
                            if (auto* frame = self.Get()) frame->OrderingCompleted.Raise();
                            if (auto* row = playerRef.Get()) row->SetElementMask(false);
                        }));
    sequence.OnComplete([onSequenceCompleted] {
        if (onSequenceCompleted) onSequenceCompleted();
    });
}

// A recycled row stands for someone a whole set of rows higher: with five rows, 12 becomes 7. It
// gets a name not shown elsewhere and the flag belonging to that name.
void LeaderboardCompetitorsFrame::OnSentToTop(LeaderboardCompetitorElement* row) {
    const int count = static_cast<int>(_competitorElements.size());
    if (Scripts::ListExtensions::IndexOf(_competitorElements, row) < 0) return;
    const std::string name = _database.GetName(row->IsPlayer(), ShownNames(row));
    row->SetData(name, row->Position() - count, _database.GetFlagOf(row->IsPlayer(), name));
}

void LeaderboardCompetitorsFrame::Reset() {
    for (auto& row : _competitorElements)
        if (auto* r = row.Get()) r->Reset();
}

}  // namespace Trialkit::VantorFakeLeaderboard::UI

/*
 * Draws one leaderboard row with its name, place and striped flag, and scrolls it downwards.
 * StartMoving sets speed, time and bounds, and Update then moves the row each frame until the time
 * is used up. A row that passes the lower bound reappears at the upper one and raises SentToTop,
 * so that the listener can give it new data.
 */
#include "game/screens/leaderboard_competitor_element.hpp"

#include <algorithm>

#include "engine/time.hpp"
#include "engine/tween.hpp"

namespace Trialkit::VantorFakeLeaderboard::UI {

void LeaderboardCompetitorElement::Awake() {
    if (!_selfRectTransform) _selfRectTransform = GetComponent<engine::RectTransform>();
    if (auto* self = _selfRectTransform.Get()) _initialAnchorPosition = self->anchoredPosition;
}

const std::string& LeaderboardCompetitorElement::Name() const {
    // The method returns a reference, so the empty result needs storage that outlives the call.
    static const std::string none;
    auto* text = _playerNameText.Get();
    return text != nullptr ? text->text : none;
}

void LeaderboardCompetitorElement::WritePosition(int position) {
    if (auto* text = _playerPositionText.Get()) text->text = "#" + std::to_string(position);
}

void LeaderboardCompetitorElement::SetData(const std::string& name, int position, const Scripts::CountryFlag& flag) {
    _position = position;
    if (auto* text = _playerNameText.Get()) text->text = name;
    WritePosition(position);
    // The flag's stripes share its rectangle evenly; stripes beyond the flag's own are hidden.
    auto* base = _countryFlag.Get();
    // A flag without stripes leaves the base colour as it was and hides all the stripe images.
    if (base != nullptr && !flag.stripes.empty()) base->color = flag.stripes.front();
    const std::size_t count = std::min(flag.stripes.size(), _flagStripes.size());
    for (std::size_t i = 0; i < _flagStripes.size(); ++i) {
        auto* stripe = _flagStripes[i].Get();
        if (stripe == nullptr) continue;
        stripe->Owner().SetActive(i < count);
        if (i >= count) continue;
        stripe->color = flag.stripes[i];
        auto* rect = stripe->GetRectTransform();
        if (rect == nullptr) continue;
        // The second of three stripes (i = 1, count = 3) runs from 1/3 to 2/3. The division cannot
        // meet a zero count, because i < count holds here.
        const float from = static_cast<float>(i) / static_cast<float>(count);
        const float to = static_cast<float>(i + 1) / static_cast<float>(count);
        if (flag.vertical) {
            rect->anchorMin = {from, 0};
            rect->anchorMax = {to, 1};
        } else {
            // Anchors count upwards from the bottom, so the range is flipped to put the first
            // stripe on top: with three stripes it covers 2/3 to 1.
            rect->anchorMin = {0, 1 - to};
            rect->anchorMax = {1, 1 - from};
        }
        // With no offset and no extra size, the stripe fills exactly the area between its anchors.
        rect->anchoredPosition = {0, 0};
        rect->sizeDelta = {0, 0};
    }
}

void LeaderboardCompetitorElement::UpdatePosition(int newPosition, float duration) {
    engine::Ref<LeaderboardCompetitorElement> self(this);
    // Only the label counts towards newPosition; _position keeps its old value. The reference lets
    // the tween outlive the row, reading 0 and writing nothing once the row is gone.
    engine::Tweens()
        .To(
            &Owner(), [self] { return self ? self->_position : 0; },
            [self](int value) {
                if (auto* row = self.Get()) row->WritePosition(value);
            },
            newPosition, duration)
        .SetEase(engine::Ease::Linear);
}

void LeaderboardCompetitorElement::StartMoving(float moveAmount, float duration, float lowerBound, float upperBound) {
    _lowerBoundYAxisPosition = lowerBound;
    _upperBoundYAxisPosition = upperBound;
    _targetedMoveTime = duration;
    _totalMoveTime = 0.0f;
    // An amount of 300 over 1.5 s gives 200 units per second, which Update subtracts from y.
    _moveSpeed = duration > 0.0f ? moveAmount / duration : 0.0f;
    _isMoving = true;
    if (duration <= 0.0f) {
        // Nothing to animate: jump the whole way at once.
        _targetedMoveTime = 1.0f;
        _moveSpeed = moveAmount;
    }
}

void LeaderboardCompetitorElement::Update() {
    if (!_isMoving) return;
    auto* self = _selfRectTransform.Get();
    if (self == nullptr) return;
    if (_totalMoveTime < _targetedMoveTime) {
        // The last step is trimmed so that the row travels for exactly the target time.
        const float dt = std::min(engine::Time::DeltaTime(), _targetedMoveTime - _totalMoveTime);
        _totalMoveTime += dt;
        self->anchoredPosition.x = 0.0f;
        self->anchoredPosition.y -= _moveSpeed * dt;
        if (self->anchoredPosition.y <= _lowerBoundYAxisPosition) {
            // The overshoot is carried over so the spacing between rows survives the wrap. With
            // bounds -500 and 500, a row at -510 lands at 490.
            self->anchoredPosition.y = _upperBoundYAxisPosition - (_lowerBoundYAxisPosition - self->anchoredPosition.y);
            // Raised after the jump, so the listener finds the row already at the top.
            SentToTop.Raise(this);
        }
    }
    if (_totalMoveTime >= _targetedMoveTime) {
        _isMoving = false;
        _totalMoveTime = 0.0f;
        SetElementMask(false);
    }
}

void LeaderboardCompetitorElement::SetOuterFrame(bool isFirstPosition) {
    if (auto* frame = _outerFrame.Get()) {
        frame->Owner().SetActive(true);
        frame->color = isFirstPosition ? _outerFrameForFirstPosition : _outerFrameForNonFirstPosition;
    }
}

void LeaderboardCompetitorElement::HideOuterFrame() {
    if (auto* frame = _outerFrame.Get()) frame->Owner().SetActive(false);
}

// Restores the anchor recorded in Awake; the row's texts, flag and frame stay as they are.
void LeaderboardCompetitorElement::Reset() {
    if (auto* self = _selfRectTransform.Get()) self->anchoredPosition = _initialAnchorPosition;
}

}  // namespace Trialkit::VantorFakeLeaderboard::UI

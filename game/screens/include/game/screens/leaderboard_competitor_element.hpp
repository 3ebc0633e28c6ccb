#pragma once
// One row of the league table: a rank, a name and a flag. A moving row slides down at a steady
// speed and, once it passes the lower bound, reappears at the top (SentToTop).
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/screens/country_flags_container.hpp"

namespace Trialkit::VantorFakeLeaderboard::UI {

class LeaderboardCompetitorElement : public engine::Component {
public:
    engine::Event<LeaderboardCompetitorElement*> SentToTop;

    engine::Ref<engine::Text> _playerNameText;
    engine::Ref<engine::Text> _playerPositionText;
    engine::Ref<engine::Image> _background;
    engine::Ref<engine::Image> _outerFrame;
    engine::Ref<engine::Image> _countryFlag;
    // The flag's stripes, drawn over _countryFlag.
    std::vector<engine::Ref<engine::Image>> _flagStripes;
    engine::Ref<engine::RectTransform> _selfRectTransform;
    engine::Color _outerFrameForFirstPosition{0.98f, 0.78f, 0.25f, 1};
    engine::Color _outerFrameForNonFirstPosition{0.25f, 0.62f, 0.66f, 1};

    void SetData(const std::string& name, int position, const Scripts::CountryFlag& flag);
    // Shows a new rank at once, keeping name and flag.
    void SetPosition(int position) {
        _position = position;
        WritePosition(position);
    }
    void UpdatePosition(int newPosition, float duration);
    void StartMoving(float moveAmount, float duration, float lowerBound, float upperBound);
    void SetIsPlayer(bool isPlayer) { _isPlayer = isPlayer; }
    // Whether the row's background and frame are clipped by the frame's mask.
    void SetElementMask(bool masked) { _masked = masked; }
    void SetOuterFrame(bool isFirstPosition);
    void HideOuterFrame();
    // Back to the anchored position it had when it was created.
    void Reset();

    int Position() const { return _position; }
    bool IsPlayer() const { return _isPlayer; }
    bool IsMoving() const { return _isMoving; }
    bool IsMasked() const { return _masked; }
    const std::string& Name() const;
    engine::Vector2 InitialAnchorPosition() const { return _initialAnchorPosition; }

protected:
    void Awake() override;
    void Update() override;

private:
    void WritePosition(int position);

    engine::Vector2 _initialAnchorPosition{0, 0};
    bool _isMoving = false;
    bool _isPlayer = false;
    bool _masked = true;
    float _lowerBoundYAxisPosition = 0.0f;
    float _upperBoundYAxisPosition = 0.0f;
    float _moveSpeed = 0.0f;
    float _targetedMoveTime = 0.0f;
    float _totalMoveTime = 0.0f;
    int _position = 0;
};

}  // namespace Trialkit::VantorFakeLeaderboard::UI

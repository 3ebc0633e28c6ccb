#pragma once
// The type panel's header: the player's title by level, pulsing on the first level of each title,
// and the follower count.
#include <string>

#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class AsmrTypePanel : public engine::Component {
public:
    engine::Ref<engine::Text> _title;
    engine::Ref<engine::Text> _followerCount;

    static std::string TitleFor(int playerLevel);
    static bool PulsesAt(int playerLevel);

    void SetTitle();
    void SetFollowerCount();
    bool IsPulsing() const;

protected:
    void OnEnable() override;

private:
    engine::Tween _pulse;
};

}  // namespace Hushvale

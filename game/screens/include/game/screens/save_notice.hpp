#pragma once
// A small notice over every screen while what the player does is not being stored (a full disk, a
// read-only folder): the game goes on, and the player knows their progress may not survive it.
#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class SaveNotice : public engine::Component {
public:
    static constexpr const char* kPrefix = "Progress is not being saved: ";

    engine::Ref<engine::SceneObject> _notice;  // shown while saving fails
    engine::Ref<engine::Text> _text;

    bool Shown() const;

protected:
    void Update() override;
};

}  // namespace Hushvale

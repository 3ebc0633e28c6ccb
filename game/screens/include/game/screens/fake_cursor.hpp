#pragma once
// A drawn mouse cursor for recording videos of the game: follows the mouse, K and L step through the
// cursor images, Space swaps between the drawn cursor and the system one.
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {
class Application;
}

namespace Hushvale {

// The system's mouse cursor as the window reports it: where it is and whether it is drawn.
// Service of the application: Application::Service<SystemCursor>().
struct SystemCursor {
    explicit SystemCursor(engine::Application&) {}
    engine::Vector2 position;
    bool visible = true;
};

class FakeCursor : public engine::Component {
public:
    std::vector<engine::Ref<engine::SceneObject>> _cursors;
    int currentCursor = 0;
    bool _enabled = false;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void HideAll();
    void ShowCurrent(bool shown);
};

}  // namespace Hushvale

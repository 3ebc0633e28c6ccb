#pragma once
// The game's first scene, built by code: the main camera with its blending brain and confetti, the
// navigation with the loading, in-game and game-over panels, the pointer catcher, the fade, and the
// persistent controllers. The game controller comes last: it opens the loading panel and waits for
// the management client. The debug options are pointed at the scene's game state (GameDebugState).
#include <memory>
#include <string>
#include <vector>

#include "content/item_catalogue.hpp"
#include "engine/application.hpp"
#include "engine/object.hpp"

namespace HushvaleContent {

struct StartupScene {
    std::vector<std::string> levels;  // registered level names, in play order
    std::shared_ptr<const ItemCatalogue> catalogue;
    // The drawn mouse cursor for recording videos, over everything; switched off until a run asks
    // for it (switching it on hides the system cursor).
    engine::Ref<engine::SceneObject> fakeCursor;
};

// Reads the catalogue and registers the levels from contentDir, then builds the scene. Null, with the
// error logged, when the catalogue cannot be read or there is no level.
std::unique_ptr<StartupScene> BuildStartupScene(engine::Application& app, const std::string& contentDir);

}  // namespace HushvaleContent

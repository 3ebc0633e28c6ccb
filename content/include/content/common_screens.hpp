#pragma once
// The shared screens of the start-up scene: the update popup, the loading, no-internet, ads-not-ready,
// consent and tracking overlays, each drawn as a card over a dimmed screen; and the start of the common
// UI that opens them on the management client's signals and on a lost connection.
#include "engine/object.hpp"
#include "navigation/nav.hpp"

namespace HushvaleContent {

void BuildCommonScreens(VantorNavigation::ZelNavigation& nav, engine::SceneObject* popupRoot,
                        engine::SceneObject* overlayRoot);

}  // namespace HushvaleContent

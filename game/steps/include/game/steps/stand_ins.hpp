#pragma once
// Stand-ins for the pieces the steps talk to that other parts of the code base will provide: the
// streamer, the social-media card and the
// in-game panel. Each does the least the steps rely on.
#include <functional>
#include <memory>

#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_texture.hpp"
#include "engine/virtual_camera.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/input_controller.hpp"
#include "game/actions/tongue_controller.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/social_media_panel.hpp"
#include "navigation/panel_view.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

class SelectButton;
class AsmrTypePanel;

// The streamer: input on, input off; dragging over the scene performs, and the performance
// succeeds after PerformSeconds of dragging with a photo of the stream.
class StreamerBehaviour : public engine::Component {
public:
    static engine::StaticEvent<BaseItemBehaviour*> ItemSelected;
    static engine::StaticEvent<BaseItemBehaviour*> DragStopped;
    static engine::StaticEvent<engine::TextureId> Succeeded;

    float PerformSeconds = 2.0f;
    // The camera whose render target becomes the photo, found by this name.
    static constexpr const char* kPhotoCameraName = "PhotoCamera";
    engine::TextureId TakePhoto() const;

    void Initialize() {}
    void EnableInput();
    void DisableInput();
    bool InputEnabled() const { return _input; }
    float Progress() const { return _progress; }

protected:
    void Update() override;
    void OnDestroy() override { DisableInput(); }

private:
    void OnPointerDown(engine::Vector2 position);
    void OnPointerUp();
    bool _input = false;
    bool _held = false;
    bool _done = false;
    float _progress = 0.0f;
};

// The in-game panel: the type panel, the select button panel, the recording badge.
class InGamePanel : public VantorNavigation::PanelView {
public:
    engine::Ref<engine::SceneObject> TypePanel;
    engine::Ref<engine::SceneObject> ThemeTypePanel;
    engine::Ref<engine::SceneObject> SelectButtonPanel;
    engine::Ref<SelectButton> SelectButtonView;
    engine::Ref<engine::SceneObject> RecordingBadge;
    engine::Ref<AsmrTypePanel> TypeHeader;
    engine::Ref<SocialMediaPanel> _socialMediaPanel;

    void Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) override;
    void Close() override;

    void ToggleRecording(bool on);
    void ToggleThemeTypePanel(bool on);
    void ToggleSelectButtonPanel(BaseItemBehaviour* item);
    void HideSelectButtonPanel();

private:
    void StreamerOnSucceeded(engine::TextureId photo);
};

}  // namespace Hushvale

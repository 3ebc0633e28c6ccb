#pragma once
// Stand-ins for the pieces the steps talk to that other parts of the code base will provide: the
// camera director, pointer input, the streamer, the hands and tongue, the social-media card and the
// in-game panel with its progress bar. Each does the least the steps rely on.
#include <functional>
#include <memory>

#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "engine/ui_texture.hpp"
#include "engine/virtual_camera.hpp"
#include "game/flow/base_item_behaviour.hpp"
#include "navigation/panel_view.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

class SelectButton;
class AsmrTypePanel;

class CameraController {
public:
    // Makes the virtual camera the live one (the brain blends to it).
    static void ChangeCamera(engine::VirtualCamera* camera);
    static engine::Camera* MainCamera();
};

// Pointer input of the scene: a full-screen catcher below every other UI element feeds these.
class InputController : public engine::Component,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IDragHandler {
public:
    static engine::StaticEvent<engine::Vector2> PointerDown;
    static engine::StaticEvent<engine::Vector2> PointerUp;
    static engine::StaticEvent<engine::Vector2, engine::Vector2> Dragging;  // (position, delta)

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
    void OnDrag(const engine::PointerEventData& e) override;

private:
    // Whether this pointer's events reach the game: with multi-touch off only the first one down.
    bool Tracks(int pointerId) const;
    int _tracked = -1;
};

// The streamer: input on, input off; dragging over the scene performs, and the performance
// succeeds after PerformSeconds of dragging with a photo of the stream.
class StreamerBehaviour : public engine::Component {
public:
    static engine::StaticEvent<BaseItemBehaviour*> ItemSelected;
    static engine::StaticEvent<engine::TextureId> Succeeded;

    float PerformSeconds = 2.0f;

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
    void OnPointerUp(engine::Vector2 position);
    bool _input = false;
    bool _held = false;
    bool _done = false;
    float _progress = 0.0f;
};

class HandsController : public VantorUtilities::SingletonBehaviour<HandsController> {
public:
    void Toggle(bool on) { _on = on; }
    bool IsOn() const { return _on; }

protected:
    void OnAwake() override {}

private:
    bool _on = false;
};

class TongueController : public VantorUtilities::SingletonBehaviour<TongueController> {
public:
    void Toggle(bool on) { _on = on; }
    bool IsOn() const { return _on; }

protected:
    void OnAwake() override {}

private:
    bool _on = false;
};

// The social-media card: reactions complete ReactionSeconds of game time after Show.
class SocialMediaPanel {
public:
    static engine::StaticEvent<> ReactionsCompleted;
    static float ReactionSeconds;
    static void Show(engine::TextureId photo);
};

class ProgressBarPanel {
public:
    static engine::StaticEvent<bool> Toggled;
    static void Toggle(bool on) { Toggled.Raise(on); }
};

// The in-game panel: the type panel, the select button panel, the recording badge, the progress bar.
class InGamePanel : public VantorNavigation::PanelView {
public:
    engine::Ref<engine::SceneObject> TypePanel;
    engine::Ref<engine::SceneObject> ThemeTypePanel;
    engine::Ref<engine::SceneObject> SelectButtonPanel;
    engine::Ref<SelectButton> SelectButtonView;
    engine::Ref<engine::SceneObject> RecordingBadge;
    engine::Ref<engine::SceneObject> ProgressBar;
    engine::Ref<engine::Image> ProgressFill;
    engine::Ref<AsmrTypePanel> TypeHeader;

    void Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) override;
    void Close() override;

    void ToggleRecording(bool on);
    void ToggleThemeTypePanel(bool on);
    void ToggleSelectButtonPanel(BaseItemBehaviour* item);
    void HideSelectButtonPanel();

protected:
    void Update() override;

private:
    void OnProgressBar(bool on);
};

}  // namespace Hushvale

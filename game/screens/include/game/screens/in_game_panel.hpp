#pragma once
// The heads-up display of a running level: the level caption, the stream-or-video choice, the theme
// choice, the item's select button, the social card posted on success, the success words and the
// blinking recording badge.
#include <functional>
#include <memory>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/subscription.hpp"
#include "engine/ui.hpp"
#include "engine/ui_texture.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/screens/recording_panel.hpp"
#include "game/screens/success_words_element.hpp"
#include "game/stream/social_media_panel.hpp"
#include "navigation/panel_view.hpp"

namespace Hushvale {

class BaseItemBehaviour;
class SelectButton;

class InGamePanel : public VantorNavigation::PanelView, public SuccessWords::Screen {
public:
    engine::Ref<engine::Text> _levelText;
    engine::Ref<engine::SceneObject> _asmrTypePanel;
    engine::Ref<engine::SceneObject> _themeTypePanel;
    engine::Ref<SelectButton> _selectButtonPanel;
    engine::Ref<SocialMediaPanel> _socialMediaPanel;
    engine::Ref<SuccessWordsElement> _successWordsElement;
    engine::Ref<RecordingPanel> _recordingPanel;

    void Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) override;
    void Close() override;

    void ToggleAsmrTypePanel(bool toggle);
    void ToggleThemeTypePanel(bool toggle);
    void ToggleSelectButtonPanel(bool toggle, BaseItemBehaviour* item);
    void ShootLevelSuccessWord(engine::Vector2 position, std::function<void()> onStartAction,
                               std::function<void()> onCompleteAction);
    void ToggleRecording(bool toggle);

    // The select button's parent element, shown and hidden with it.
    engine::SceneObject* SelectButtonParent() const;

protected:
    void OnDestroy() override { _handlers.Clear(); }

private:
    void Subscribe();
    void StreamerOnSucceeded(engine::TextureId photo);
    void OnSelectOnBoardRequested(BaseItemBehaviour* item);
    void OnSelectPanelHideRequested();
    void OnWordShot(engine::Vector2 position);
    engine::SubscriptionSet _handlers;  // from opening to closing
};

}  // namespace Hushvale

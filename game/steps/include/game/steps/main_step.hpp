#pragma once
// The performance step: the streamer, hands and tongue on; done when the social card's reactions are.
#include "engine/ui_texture.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/stand_behaviour.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/steps/step_behaviour.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/social_media_panel.hpp"
#include "game/stream/streamer_behaviour.hpp"

namespace Hushvale {

class MainStep : public StepBehaviour {
public:
    engine::Ref<MicrophoneStandBehaviour> _microphoneStand;
    engine::Ref<ItemStandBehaviour> _itemStand;
    engine::Ref<engine::VirtualCamera> _finishCamera;
    engine::Ref<engine::VirtualCamera> _micTriggerCam;
    engine::Ref<engine::VirtualCamera> _itemTriggerCam;
    engine::Ref<StreamerBehaviour> _streamer;

    void Initialize() override;
    void RegisterEvents() override;
    void UnregisterEvents() override;
    void Activate() override;

protected:
    void CheckTutorial();
    // Every item the player can tap here glows to invite the tap (the turntable's are not for tapping).
    void LightTappableItems();
    void ToggleRecordPanel(bool toggle);
    void OnItemSelected(BaseItemBehaviour* item);
    void OnSucceeded(engine::TextureId photo);
    void SocialMediaPanelOnReactionsCompleted();

private:
    engine::SubscriptionSet _streamerHandlers;  // item selected and succeeded, from RegisterEvents on
    engine::Subscription _reactionsCompleted;   // from the streamer's success to the card's reactions
};

class VideoMainStep : public MainStep {
public:
    // Both overrides call the base version first, so the performance events stay bound.
    void RegisterEvents() override;
    void UnregisterEvents() override;

private:
    void OnItemPicked(BaseItemBehaviour* item);
    engine::Subscription _itemPicked;
};

}  // namespace Hushvale

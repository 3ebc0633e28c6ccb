#pragma once
// A choice on the type panel: a live stream or a recorded video. Choosing hides the panel.
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/flow/selectable_data.hpp"

namespace Hushvale {

class AsmrTypeButton : public engine::Component {
public:
    static engine::StaticEvent<AsmrTypes> OnAsmrTypeSelected;

    AsmrTypes _asmrType = AsmrTypes::Stream;
    engine::Ref<engine::SceneObject> _asmrTypeContainer;

    // Bound to the button's click.
    void SelectAsmrType();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Subscription _click;
};

}  // namespace Hushvale

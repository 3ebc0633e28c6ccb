#pragma once
// A choice on the type panel: a live stream or a recorded video. Choosing hides the panel.
#include "game/flow/selectable_data.hpp"
#include "game/steps/type_choice_button.hpp"

namespace Hushvale {

class AsmrTypeButton : public TypeChoiceButton<AsmrTypes> {
public:
    static engine::StaticEvent<AsmrTypes> OnAsmrTypeSelected;

    AsmrTypes _asmrType = AsmrTypes::Stream;
    engine::Ref<engine::SceneObject> _asmrTypeContainer;

    void SelectAsmrType() { Announce(OnAsmrTypeSelected, _asmrType, _asmrTypeContainer); }

protected:
    void Select() override { SelectAsmrType(); }
};

}  // namespace Hushvale

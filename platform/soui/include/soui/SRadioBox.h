// "radio": a check box of a group: checking one unchecks the other radios of the same parent
// that share its group attribute (all of them when none has one). A click only ever checks.
#pragma once

#include "soui/SCheckBox.h"

namespace soui {

class SRadioBox : public SCheckBox {
    KIT_CLASS_NAME(SRadioBox, SCheckBox, L"radio")
public:
    // Checks this radio and unchecks the others of its group.
    void Select();

protected:
    void OnClick() override;
};

}  // namespace soui

/*
 * Selecting unchecks same-class siblings under the same parent whose group attribute matches,
 * empty groups included, then checks this one. A click also fires a command.
 */
#include "soui/SRadioBox.h"

namespace soui {

void SRadioBox::Select()
{
    if (SWindow* parent = GetParent()) {
        const std::wstring group = GetAttribute(L"group");
        for (int i = 0; i < parent->GetChildrenCount(); ++i) {
            SWindow* sibling = parent->GetChild(i);
            if (sibling != this && sibling->IsClass(GetClassName()) && sibling->GetAttribute(L"group") == group)
                sibling->SetCheck(FALSE);
        }
    }
    SetCheck(TRUE);
}

void SRadioBox::OnClick()
{
    Select();
    FireCommand();
}

}  // namespace soui

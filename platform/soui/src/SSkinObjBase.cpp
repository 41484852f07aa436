/*
 * Base for skins: it stores the "name" attribute and turns window state flags into a drawing index
 * for DrawByIndex.
 */
#include "soui/SSkinObjBase.h"

namespace soui {

HRESULT SSkinObjBase::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"name") {
        name_ = value;
        return S_OK;
    }
    // Unknown names give E_FAIL; derived skins call this last.
    return E_FAIL;
}

void SSkinObjBase::DrawByState(SRenderTarget* target, const RECT& rect, DWORD state, BYTE alpha)
{
    DrawByIndex(target, rect, StateToIndex(state, GetStates()), alpha);
}

// Index 0 is normal, 1 hover, 2 pushed and 3 disabled, and checked adds 4; disabled outranks
// pushed, which outranks hover. With 8 states, checked plus hover gives 5. With 6 states, checked
// plus disabled would be 7, so it falls back to 4.
int SSkinObjBase::StateToIndex(DWORD state, int states)
{
    int index = 0;
    if (state & WndState_Disable)
        index = 3;
    else if (state & WndState_PushDown)
        index = 2;
    else if (state & WndState_Hover)
        index = 1;
    if (state & WndState_Check) {
        if (index + 4 < states)
            return index + 4;
        if (4 < states)
            return 4;
    }
    return index < states ? index : 0;
}

}  // namespace soui

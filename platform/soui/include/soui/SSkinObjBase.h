// The base of every skin: something drawn into a rectangle in one of several states.
#pragma once

#include "soui/SObject.h"
#include "soui/SRenderTarget.h"

#include <string>

namespace soui {

// Control states; a skin chooses its picture from them.
enum : DWORD {
    WndState_Normal = 0,
    WndState_Hover = 1,
    WndState_PushDown = 2,
    WndState_Check = 4,
    WndState_Invisible = 8,
    WndState_Disable = 16,
};

class SSkinObjBase {
public:
    virtual ~SSkinObjBase() = default;

    static LPCWSTR GetClassName() { return L"skinobj"; }
    virtual LPCWSTR GetObjectClass() const { return GetClassName(); }
    virtual bool IsClass(LPCWSTR className) const
    {
        return className && _wcsicmp(className, GetClassName()) == 0;
    }

    const std::wstring& GetName() const { return name_; }
    // Known attributes answer S_OK; "name" is every skin's.
    virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value);
    // Called once all attributes are set.
    virtual void OnInitFinished() {}

    virtual SIZE GetSkinSize() const = 0;
    virtual int GetStates() const { return 1; }
    virtual void DrawByIndex(SRenderTarget* target, const RECT& rect, int index, BYTE alpha = 255) = 0;
    void DrawByState(SRenderTarget* target, const RECT& rect, DWORD state, BYTE alpha = 255);

    // The picture for a control state: normal 0, hover 1, pushed 2, disabled 3, and the same four
    // again from 4 for a checked control; a state the skin lacks falls back to its normal picture.
    static int StateToIndex(DWORD state, int states);

private:
    std::wstring name_;
};

}  // namespace soui

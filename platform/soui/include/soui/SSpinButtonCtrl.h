// "spinButton": two arrows (upper half up, lower half down) that step a number shown in a
// buddy text box, held between min and max. Attributes: buddy (the name of a sibling control
// that shows the value), min, max, value, step, skin (up and down pictures side by side, four
// states each: optional). Every change writes the value into the buddy and fires EVT_CMD.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SSpinButtonCtrl : public SWindow {
    KIT_CLASS_NAME(SSpinButtonCtrl, SWindow, L"spinButton")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;

    // Held between min and max; writes the value into the buddy unless writeBuddy is false.
    void SetValue(int value, bool writeBuddy = true);
    int GetValue() const { return value_; }
    void SetRange(int min, int max);
    SWindow* GetBuddy() const;
    std::wstring GetProbeText() override;

protected:
    int OnCreate() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnClick() override {}  // the step happened on button-down
    void OnPaint(SRenderTarget* target) override;

private:
    void WriteBuddy();
    static void DrawArrow(SRenderTarget* target, const RECT& half, bool up);
    std::wstring buddyName_;
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    int step_ = 1;
};

}  // namespace soui

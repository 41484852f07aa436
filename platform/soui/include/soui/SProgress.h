// "progress": a horizontal bar filled in proportion to its value between min and max.
// Attributes: min, max, value, showPercent (draws "N%" in the middle), bkgndSkin and posSkin
// (the empty and the filled bar; without them the kit draws plain colours, colorPos for the
// filled part).
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SProgress : public SWindow {
    KIT_CLASS_NAME(SProgress, SWindow, L"progress")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;

    // Values outside the range are held at its ends.
    void SetValue(int value);
    int GetValue() const { return value_; }
    void SetRange(int min, int max);
    void GetRange(int* min, int* max) const;
    // 0 to 100, rounded down.
    int GetPercent() const;
    std::wstring GetProbeText() override;

protected:
    int OnCreate() override;
    void OnPaint(SRenderTarget* target) override;

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    bool showPercent_ = false;
    SSkinObjBase* bkgndSkin_ = nullptr;
    SSkinObjBase* posSkin_ = nullptr;
    DWORD colorPos_ = 0xFF1FB5AB;
};

}  // namespace soui

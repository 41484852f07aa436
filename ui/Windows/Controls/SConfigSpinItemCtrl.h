// SConfigSpinItemCtrl ("configspinitemctrl"): a labelled number field with up and down buttons
// that step the number between a minimum and a maximum. Its children come from the element
// "configspinitem" of the layout document "controls".
#pragma once

#include "Controls/SControlBase.h"

class SConfigSpinItemCtrl : public SControlBase {
    KIT_CLASS_NAME(SConfigSpinItemCtrl, SControlBase, L"configspinitemctrl")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    std::wstring GetWindowText(BOOL raw = FALSE) override;
    void SetWindowText(const std::wstring& text) override;

    void SetTipText(const std::wstring& text);
    bool OnUp(soui::EventCmd* e);
    bool OnDown(soui::EventCmd* e);

    float GetMinValue() const { return m_minValue; }
    float GetMaxValue() const { return m_maxValue; }
    float GetStepValue() const { return m_stepValue; }

protected:
    int OnCreate() override;

private:
    std::wstring m_tipText;
    std::wstring m_unitDesc;
    float m_minValue = 0;
    float m_maxValue = 0;
    float m_stepValue = 1;
    float m_defaultValue = 0;
};

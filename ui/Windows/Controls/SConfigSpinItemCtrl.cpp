/*
 * Implements a spin-item control. Layout attributes fill the label, the unit text and the numeric
 * limits. OnCreate builds the children from the "configspinitem" template and shows the default
 * value. The up and down buttons read the number field, step it, clamp it and write it back. The
 * control's window text is the text of "edit_spin_value", not of the control itself. After
 * creation, a tipText attribute only updates m_tipText; SetTipText also writes the label.
 */
#include "Controls/SConfigSpinItemCtrl.h"

#include <stdio.h>

#include <pugixml.hpp>
#include <soui/SApplication.h>

#include "TextEncoding.h"

namespace {

// swscanf leaves value at 0 when the text does not start with a number, so "abc" reads as 0 and
// "2.5kg" as 2.5.
float ReadFloat(const std::wstring& text)
{
    float value = 0;
    swscanf(text.c_str(), L"%f", &value);
    return value;
}

// The text as the ANSI code page holds it: characters outside it are lost.
std::wstring ThroughAnsi(const std::wstring& text) { return AnsiToWide(WideToAnsi(text)); }

}  // namespace

// Text attributes are translated when an application instance exists, then passed through the ANSI
// code page. The four numeric attributes are parsed with ReadFloat. Any other name goes to the
// base class and skips the Invalidate below.
HRESULT SConfigSpinItemCtrl::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    soui::SApplication* app = soui::SApplication::GetInstance();
    if (name == L"tipText")
        m_tipText = ThroughAnsi(app ? app->Translate(value) : value);
    else if (name == L"unitDesc")
        m_unitDesc = ThroughAnsi(app ? app->Translate(value) : value);
    else if (name == L"minValue")
        m_minValue = ReadFloat(value);
    else if (name == L"maxValue")
        m_maxValue = ReadFloat(value);
    else if (name == L"defaultValue")
        m_defaultValue = ReadFloat(value);
    else if (name == L"stepValue")
        m_stepValue = ReadFloat(value);
    else
        return SControlBase::SetAttribute(name, value, loading);
    Invalidate();
    return S_OK;
}

std::wstring SConfigSpinItemCtrl::GetWindowText(BOOL)
{
    soui::SWindow* field = FindChildByName(L"edit_spin_value");
    return field ? field->GetWindowText() : std::wstring();
}

void SConfigSpinItemCtrl::SetWindowText(const std::wstring& text) { SetChildText(L"edit_spin_value", text.c_str()); }

void SConfigSpinItemCtrl::SetTipText(const std::wstring& text)
{
    m_tipText = text;
    SetChildText(L"text_tip_text", text.c_str());
}

// Returns 0 even when the layout document or the template element is missing; the control is then
// left without children.
int SConfigSpinItemCtrl::OnCreate()
{
    soui::SApplication* app = soui::SApplication::GetInstance();
    pugi::xml_document document;
    if (!app || !app->LoadXmlDocument(document, L"LAYOUT:controls"))
        return 0;
    pugi::xml_node item = document.document_element().child("configspinitem");
    if (!item)
        return 0;
    // The children must exist first, because the setters and subscriptions below find them by
    // name.
    CreateChildren(item);
    SetChildText(L"text_tip_text", m_tipText.c_str());
    SetSpinValue(m_defaultValue);
    SetChildText(L"text_unit_desc", m_unitDesc.c_str());
    SubscribeChildClick(L"btn_up", soui::Subscriber(&SConfigSpinItemCtrl::OnUp, this));
    SubscribeChildClick(L"btn_down", soui::Subscriber(&SConfigSpinItemCtrl::OnDown, this));
    return 0;
}

// Example: min 0, max 10, step 3, field "9.00": 9 + 3 = 12 is clamped to 10 and written as
// "10.00". Text that is not a number reads as 0 before stepping.
bool SConfigSpinItemCtrl::OnUp(soui::EventCmd*)
{
    double value = 0;
    GetSpinValue(&value);
    value += m_stepValue;
    if (value > m_maxValue)
        value = m_maxValue;
    SetSpinValue(value);
    return true;
}

// Example: min 0, step 3, field "1.00": 1 - 3 = -2 is clamped to 0 and written as "0.00".
bool SConfigSpinItemCtrl::OnDown(soui::EventCmd*)
{
    double value = 0;
    GetSpinValue(&value);
    value -= m_stepValue;
    if (value < m_minValue)
        value = m_minValue;
    SetSpinValue(value);
    return true;
}

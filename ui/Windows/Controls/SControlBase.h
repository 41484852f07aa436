// SControlBase ("controlbase"): the base of the program's own composite controls, with
// operations on their children found by name at any depth, the number field "edit_spin_value"
// of a spin item, and the fields of a price-quote panel.
#pragma once

#include <windows.h>

#include <string>

#include <QuarneBase/IDataStruct.h>
#include <soui/SWindow.h>

class SControlBase : public soui::SWindow {
    KIT_CLASS_NAME(SControlBase, soui::SWindow, L"controlbase")
public:
    HRESULT SubscribeChildClick(LPCWSTR name, const soui::Subscriber& subscriber);
    HRESULT SetChildText(LPCWSTR name, LPCWSTR text);
    HRESULT SetChildAttribute(LPCWSTR name, LPCWSTR attribute, LPCWSTR value);
    HRESULT EnableChild(LPCWSTR name, bool enable);
    HRESULT ShowChild(LPCWSTR name, bool visible, bool redrawNow);

    // The number field "edit_spin_value".
    HRESULT GetSpinValue(double* value);
    HRESULT GetSpinText(std::wstring* text);
    // Written with two decimals.
    HRESULT SetSpinValue(double value);

    // The child's text, red when reference is below value, green above, white when equal.
    HRESULT SetColoredText(LPCWSTR name, const std::wstring& text, const std::wstring& value,
                           const std::wstring& reference);
    // "12345" -> "1.2万".
    static HRESULT FormatTenThousands(std::wstring* text);
    // Up to five rows of time, price and volume from the record's "obo" list.
    HRESULT ShowQuotes(IDataStruct* record);
};

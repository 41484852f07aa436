/*
 * Provides helpers for composite controls. The five child operations find a child by name and
 * return E_INVALIDARG for a null argument or E_FAIL when no child has that name. The spin helpers
 * read and write "edit_spin_value" as a number. ShowQuotes fills up to five numbered rows of a
 * quote panel from a data record and colours each cell against the closing price.
 */
#include "Controls/SControlBase.h"

#include <stdio.h>
#include <stdlib.h>

#include <atl/atl.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"

namespace {

const wchar_t kSpinValueName[] = L"edit_spin_value";
const size_t kMaxQuoteRows = 5;

// Returns an empty string when the record is null, the key cannot be read or the stored string is
// null. The explicit length keeps any embedded null characters.
std::wstring ReadString(IDataStruct* record, LPCWSTR key)
{
    CComBSTR value;
    if (!record || FAILED(record->GetString(key, &value)) || !value)
        return std::wstring();
    return std::wstring(value.m_str, value.Length());
}

}  // namespace

HRESULT SControlBase::SubscribeChildClick(LPCWSTR name, const soui::Subscriber& subscriber)
{
    if (!name)
        return E_INVALIDARG;
    soui::SWindow* child = FindChildByName(name);
    if (!child)
        return E_FAIL;
    child->SubscribeEvent(soui::EVT_CMD, subscriber);
    return S_OK;
}

HRESULT SControlBase::SetChildText(LPCWSTR name, LPCWSTR text)
{
    if (!name || !text)
        return E_INVALIDARG;
    soui::SWindow* child = FindChildByName(name);
    if (!child)
        return E_FAIL;
    child->SetWindowText(text);
    return S_OK;
}

HRESULT SControlBase::SetChildAttribute(LPCWSTR name, LPCWSTR attribute, LPCWSTR value)
{
    if (!name || !attribute || !value)
        return E_INVALIDARG;
    soui::SWindow* child = FindChildByName(name);
    if (!child)
        return E_FAIL;
    child->SetAttribute(attribute, value, FALSE);
    child->Invalidate();
    return S_OK;
}

HRESULT SControlBase::EnableChild(LPCWSTR name, bool enable)
{
    if (!name)
        return E_INVALIDARG;
    soui::SWindow* child = FindChildByName(name);
    if (!child)
        return E_FAIL;
    child->EnableWindow(enable ? TRUE : FALSE, FALSE);
    return S_OK;
}

HRESULT SControlBase::ShowChild(LPCWSTR name, bool visible, bool redrawNow)
{
    if (!name)
        return E_INVALIDARG;
    soui::SWindow* child = FindChildByName(name);
    if (!child)
        return E_FAIL;
    child->SetVisible(visible ? TRUE : FALSE, redrawNow ? TRUE : FALSE);
    return S_OK;
}

// Text that is not a number reads as 0 through _wtof. A null output pointer also gives E_FAIL.
HRESULT SControlBase::GetSpinValue(double* value)
{
    soui::SWindow* field = FindChildByName(kSpinValueName);
    if (!field || !value)
        return E_FAIL;
    *value = _wtof(field->GetWindowText().c_str());
    return S_OK;
}

HRESULT SControlBase::GetSpinText(std::wstring* text)
{
    soui::SWindow* field = FindChildByName(kSpinValueName);
    if (!field || !text)
        return E_FAIL;
    *text = field->GetWindowText();
    return S_OK;
}

// Example: 2.5 is written as "2.50". The last character is set by hand because _snwprintf leaves
// the buffer unterminated when the text fills all 64 characters.
HRESULT SControlBase::SetSpinValue(double value)
{
    wchar_t text[64];
    _snwprintf(text, 64, L"%.2f", value);
    text[63] = 0;
    return SetChildText(kSpinValueName, text);
}

HRESULT SControlBase::SetColoredText(LPCWSTR name, const std::wstring& text, const std::wstring& value,
                                     const std::wstring& reference)
{
    const HRESULT set = SetChildText(name, text.c_str());
    if (FAILED(set))
        return set;
    const double number = _wtof(value.c_str());
    const double base = _wtof(reference.c_str());
    // Example: close "10.5", price "11": base 10.5 < 11, so the text is red. Strings that do not
    // parse count as 0 on either side.
    const wchar_t* colour = base < number ? L"#FF0000" : base > number ? L"#00FF00" : L"#FFFFFF";
    return SetChildAttribute(name, L"colorText", colour);
}

// Example: "12345" / 10000 = 1.2345, written as "1.2万"; "abc" gives "0.0万". The text is replaced
// in place.
HRESULT SControlBase::FormatTenThousands(std::wstring* text)
{
    if (!text)
        return E_INVALIDARG;
    wchar_t formatted[64];
    _snwprintf(formatted, 64, L"%0.1f%ls", _wtof(text->c_str()) / 10000.0, L"万");
    formatted[63] = 0;
    *text = formatted;
    return S_OK;
}

HRESULT SControlBase::ShowQuotes(IDataStruct* record)
{
    if (!record)
        return E_INVALIDARG;
    const std::wstring close = ReadString(record, L"price_close");
    CComPtr<IGeneralArray> rows;
    const HRESULT got = record->GetArray(L"obo", &rows);
    // GetArray can succeed yet return no array; that case returns E_FAIL.
    if (FAILED(got) || !rows) {
        OMBI_ASSERT_OUT(L"Controls\\SControlBase", L"obo", L"no quote rows");
        return FAILED(got) ? got : E_FAIL;
    }
    ULONG count = 0;
    rows->GetCount(&count);
    // Rows after the fifth are ignored. A row that cannot be read leaves its numbered fields as
    // they were. Row i fills the names ending in i + 1, from "text_time1" to "text_volume5".
    for (ULONG i = 0; i < count && i < kMaxQuoteRows; ++i) {
        CComPtr<IDataStruct> row;
        if (FAILED(rows->GetStruct(i, &row)) || !row)
            continue;
        const std::wstring time = ReadString(row, L"time");
        std::wstring price = ReadString(row, L"price");
        std::wstring volume = ReadString(row, L"volume");
        // The unformatted price is kept for the colour test, since _wtof of "1.2万" would read 1.2.
        const std::wstring priceValue = price;
        wchar_t name[32];
        _snwprintf(name, 32, L"text_time%d", static_cast<int>(i + 1));
        // The time cell is coloured by the price too, so all three cells of a row share one
        // colour.
        SetColoredText(name, time, priceValue, close);
        // _wtoi truncates, so "9999.9" stays as written and "10000" becomes "1.0万".
        if (_wtoi(price.c_str()) > 9999)
            FormatTenThousands(&price);
        _snwprintf(name, 32, L"text_price%d", static_cast<int>(i + 1));
        SetColoredText(name, price, priceValue, close);
        if (_wtoi(volume.c_str()) > 9999)
            FormatTenThousands(&volume);
        _snwprintf(name, 32, L"text_volume%d", static_cast<int>(i + 1));
        SetColoredText(name, volume, priceValue, close);
    }
    return S_OK;
}

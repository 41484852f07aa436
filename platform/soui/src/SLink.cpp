#include "soui/SLink.h"

namespace soui {

SLink::SLink()
{
    SetAttribute(L"colorText", L"#1E6FD9", TRUE);
    SetAttribute(L"font", L"underline:1", TRUE);
}

HRESULT SLink::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    // A link stays underlined whatever font the layout gives it.
    if (name == L"font")
        return SWindow::SetAttribute(name, value + L",underline:1", loading);
    return SWindow::SetAttribute(name, value, loading);
}

}  // namespace soui

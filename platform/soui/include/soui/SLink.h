// "link": an underlined text that acts as a button.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SLink : public SWindow {
    KIT_CLASS_NAME(SLink, SWindow, L"link")
public:
    SLink();
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
};

}  // namespace soui

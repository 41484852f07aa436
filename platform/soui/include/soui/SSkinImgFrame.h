// A nine-grid skin: the picture's corners keep their size, its edges stretch along one
// direction and its middle both ways (attribute "margin": left, top, right, bottom).
#pragma once

#include "soui/SSkinImgList.h"

namespace soui {

class SSkinImgFrame : public SSkinImgList {
    KIT_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DrawByIndex(SRenderTarget* target, const RECT& rect, int index, BYTE alpha = 255) override;

    const RECT& GetMargin() const { return margin_; }

private:
    RECT margin_ = {0, 0, 0, 0};
};

}  // namespace soui

// An image skin: one picture, or several state pictures of equal width side by side
// (attribute "states"). Registered as "imglist" and, for the one-picture case, as "image".
#pragma once

#include "soui/SSkinObjBase.h"

#include <memory>

namespace soui {

class SSkinImgList : public SSkinObjBase {
    KIT_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) override;
    SIZE GetSkinSize() const override;
    int GetStates() const override { return states_; }
    void DrawByIndex(SRenderTarget* target, const RECT& rect, int index, BYTE alpha = 255) override;

    Gdiplus::Bitmap* GetImage() const { return image_.get(); }
    void SetImage(std::shared_ptr<Gdiplus::Bitmap> image) { image_ = std::move(image); }

protected:
    // The source rectangle of one state's picture.
    RECT StateRect(int index) const;

    std::shared_ptr<Gdiplus::Bitmap> image_;
    int states_ = 1;
};

}  // namespace soui

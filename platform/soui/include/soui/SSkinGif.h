// "gif": an animated picture as a skin of frames, each with its own delay, from a GIF image
// (src="IMGX:name"). Drawing by index draws that frame.
#pragma once

#include "soui/SSkinObjBase.h"

#include <memory>
#include <vector>

namespace soui {

class SSkinGif : public SSkinObjBase {
    KIT_CLASS_NAME(SSkinGif, SSkinObjBase, L"gif")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value) override;
    SIZE GetSkinSize() const override;
    int GetStates() const override { return static_cast<int>(delaysMs_.size()); }
    void DrawByIndex(SRenderTarget* target, const RECT& rect, int index, BYTE alpha = 255) override;
    // How long a frame stays, in milliseconds.
    int GetFrameDelay(int index) const;

private:
    void ReadFrames(Gdiplus::Bitmap& decoded);

    std::vector<std::unique_ptr<Gdiplus::Bitmap>> frames_;
    std::vector<int> delaysMs_;
};

}  // namespace soui

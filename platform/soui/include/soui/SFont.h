// Font descriptions as layouts write them ("face:微软雅黑,size:14,bold:1,adding:-3") and the
// pool of GDI+ fonts made from them.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>

namespace soui {

struct SFontDesc {
    std::wstring face = L"微软雅黑";
    int size = 14;  // pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Reads the keys face, size, adding (added to the base size), bold, italic and underline;
    // keys left out keep the base's values.
    static SFontDesc Parse(const std::wstring& text, const SFontDesc& base);
    std::wstring ToString() const;
    bool operator<(const SFontDesc& other) const;
};

class SFontPool {
public:
    SFontPool() = default;
    SFontPool(const SFontPool&) = delete;
    SFontPool& operator=(const SFontPool&) = delete;

    Gdiplus::Font* GetFont(const SFontDesc& desc);
    void Clear() { fonts_.clear(); }

private:
    std::map<SFontDesc, std::unique_ptr<Gdiplus::Font>> fonts_;
};

}  // namespace soui

/*
 * Turns comma-separated key:value font descriptions into SFontDesc and formats them back.
 * SFontDesc is ordered field by field so it can key a map, and SFontPool creates one GDI+ font for
 * each distinct description and then hands out that cached font.
 */
#include "soui/SFont.h"

#include "soui/SUtils.h"

#include <tuple>

namespace soui {

SFontDesc SFontDesc::Parse(const std::wstring& text, const SFontDesc& base)
{
    SFontDesc desc = base;
    // Each pair overrides base. Keys are case-insensitive, keys and values are trimmed, and items
    // without a colon or with an unknown key are ignored.
    for (const auto& item : SplitText(text, L',')) {
        size_t colon = item.find(L':');
        if (colon == std::wstring::npos)
            continue;
        std::wstring key = TrimText(item.substr(0, colon));
        std::wstring value = TrimText(item.substr(colon + 1));
        if (EqualsNoCase(key, L"face"))
            desc.face = value;
        else if (EqualsNoCase(key, L"size"))
            desc.size = ParseInt(value, desc.size);
        else if (EqualsNoCase(key, L"adding"))
            desc.size = base.size + ParseInt(value, 0);
        else if (EqualsNoCase(key, L"bold"))
            desc.bold = ParseBool(value);
        else if (EqualsNoCase(key, L"italic"))
            desc.italic = ParseBool(value);
        else if (EqualsNoCase(key, L"underline"))
            desc.underline = ParseBool(value);
    }
    // A result below 1, e.g. base 10 with adding:-12, is raised to 1.
    if (desc.size < 1)
        desc.size = 1;
    return desc;
}

std::wstring SFontDesc::ToString() const
{
    wchar_t buffer[160];
    _snwprintf(buffer, 159, L"face:%s,size:%d,bold:%d,italic:%d,underline:%d", face.c_str(), size,
               bold ? 1 : 0, italic ? 1 : 0, underline ? 1 : 0);
    buffer[159] = L'\0';
    return buffer;
}

bool SFontDesc::operator<(const SFontDesc& other) const
{
    return std::tie(face, size, bold, italic, underline) <
           std::tie(other.face, other.size, other.bold, other.italic, other.underline);
}

Gdiplus::Font* SFontPool::GetFont(const SFontDesc& desc)
{
    // fonts_ owns every font, and the pointers returned point into it.
    auto found = fonts_.find(desc);
    if (found != fonts_.end())
        return found->second.get();
    int style = Gdiplus::FontStyleRegular;
    if (desc.bold)
        style |= Gdiplus::FontStyleBold;
    if (desc.italic)
        style |= Gdiplus::FontStyleItalic;
    if (desc.underline)
        style |= Gdiplus::FontStyleUnderline;
    // The size is in pixels, not points.
    auto font = std::make_unique<Gdiplus::Font>(desc.face.c_str(), static_cast<Gdiplus::REAL>(desc.size), style,
                                                Gdiplus::UnitPixel);
    if (font->GetLastStatus() != Gdiplus::Ok) {
        // An unknown face falls back to the kit's default face.
        font = std::make_unique<Gdiplus::Font>(L"微软雅黑", static_cast<Gdiplus::REAL>(desc.size), style,
                                               Gdiplus::UnitPixel);
    }
    Gdiplus::Font* result = font.get();
    fonts_[desc] = std::move(font);
    return result;
}

}  // namespace soui

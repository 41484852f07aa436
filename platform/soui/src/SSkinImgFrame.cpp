/*
 * Draws one state slice of an image-list skin as a nine-cell grid: the corners keep their source
 * size, and the edges and middle stretch to fill the destination. Only "margin", which sets the
 * corner widths, is handled here; StateRect from SSkinImgList chooses the slice.
 */
#include "soui/SSkinImgFrame.h"

#include "soui/SUtils.h"

#include <algorithm>

namespace soui {

HRESULT SSkinImgFrame::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"margin") {
        // Text that ParseMargins rejects leaves margin_ as it was, yet S_OK is still returned.
        ParseMargins(value, &margin_);
        return S_OK;
    }
    return SSkinImgList::SetAttribute(name, value);
}

void SSkinImgFrame::DrawByIndex(SRenderTarget* target, const RECT& rect, int index, BYTE alpha)
{
    if (!image_)
        return;
    const RECT src = StateRect(index);
    // Columns and rows of the source and of the destination; a destination smaller than the
    // corners squeezes them rather than overlapping them.
    LONG sx[4] = {src.left, src.left + margin_.left, src.right - margin_.right, src.right};
    LONG sy[4] = {src.top, src.top + margin_.top, src.bottom - margin_.bottom, src.bottom};
    LONG dx[4] = {rect.left, rect.left + margin_.left, rect.right - margin_.right, rect.right};
    LONG dy[4] = {rect.top, rect.top + margin_.top, rect.bottom - margin_.bottom, rect.bottom};
    // A destination narrower than both margins would make the columns cross. For example, width 10
    // with margins 8 and 8 gives dx[1]=8 > dx[2]=2, so both become 10*8/16 = 5 and the middle
    // column is empty.
    if (dx[1] > dx[2])
        dx[1] = dx[2] = rect.left + (rect.right - rect.left) * margin_.left / std::max<LONG>(1, margin_.left + margin_.right);
    if (dy[1] > dy[2])
        dy[1] = dy[2] = rect.top + (rect.bottom - rect.top) * margin_.top / std::max<LONG>(1, margin_.top + margin_.bottom);
    // Nine draws in row-major order; empty cells are still passed to the target.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            RECT s = {sx[column], sy[row], sx[column + 1], sy[row + 1]};
            RECT d = {dx[column], dy[row], dx[column + 1], dy[row + 1]};
            target->DrawImage(image_.get(), d, s, alpha);
        }
    }
}

}  // namespace soui

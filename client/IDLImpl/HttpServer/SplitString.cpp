/*
 * Walks text from separator to separator with Find and appends each non-empty piece.
 */
#include "SplitString.h"

HRESULT SplitString(const CStringA& text, std::vector<CStringA>& out, const CStringA& separator)
{
    if (text.IsEmpty() || separator.IsEmpty())
        return E_FAIL;
    int start = 0;
    for (;;) {
        const int found = text.Find(separator, start);
        const CStringA piece = found < 0 ? text.Mid(start) : text.Mid(start, found - start);
        // For "a,,b" with ",", the empty piece between the commas is dropped, giving "a" and "b".
        if (!piece.IsEmpty())
            out.push_back(piece);
        if (found < 0)
            break;
        start = found + separator.GetLength();
    }
    return S_OK;
}

// Splitting narrow text into the pieces between separators.
#pragma once

#include <windows.h>

#include <vector>

#include <atl/atl.h>

// Appends to out every non-empty piece of text between occurrences of separator, in order; the
// piece after the last separator (or the whole text without one) counts too. The search steps
// over double-byte characters of the ANSI code page. Empty text or an empty separator: E_FAIL
// and nothing appended.
HRESULT SplitString(const CStringA& text, std::vector<CStringA>& out, const CStringA& separator);

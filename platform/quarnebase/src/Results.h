// Failure results the library reports beside the usual COM ones.
#pragma once

#include <windows.h>
#include <winerror.h>

namespace QuarneBase {

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
const HRESULT kTypeMismatch = DISP_E_TYPEMISMATCH;
const HRESULT kBadIndex = DISP_E_BADINDEX;
const HRESULT kInvalidText = HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
const HRESULT kInvalidData = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

inline HRESULT LastErrorResult()
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace QuarneBase

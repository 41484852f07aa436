// The edge of the library: no exception leaves it through a COM method or an exported function.
// Each runs its work through ComBoundary, which turns an exception into the method's failure
// result (E_OUTOFMEMORY when memory ran out) and a log line naming the method.
#pragma once

#include <windows.h>

#include <exception>
#include <new>

void LogBoundaryException(const wchar_t* entry, const char* what) noexcept;

template <class Work>
HRESULT ComBoundary(const wchar_t* entry, HRESULT failure, Work&& work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        LogBoundaryException(entry, "out of memory");
        return E_OUTOFMEMORY;
    } catch (const std::exception& error) {
        LogBoundaryException(entry, error.what());
        return failure;
    } catch (...) {
        LogBoundaryException(entry, "unknown exception");
        return failure;
    }
}

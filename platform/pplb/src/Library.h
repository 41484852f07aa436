// What the library's calls share: its module, one lock (callers may come from any thread), the
// open print job and the record of calls.
#pragma once

#include <memory>
#include <string>

#include <windows.h>

namespace pplb {

class SpoolJob;

HMODULE LibraryModule();

// Held for the whole of every call.
class LibraryLock {
public:
    LibraryLock();
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

// The job between B_CreatePrn and B_ClosePrn, or null; only under the lock.
std::unique_ptr<SpoolJob>& CurrentJob();

// Appends one line "name(arguments) = result" to the record file the settings name, if any.
void RecordCall(const char* format, ...);

// A narrow argument as the record shows it: quoted, or (null).
std::string Quoted(const char* text);

// Runs the body of an exported call. No exception leaves the library: one thrown inside (a failed
// allocation) ends the call with the failure result instead of ending the caller's process.
template <class Result, class Body>
Result Guarded(Result failure, Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <class Body>
void Guarded(Body body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

}  // namespace pplb

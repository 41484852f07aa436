/*
 * Frames messages over a Windows pipe as a fixed Header, holding the type and the payload size,
 * followed by the payload bytes. ReadAll and WriteAll loop until every byte has moved, because one
 * ReadFile or WriteFile call may move fewer bytes. The reader refuses any announced size above
 * kMaxPayload before it allocates.
 */
#include "cef/LumenPipe.h"

#include "cef/LumenProtocol.h"

namespace lumen {

namespace {

bool ReadAll(HANDLE pipe, void* buffer, DWORD size)
{
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        DWORD got = 0;
        // A zero-byte read counts as failure, so the loop cannot spin forever on a closed pipe.
        if (!ReadFile(pipe, p, size, &got, nullptr) || got == 0)
            return false;
        p += got;
        size -= got;
    }
    return true;
}

bool WriteAll(HANDLE pipe, const void* buffer, DWORD size)
{
    const char* p = static_cast<const char*>(buffer);
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(pipe, p, size, &put, nullptr) || put == 0)
            return false;
        p += put;
        size -= put;
    }
    return true;
}

}  // namespace

bool WriteMessage(HANDLE pipe, uint32_t type, const std::vector<char>& payload)
{
    const Header header{type, static_cast<uint32_t>(payload.size())};
    return WriteAll(pipe, &header, sizeof header) &&
           (payload.empty() || WriteAll(pipe, payload.data(), static_cast<DWORD>(payload.size())));
}

bool ReadMessage(HANDLE pipe, uint32_t& type, std::vector<char>& payload)
{
    Header header{};
    if (!ReadAll(pipe, &header, sizeof header) || header.size > kMaxPayload)
        return false;
    type = header.type;
    payload.resize(header.size);
    return header.size == 0 || ReadAll(pipe, payload.data(), header.size);
}

}  // namespace lumen

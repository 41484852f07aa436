// One message of the channel between the browser library and Lumenhost.exe, written to or read
// from a pipe: the fixed header, then the payload.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace lumen {

// False once the pipe is broken.
bool WriteMessage(HANDLE pipe, uint32_t type, const std::vector<char>& payload);

// False once the pipe has ended, or when a message announces more than the channel allows.
bool ReadMessage(HANDLE pipe, uint32_t& type, std::vector<char>& payload);

}  // namespace lumen

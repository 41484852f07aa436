// Which archive entry names may be written under the target folder, and where.
#pragma once

#include <string>

namespace tessvane {

// Whether one path component is a file name Windows keeps as written: not empty, not "." or "..",
// no trailing dot or blank, no reserved or control character, and no device (CON, NUL, COM1 ...,
// also with an extension).
bool IsPlainFileName(const std::wstring& component);

// The entry's path relative to the target folder, "\"-separated, or false when the entry must not
// be written: an absolute name ("/x", "\x", "C:x"), any ':' (drive or stream), a ".." component
// with either separator, a component Windows would change or treat as a device (trailing dot or
// blank, reserved characters, CON, NUL, COM1 ...), or nothing left once empty and "." components
// are dropped. folder tells whether the name ends in a separator.
bool SafeEntryPath(const std::wstring& name, std::wstring& relative, bool& folder);

}  // namespace tessvane

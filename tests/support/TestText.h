// Text conversions for tests.
#pragma once

#include <string>

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
// Narrow text in the ANSI code page (936 under the test environment).
std::string Ansi(const std::wstring& text);

// Styled text of JSON values for reading by people.
#pragma once

#include <string>

#include <json/value.h>

// The value written by jsoncpp's styled writer (indent of three blanks, right margin 74).
std::string JsonToStyledString(const Json::Value& value);
// Prints "table = " and the styled text to the standard output.
void PrintJson(const Json::Value& value);
// Writes the styled text to the file (path in the ANSI code page); false when it cannot be written.
bool SaveJsonToFile(const Json::Value& value, const std::string& path);

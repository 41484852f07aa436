// Decimal text of integers and back.
#pragma once

#include <string>

std::string IntToString(int value);
std::string Int64ToString(long long value);
// Leading blanks, an optional sign and decimal digits up to the first other character; 0 for none.
long long TextToInt64(const std::string& text);

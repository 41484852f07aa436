// The settings file "SettingUIConf" in the program folder: one JSON array for all accounts, each
// element {"OmbiId": account, "ScannerTmpFolder": packed value}, in the ANSI code page. The packed
// value holds one account's settings as "folder|clean|limit|ignore|ignoreTime".
//
// The file keeps the exact text the program has always written (a line break first, one tab of
// indentation, an empty tabbed line before each object, CR LF line ends, bytes above 127 written
// unchanged), so it is written here by hand; reading goes through jsoncpp.
#pragma once

#include <windows.h>

#include <map>
#include <string>

// One account's settings.
struct SettingValues {
    std::string backupFolder;      // ANSI code page
    int cleanFlag = 1;             // 1: remind when the backup folder reached the limit
    std::wstring sizeLimit = L"1024";  // megabytes, decimal text
    int ignoreFlag = 0;            // 1: the reminder was dismissed
    long long ignoreTime = 0;      // when, in seconds since 1970 (UTC)
};

// Account -> packed value, in ascending byte order of the account.
typedef std::map<std::string, std::string> SettingRecords;

// "%s|%d|%s|%d|%I64d" of the values, in the ANSI code page.
std::string PackSettingValues(const SettingValues& values);
// Reads a packed value into values: an empty value changes nothing; each field present replaces
// its member (a number field that starts with no number reads 0); fields after the fifth are
// ignored.
void UnpackSettingValues(const std::string& packed, SettingValues* values);

// The file's text for the records.
std::string FormatSettingUIConf(const SettingRecords& records);
// Adds the records of the file's text that records does not hold yet (the first record of an
// account wins). Text that does not parse, a top level that is no array, elements that are not
// objects and members that are missing, null or not strings are passed over. False when the text
// did not parse as an array (or null).
bool ParseSettingUIConf(const std::string& text, SettingRecords* records);
// The JSON string of a text: quotation mark, backslash and control characters escaped.
std::string QuoteJsonString(const std::string& text);

/*
 * Converts between SettingValues and the bar-separated packed string, and between SettingRecords
 * and the file's JSON text. Writing is plain string concatenation, with QuoteJsonString escaping
 * each member name and value, so the layout is fixed byte for byte. Reading goes through jsoncpp's
 * CharReader and skips entries of the wrong shape. The field order in PackSettingValues must match
 * the field numbers in UnpackSettingValues.
 */
#include "Settings/SettingUIConf.h"

#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include <json/reader.h>

#include "TextEncoding.h"

namespace {

const char kAccountMember[] = "OmbiId";
const char kPackedMember[] = "ScannerTmpFolder";
const char kLineEnd[] = "\r\n";

// atoi's reading: leading blanks, a sign, digits; 0 without a number.
long long ReadDecimal(const std::string& text) { return _strtoi64(text.c_str(), nullptr, 10); }

}  // namespace

std::string PackSettingValues(const SettingValues& values)
{
    // 32 bytes holds any int or long long in decimal with its sign and terminator, so snprintf
    // never truncates here.
    char numbers[3][32];
    snprintf(numbers[0], sizeof(numbers[0]), "%d", values.cleanFlag);
    snprintf(numbers[1], sizeof(numbers[1]), "%d", values.ignoreFlag);
    snprintf(numbers[2], sizeof(numbers[2]), "%lld", values.ignoreTime);
    return values.backupFolder + "|" + numbers[0] + "|" + WideToAnsi(values.sizeLimit, CP_THREAD_ACP) + "|" +
           numbers[1] + "|" + numbers[2];
}

void UnpackSettingValues(const std::string& packed, SettingValues* values)
{
    // An empty packed value leaves every member as the caller set it, instead of clearing
    // backupFolder.
    if (packed.empty())
        return;
    size_t start = 0;
    // At most five fields are read; text after a fifth bar is never looked at.
    for (int field = 1; field <= 5; ++field) {
        const size_t bar = packed.find('|', start);
        // With no bar left, the substring runs to the end. For example, "a|2" gives field 1 "a"
        // and field 2 2, then the loop stops and fields 3 to 5 keep their prior values.
        const std::string text = packed.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        switch (field) {
        case 1:
            values->backupFolder = text;
            break;
        case 2:
            values->cleanFlag = static_cast<int>(ReadDecimal(text));
            break;
        case 3:
            values->sizeLimit = AnsiToWide(text, CP_THREAD_ACP);
            break;
        case 4:
            values->ignoreFlag = static_cast<int>(ReadDecimal(text));
            break;
        case 5:
            values->ignoreTime = ReadDecimal(text);
            break;
        }
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
}

std::string QuoteJsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (c > 0 && c < 0x20) {
                char escape[8];
                snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
                quoted += escape;
            } else {
                // Bytes above 127 stay as they are: the file holds the ANSI code page.
                quoted += c;
            }
            break;
        }
    }
    quoted += "\"";
    return quoted;
}

std::string FormatSettingUIConf(const SettingRecords& records)
{
    std::string text = kLineEnd;
    text += "[";
    text += kLineEnd;
    // left counts the records still to write, and pre-decrementing makes it zero on the last one,
    // which drops the trailing comma. With two records the first closes as "\t}," and the second
    // as "\t}".
    size_t left = records.size();
    for (const auto& record : records) {
        text += "\t";
        text += kLineEnd;
        text += "\t{";
        text += kLineEnd;
        text += "\t\t" + QuoteJsonString(kAccountMember) + " : " + QuoteJsonString(record.first) + ",";
        text += kLineEnd;
        text += "\t\t" + QuoteJsonString(kPackedMember) + " : " + QuoteJsonString(record.second);
        text += kLineEnd;
        text += --left ? "\t}," : "\t}";
        text += kLineEnd;
    }
    text += "]";
    text += kLineEnd;
    return text;
}

bool ParseSettingUIConf(const std::string& text, SettingRecords* records)
{
    Json::Value root;
    try {
        Json::CharReaderBuilder builder;
        // Comments are not kept; only the two string members are read.
        builder["collectComments"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
            return false;
    } catch (...) {
        // The reader throws on nesting beyond its limit: as unreadable as any other bad text.
        return false;
    }
    // A top-level null counts as a readable file with no records, and records is left unchanged.
    if (root.isNull())
        return true;
    if (!root.isArray())
        return false;
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        const Json::Value& element = root[i];
        if (!element.isObject())
            continue;
        // find takes a begin and end pair; sizeof minus 1 leaves out the terminating NUL, so the
        // key length is exact.
        const Json::Value* account = element.find(kAccountMember, kAccountMember + sizeof(kAccountMember) - 1);
        const Json::Value* packed = element.find(kPackedMember, kPackedMember + sizeof(kPackedMember) - 1);
        if (!account || !packed || !account->isString() || !packed->isString())
            continue;
        // insert never overwrites, so a record already held wins, whether it came earlier in this
        // text or from an earlier read.
        records->insert(SettingRecords::value_type(account->asString(), packed->asString()));
    }
    return true;
}

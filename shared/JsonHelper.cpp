/*
 * Turns JSON values into the styled text of jsoncpp and sends it to the standard output or to a
 * file; printing and saving both build their text through JsonToStyledString.
 */
#include "JsonHelper.h"

#include <cstdio>
#include <memory>

#include <json/writer.h>

std::string JsonToStyledString(const Json::Value& value)
{
    Json::StyledWriter writer;
    return writer.write(value);
}

void PrintJson(const Json::Value& value)
{
    std::printf("table = %s\n", JsonToStyledString(value).c_str());
}

bool SaveJsonToFile(const Json::Value& value, const std::string& path)
{
    // The deleter closes the file on every return; the flush reports buffered bytes that fwrite
    // accepted but could not write out.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
    if (!file)
        return false;
    std::string text = JsonToStyledString(value);
    bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    return std::fflush(file.get()) == 0 && written;
}

// Stands in for the label client: writes the arguments it was started with, one per line in
// UTF-8, to the file named by OMBI_TEST_ARGS_FILE, and ends.
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>

#include <string>

namespace {
std::string ToUtf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}
}  // namespace

int main()
{
    wchar_t outputPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"OMBI_TEST_ARGS_FILE", outputPath, MAX_PATH))
        return 1;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return 2;
    const std::wstring temporary = std::wstring(outputPath) + L".part";
    FILE* file = _wfopen(temporary.c_str(), L"wb");
    if (!file)
        return 3;
    for (int i = 0; i < count; ++i)
        fprintf(file, "%s\n", ToUtf8(arguments[i]).c_str());
    fclose(file);
    LocalFree(arguments);
    // Appears whole or not at all to the waiting test.
    MoveFileExW(temporary.c_str(), outputPath, MOVEFILE_REPLACE_EXISTING);
    return 0;
}

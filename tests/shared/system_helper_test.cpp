/*
 * Exercises machine and text helpers: the mapping from a Windows version record to an integer
 * code, the CPU load averaged over time samples, disk, drive and tick queries, decimal text
 * conversion, and styled JSON written to a string and a file. Pure functions get built inputs with
 * known answers. The live queries are only checked against plausible ranges, because their values
 * depend on the machine.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CpuUsage.h"
#include "JsonHelper.h"
#include "NumberText.h"
#include "SystemHelper.h"
#include "TestFolder.h"
#include "WindowsVersion.h"

TEST(WindowsVersion, MapsTheVersionRecordToTheReleaseCode)
{
    struct {
        DWORD major;
        DWORD minor;
        DWORD platform;
        BYTE productType;
        int expected;
    } const cases[] = {
        {4, 0, VER_PLATFORM_WIN32_WINDOWS, 0, 0},
        {4, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, 3},
        {4, 10, VER_PLATFORM_WIN32_WINDOWS, 0, 1},
        {4, 90, VER_PLATFORM_WIN32_WINDOWS, 0, 2},
        {4, 1, VER_PLATFORM_WIN32_WINDOWS, 0, -1},
        {5, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, 4},
        {5, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, 5},
        {5, 2, VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 6},
        {6, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, 7},
        {6, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, 8},
        {6, 1, VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 9},
        {6, 0, VER_PLATFORM_WIN32_NT, VER_NT_DOMAIN_CONTROLLER, 9},
        {7, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, 10},
        {10, 0, VER_PLATFORM_WIN32_NT, VER_NT_SERVER, 10},
        {3, 51, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION, -1},
    };
    // The table gives the mapping. The 9x records 4.0, 4.10 and 4.90 give 0, 1 and 2, and any
    // other 9x minor gives -1. NT 4.0, 5.0, 5.1, 5.2 and a 6.0 workstation give 3 to 7, and a 6.1
    // workstation gives 8. A non-workstation 6.x gives 9, any major above 6 gives 10 whatever the
    // type, and NT 3.51 gives -1.
    for (const auto& c : cases) {
        OSVERSIONINFOEXA version = {};
        version.dwOSVersionInfoSize = sizeof(version);
        version.dwMajorVersion = c.major;
        version.dwMinorVersion = c.minor;
        version.dwPlatformId = c.platform;
        version.wProductType = c.productType;
        EXPECT_EQ(c.expected, WindowsVersionCode(version)) << c.major << "." << c.minor << " type " << int(c.productType);
    }

    // Starts below every valid code, so a call that returns true without writing fails the range
    // check.
    int code = -2;
    EXPECT_TRUE(GetWindowsVersion(code));
    EXPECT_GE(code, 0);
}

TEST(CpuUsage, AveragesTheIntervalsThatMeasuredTime)
{
    // Each interval: idle, kernel (idle included) and user time that passed.
    auto samples = [](const std::vector<CpuTimesSample>& steps) {
        // Starting just under 2^32 makes the running totals pass zero within a few steps if the
        // fields are 32-bit unsigned. The expectations then hold only if each load comes from the
        // difference between neighbouring samples.
        std::vector<CpuTimesSample> result = {{0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFFF0u}};  // wraps soon
        for (const CpuTimesSample& step : steps) {
            CpuTimesSample next = result.back();
            next.idle += step.idle;
            next.kernel += step.kernel;
            next.user += step.user;
            result.push_back(next);
        }
        return result;
    };
    // The expectations follow one rule. Each interval's load is 100 * (kernel + user - idle) /
    // (kernel + user), and intervals with no time are skipped. Then 0.01 is added to the sum
    // before dividing by the number of kept intervals, giving 0.01 when none is kept. For example,
    // {50, 80, 20} gives (0.01 + 50) / 1.
    EXPECT_DOUBLE_EQ(50.01, AverageCpuLoad(samples({{50, 80, 20}})));
    EXPECT_DOUBLE_EQ((0.01 + 100 + 0 + 25) / 3, AverageCpuLoad(samples({{0, 60, 40}, {100, 100, 0}, {0, 0, 0}, {75, 90, 10}})));
    EXPECT_DOUBLE_EQ(0.01, AverageCpuLoad(samples({{0, 0, 0}, {0, 0, 0}})));
    EXPECT_DOUBLE_EQ(0.01, AverageCpuLoad({}));

    double load = GetCpuUsage();
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 100.01);
}

TEST(SystemHelper, MachineQueries)
{
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_GT(GetFreeDiskSpace(ToAnsi(TestFolder().Wide())), 0u);
    EXPECT_EQ(0u, GetFreeDiskSpace("Q:\\no\\such\\volume\\"));
    EXPECT_FALSE(IsUsbDrive("NOSUCHDRIVE"));
    // TickDifference is the later tick minus the earlier one as a signed 64-bit value with no
    // wrap, so 0 after 0xFFFFFFF0 gives -4294967280, not 16.
    EXPECT_EQ(5, TickDifference(0xFFFFFFF0u, 0xFFFFFFF5u));
    EXPECT_EQ(-0xFFFFFFF0LL, TickDifference(0xFFFFFFF0u, 0));
}

TEST(NumberText, DecimalConversions)
{
    EXPECT_EQ("0", IntToString(0));
    // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int; the 64-bit case below does the same.
    EXPECT_EQ("-2147483648", IntToString(-2147483647 - 1));
    EXPECT_EQ("2147483647", IntToString(2147483647));
    EXPECT_EQ("-9223372036854775808", Int64ToString(-9223372036854775807LL - 1));
    EXPECT_EQ("123456789012", Int64ToString(123456789012LL));
    EXPECT_EQ(123456789012LL, TextToInt64("123456789012"));
    // Parsing stops at the first non-digit, and text without a leading number gives 0.
    EXPECT_EQ(-42, TextToInt64("-42abc"));
    EXPECT_EQ(0, TextToInt64("abc"));
}

TEST(JsonHelper, StyledTextAndFile)
{
    Json::Value value;
    value["name"] = "sheet";
    value["pages"] = 2;
    value["list"].append(1);
    value["list"].append(2);
    // The styled form sorts the keys, indents by three spaces and keeps the short array on one
    // line.
    const std::string expected = "{\n   \"list\" : [ 1, 2 ],\n   \"name\" : \"sheet\",\n   \"pages\" : 2\n}\n";
    EXPECT_EQ(expected, JsonToStyledString(value));

    TestFolder root;
    std::string path = root.Ansi(L"table.json");
    ASSERT_TRUE(SaveJsonToFile(value, path));
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, file);
    std::string read(256, '\0');
    // fread returns the number of bytes read, so the resize trims the 256-byte buffer to the
    // file's length.
    read.resize(std::fread(&read[0], 1, read.size(), file));
    std::fclose(file);
    EXPECT_EQ(expected, read);
    // Saving into a folder that does not exist fails; the helper does not create the folder.
    EXPECT_FALSE(SaveJsonToFile(value, root.Ansi(L"missing\\table.json")));
}

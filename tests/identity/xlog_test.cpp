// XLog hands its format and arguments to the base library's log, which writes the formatted text.
#include <gtest/gtest.h>

#include <string>

#include <QuarneBase/QuarneBaseApi.h>

#include "XLog.h"

namespace {

std::string ToAnsi(const std::wstring& text)
{
    // The size from the first call counts the terminating null. The resize below drops it, so the
    // string holds only the converted characters.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], size, nullptr, nullptr);
    result.resize(size - 1);
    return result;
}

class XLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log controller is set up from the temp folder's debugset.ini, and an in-memory
        // appender is added so tests can read back what was written.
        ASSERT_EQ(S_OK, QuarneBase::GetLogController(&m_controller));
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // These BSTRs are freed right after Init. The HRESULT is checked only afterwards, so a
        // failed Init does not skip the frees.
        BSTR folder = SysAllocString(temp);
        BSTR settings = SysAllocString((std::wstring(temp) + L"debugset.ini").c_str());
        const HRESULT initialised = m_controller->Init(settings, folder);
        SysFreeString(settings);
        SysFreeString(folder);
        ASSERT_EQ(S_OK, initialised);

        ILogAppender* appender = nullptr;
        ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender,
                                                       reinterpret_cast<void**>(&appender)));
        BSTR name = SysAllocString(L"memory");
        // The memory appender keeps up to ten lines, enough for the last-line checks.
        BSTR attributes = SysAllocString(L"buf_size=\"10\"");
        const HRESULT added = m_controller->AddAppender(name, appender, attributes);
        SysFreeString(name);
        SysFreeString(attributes);
        appender->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&m_memory));
        // m_memory holds its own reference from QueryInterface, so the local appender pointer is
        // released at once. The result of AddAppender is checked after this release, so the
        // release is not skipped on failure.
        appender->Release();
        ASSERT_EQ(S_OK, added);
        ASSERT_NE(nullptr, m_memory);
    }

    void TearDown() override
    {
        if (m_memory)
            m_memory->Release();
        if (m_controller) {
            m_controller->Uninit();
            m_controller->Release();
        }
    }

    // Returns the newest captured line. "<no line>" stands for an empty buffer or a failed read,
    // so a failing check shows that text.
    std::wstring LastLine()
    {
        ULONG count = 0;
        BSTR line = nullptr;
        if (FAILED(m_memory->GetCount(&count)) || count == 0 || FAILED(m_memory->GetLine(count - 1, &line)))
            return L"<no line>";
        std::wstring text(line, SysStringLen(line));
        SysFreeString(line);
        return text;
    }

    ILogController* m_controller = nullptr;
    IMemoryAppender* m_memory = nullptr;
};

// Each line ends with "[level] text" after its time and thread columns.
::testing::AssertionResult EndsWith(const std::wstring& line, const std::wstring& tail)
{
    // The size check comes first, so a line shorter than the tail fails instead of being compared
    // at a wrapped-around offset.
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "line does not end with the expected text";
}

TEST_F(XLogTest, WritesWideAndNarrowValuesWithTheirOwnConversions)
{
    // A wide format with a wide message and an integer; the level appears in brackets before the
    // text.
    XLog(64, L"提升调试权限失败，错误码：%d", 1300);
    EXPECT_TRUE(EndsWith(LastLine(), L"[64] 提升调试权限失败，错误码：1300"));

    // %hs takes a narrow string inside the wide format.
    XLog(32, L"start download url:%hs", "http://127.0.0.1:8080/download/OmbiMarking_Setup.exe");
    EXPECT_TRUE(EndsWith(LastLine(), L"[32] start download url:http://127.0.0.1:8080/download/OmbiMarking_Setup.exe"));

    const std::string ansiPath = ToAnsi(L"C:\\Ombi阅卷扫描目录\\a.jpg");
    // %s takes a wide argument and %hs takes the system-code-page bytes made by ToAnsi. The
    // Chinese folder name must survive that conversion. %I64d prints the 64-bit value -5000000000
    // in full.
    XLog(64, L"%s %hs %I64d", L"宽字符", ansiPath.c_str(), -5000000000LL);
    EXPECT_TRUE(EndsWith(LastLine(), L"[64] 宽字符 C:\\Ombi阅卷扫描目录\\a.jpg -5000000000"));

    // A format with no arguments is written as it stands.
    XLog(16, L"解析为Json结构失败");
    EXPECT_TRUE(EndsWith(LastLine(), L"[16] 解析为Json结构失败"));
}

}  // namespace

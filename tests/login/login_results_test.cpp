// The controller's sign-in, exam-list and plan results as the client library delivers them to
// the sink on its own threads, and the requests that go to the client library.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <soui/SHostWnd.h>

#include "ControllerTestSupport.h"
#include "LoginTestSupport.h"
#include "OperationDlg/OperationDlg.h"
#include "UserStorage/UserStorageServiceImpl.h"

namespace {

const LONGLONG kLargeUserId = (1LL << 32) + 10086;

CComPtr<IDataStruct> SignInAnswer(int errorCode)
{
    CComPtr<IDataStruct> result = NewRecord();
    result->SetInt(L"errorCode", errorCode);
    result->SetString(L"message", errorCode ? L"用户名或密码错误" : L"ok");
    if (errorCode == 0) {
        result->SetString(L"ticket", L"TICKET-1");
        result->SetString(L"account", L"teacher");
        result->SetString(L"password", L"ombi 1880");
        result->SetString(L"name", L"王老师");
        result->SetString(L"photo", L"photo/teacher.png");
        result->SetInt64(L"id", kLargeUserId);
        result->SetInt(L"schoolId", 3);
    }
    return result;
}

CComPtr<IDataStruct> PlanAnswer(bool success, const wchar_t* id, const wchar_t* url)
{
    CComPtr<IDataStruct> result = NewRecord();
    result->SetBool(L"success", success ? TRUE : FALSE);
    result->SetInt(L"errorCode", success ? 0 : 5);
    result->SetString(L"message", success ? L"ok" : L"操作失败");
    if (success) {
        CComPtr<IDataStruct> data = NewRecord();
        data->SetString(L"id", id);
        data->SetString(L"accessUrl", url);
        result->SetStruct(L"data", data);
    }
    return result;
}

BOOL CALLBACK CollectMainSizedWindow(HWND window, LPARAM param)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) != nullptr && rect.right - rect.left == 598 &&
        rect.bottom - rect.top == 418)
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// The shown windows of this thread that the controller owns and that have the main windows' size
// (598 x 418): the sign-in window, then the operation window.
std::vector<HWND> ShownHosts()
{
    std::vector<HWND> hosts;
    EnumThreadWindows(GetCurrentThreadId(), CollectMainSizedWindow, reinterpret_cast<LPARAM>(&hosts));
    return hosts;
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const RecordedCall& call : FakeClientControl::Get().Calls())
        names.push_back(call.name + " " + call.text);
    return names;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class LoginResults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UseFreshAccountStore();
        const StartedController& started = StartController();
        ASSERT_EQ(S_OK, started.initResult);
        // The controller shows its sign-in window once the UI loop runs.
        PumpUI(300);
    }

    CUIImp* Controller() { return StartController().controller; }
    IThinOmbiClientExt* Sink() { return FakeClientControl::Get().Sink(); }
};

// In the order the program meets them: a refused sign-in, a successful one, a second one, then the
// operation window's requests and their answers.
TEST_F(LoginResults, RefusedSignInShowsItsTextAndKeepsTheWindow)
{
    ASSERT_NE(nullptr, Sink());
    const std::vector<HWND> before = ShownHosts();
    ASSERT_FALSE(before.empty());

    CComPtr<IDataStruct> answer = SignInAnswer(3);
    RunOnOtherThread([&] { Sink()->OnLogin(answer); });

    EXPECT_FALSE(Controller()->IsLoggedIn());
    EXPECT_EQ(before, ShownHosts());
    EXPECT_FALSE(TestLog::Get().LinesContaining(L"登录失败，错误码：3 错误信息：用户名或密码错误").empty());
}

TEST_F(LoginResults, SuccessfulSignInStoresTheUserClosesTheWindowAndShowsTheOperationWindow)
{
    FakeClientControl::Get().ClearCalls();
    CUserStorageServiceImpl::GetInstance()->m_nSavePassWord = 1;
    CUserStorageServiceImpl::GetInstance()->m_nAutoLogin = 0;
    const std::vector<HWND> before = ShownHosts();

    // The account arrives as typed, in UTF-8; the operation window keys its settings by it in the
    // ANSI code page.
    const std::string typedUtf8 = "\xE7\x8E\x8B\xE8\x80\x81\xE5\xB8\x88";  // 王老师
    EXPECT_EQ(0, Controller()->Login(typedUtf8, "ombi 1880"));
    FakeClientControl::Get().ClearCalls();

    CComPtr<IDataStruct> answer = SignInAnswer(0);
    RunOnOtherThread([&] { Sink()->OnLogin(answer); });
    PumpUI(300);

    EXPECT_TRUE(Controller()->IsLoggedIn());
    ASSERT_NE(nullptr, Controller()->GetOperationWindow());
    wchar_t wideAccount[] = L"王老师";
    char ansiAccount[16] = {};
    WideCharToMultiByte(CP_ACP, 0, wideAccount, -1, ansiAccount, sizeof(ansiAccount), nullptr, nullptr);
    EXPECT_EQ(std::string(ansiAccount), Controller()->GetOperationWindow()->GetAccount());
    std::wstring name;
    Controller()->GetUserName(name);
    EXPECT_EQ(L"王老师", name);
    std::wstring photo;
    Controller()->GetPhotoPath(photo);
    EXPECT_EQ(L"photo/teacher.png", photo);
    int schoolId = 0;
    int userId = 0;
    Controller()->GetSchoolId(schoolId);
    Controller()->GetUserId(userId);
    EXPECT_EQ(3, schoolId);
    EXPECT_EQ(10086, userId);

    // The sign-in window is gone and one operation window of 598 x 418 is shown.
    const std::vector<HWND> after = ShownHosts();
    ASSERT_EQ(1u, after.size());
    for (HWND window : before)
        EXPECT_FALSE(IsWindowVisible(window));

    // The account is remembered with its password, its full id and the photo as its head.
    CComPtr<IGeneralArray> users;
    ASSERT_EQ(S_OK, CUserStorageServiceImpl::GetInstance()->ListUsers(&users));
    ULONG count = 0;
    users->GetCount(&count);
    ASSERT_EQ(1u, count);
    CComPtr<IDataStruct> user;
    ASSERT_EQ(S_OK, users->GetStruct(0, &user));
    LONGLONG id = 0;
    user->GetInt64(L"id", &id);
    EXPECT_EQ(kLargeUserId, id);
    CComBSTR head, password;
    user->GetString(L"head", &head);
    user->GetString(L"password", &password);
    EXPECT_STREQ(L"photo/teacher.png", head.m_str);
    EXPECT_STREQ(L"ombi 1880", password.m_str);

    // A second successful answer opens no second operation window.
    RunOnOtherThread([&] { Sink()->OnLogin(answer); });
    PumpUI(300);
    EXPECT_EQ(after, ShownHosts());
}

TEST_F(LoginResults, RequestsCarryTheTicketAndTheCheckMode)
{
    ASSERT_TRUE(Controller()->IsLoggedIn());
    FakeClientControl::Get().ClearCalls();
    EXPECT_EQ(0, Controller()->Login("teacher", "ombi1880"));
    EXPECT_EQ(0, Controller()->RequestExamList(3, 1));
    EXPECT_EQ(0, Controller()->RequestCreatePlan(CComBSTR(L"期中考试"), 3, 11));
    const std::vector<std::string> calls = CallNames();
    EXPECT_TRUE(Contains(calls, "LoginOmbi teacher"));
    EXPECT_TRUE(Contains(calls, "GetExamList "));
    EXPECT_TRUE(Contains(calls, "CreateSheetPlan \xE6\x9C\x9F\xE4\xB8\xAD\xE8\x80\x83\xE8\xAF\x95"));
    std::string account;
    Controller()->GetTypedAccount(account);
    EXPECT_EQ("teacher", account);
}

TEST_F(LoginResults, PlanAnswersGoToTheirOwnRequestOneAtATime)
{
    CUploadController& upload = Controller()->GetUploadController();
    auto answer = [&](bool success, const wchar_t* id) {
        const std::wstring url = id ? std::wstring(L"http://127.0.0.1/plan/") + id : std::wstring();
        CComPtr<IDataStruct> record = PlanAnswer(success, id, id ? url.c_str() : nullptr);
        RunOnOtherThread([&] { Sink()->OnCreateSheetPlan(record); });
        PumpUI(300);
    };
    auto requestsSent = [] {
        size_t sent = 0;
        for (const std::string& call : CallNames())
            sent += call.compare(0, 16, "CreateSheetPlan ") == 0 ? 1 : 0;
        return sent;
    };
    // The request of the test before is answered first.
    answer(false, nullptr);
    FakeClientControl::Get().ClearCalls();

    Controller()->RequestCreatePlan(CComBSTR(L"期中考试"), 3, 11);
    Controller()->SetPlanListExpanded(true);
    answer(true, L"PLAN-A");
    EXPECT_EQ(L"PLAN-A", upload.GetPlanId());
    EXPECT_EQ(L"http://127.0.0.1/plan/PLAN-A", upload.GetPlanAccessUrl());
    EXPECT_FALSE(Controller()->GetPlanListExpanded());

    // An answer that no request waits for, and a refusal of none, change nothing.
    answer(true, L"PLAN-X");
    answer(false, nullptr);
    EXPECT_EQ(L"PLAN-A", upload.GetPlanId());

    // A new request forgets the old plan, so that a refused request cannot send the new exam's
    // sheets into it.
    Controller()->RequestCreatePlan(CComBSTR(L"期末考试"), 3, 12);
    EXPECT_EQ(L"", upload.GetPlanId());
    answer(false, nullptr);
    EXPECT_EQ(L"", upload.GetPlanId());
    EXPECT_EQ(L"", upload.GetPlanAccessUrl());

    // A request made while another is on its way goes once that one is answered, and that answer
    // never becomes the plan.
    Controller()->RequestCreatePlan(CComBSTR(L"月考一"), 3, 13);
    Controller()->RequestCreatePlan(CComBSTR(L"月考二"), 3, 14);
    EXPECT_EQ(3u, requestsSent());
    answer(true, L"PLAN-C");
    EXPECT_EQ(L"", upload.GetPlanId());
    EXPECT_EQ(4u, requestsSent());
    EXPECT_TRUE(Contains(CallNames(), "CreateSheetPlan \xE6\x9C\x88\xE8\x80\x83\xE4\xBA\x8C"));
    answer(true, L"PLAN-D");
    EXPECT_EQ(L"PLAN-D", upload.GetPlanId());
}

TEST_F(LoginResults, NullResultsAreRefused)
{
    EXPECT_EQ(E_INVALIDARG, Controller()->OnLoginResult(nullptr));
    EXPECT_EQ(E_INVALIDARG, Controller()->OnCreatePlanResult(nullptr));
    EXPECT_EQ(E_INVALIDARG, Controller()->OnFindPlansResult(nullptr));
}

}  // namespace

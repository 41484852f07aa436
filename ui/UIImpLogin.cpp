// The controller's requests to the platform (sign-in, exam list, plan creation, plan search) and
// the answers that the client library delivers to the sink: what they store, which windows they
// tell and what they post.
#include "UIImp.h"
#include "TextEncoding.h"
#include "RecordText.h"

#include <new>

#include <QuarneBase/QuarneBaseApi.h>

#include "LoginDlg/LoginDlg.h"
#include "Exam/CheckMode.h"
#include "UserStorage/UserStorageServiceImpl.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {

// Names this file as the source in every assertion report it raises.
const wchar_t kSourceName[] = L"UIImp";

// Returns the fallback when GetInt fails; OnLoginResult passes -1 so a missing errorCode takes the
// failure path, while the plan answers pass 0.
LONG IntOf(IDataStruct* record, const wchar_t* key, LONG fallback)
{
    LONG value = fallback;
    if (FAILED(record->GetInt(key, &value)))
        return fallback;
    return value;
}

// The platform's 64-bit ids may come as any integer type of the record.
LONGLONG Int64Of(IDataStruct* record, const wchar_t* key)
{
    // Tries signed 64-bit, then unsigned 64-bit, then unsigned 32-bit, then a signed 32-bit read;
    // a key none of them can read gives 0.
    LONGLONG value = 0;
    if (SUCCEEDED(record->GetInt64(key, &value)))
        return value;
    ULONGLONG unsignedValue = 0;
    // The unsigned value is reinterpreted, so 0xFFFFFFFFFFFFFFFF comes back as -1.
    if (SUCCEEDED(record->GetUInt64(key, &unsignedValue)))
        return static_cast<LONGLONG>(unsignedValue);
    ULONG unsigned32 = 0;
    if (SUCCEEDED(record->GetUInt(key, &unsigned32)))
        return unsigned32;
    return IntOf(record, key, 0);
}

// The stored UTF-8 ticket as a BSTR, converted with the thread's ANSI code page.
CComBSTR TicketBstr(const std::string& ticket)
{
    CComBSTR text;
    // A failed or null conversion gives an empty string rather than a null BSTR, so the requests
    // always pass a string.
    if (FAILED(QuarneBase::MultiByteToWideChar(CP_THREAD_ACP, ticket.c_str(), &text)) || !text.m_str)
        return CComBSTR(L"");
    return text;
}

}  // namespace

// ---- requests ----------------------------------------------------------------------------------

HRESULT CUIImp::Login(const std::string& account, const std::string& password)
{
    // Unlike the other requests, a missing client here returns E_FAIL rather than E_INVALIDARG.
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_FAIL;
    }
    // The typed account is kept before the request goes out, so it is stored even when the sign-in
    // later fails.
    m_session.SetTypedAccount(account);
    // The result of LoginOmbi is not checked; 0 is returned once the request is handed over.
    m_pPaperOmbiClient->LoginOmbi(account.c_str(), password.c_str());
    return 0;
}

HRESULT CUIImp::RequestExamList(int schoolId, int checkMode)
{
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_INVALIDARG;
    }
    // The ticket comes from the session stored by a successful sign-in.
    CComBSTR ticket = TicketBstr(m_session.Ticket());
    m_pPaperOmbiClient->GetExamList(ticket, schoolId, checkMode);
    return 0;
}

HRESULT CUIImp::RequestCreatePlan(BSTR planName, int schoolId, int examId)
{
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_INVALIDARG;
    }
    // The sheets scanned from now on belong to the new plan: they wait for its answer, and an
    // earlier plan never takes them.
    PlanRequest request;
    request.name = planName;
    request.schoolId = schoolId;
    // The check mode is taken from GetCheckMode, not from the caller.
    request.checkMode = GetCheckMode();
    request.examId = examId;
    // The client itself is not called here; the result is what m_upload returns for the request.
    return m_upload.RequestPlan(request);
}

HRESULT CUIImp::FindPlans(int userId, int limit)
{
    if (!m_pPaperOmbiClient) {
        OMBI_ASSERT_OUT(kSourceName, L"m_pPaperOmbiClient", L"no client object");
        return E_INVALIDARG;
    }
    // An exam-list request for the session's school goes out first and its result is ignored; the
    // plan search follows with the same ticket.
    RequestExamList(m_session.SchoolId(), GetCheckMode());
    CComBSTR ticket = TicketBstr(m_session.Ticket());
    m_pPaperOmbiClient->FindSheetPlan(ticket, userId, limit);
    return 0;
}

// ---- results -----------------------------------------------------------------------------------

HRESULT CUIImp::OnLoginResult(IDataStruct* result)
{
    if (!result) {
        OMBI_ASSERT_OUT(kSourceName, L"result", L"no sign-in result");
        return E_INVALIDARG;
    }
    // A record without errorCode reads as -1 and is treated as a failed sign-in.
    const LONG errorCode = IntOf(result, L"errorCode", -1);
    const std::wstring message = StringOf(result, L"message");
    // Without a login dialog the handle is null and the messages to it are skipped.
    HWND loginWindow = m_pLoginDlg ? m_pLoginDlg->m_hWnd : nullptr;

    if (errorCode != 0) {
        XLog(64, L"登录失败，错误码：%d 错误信息：%s", static_cast<int>(errorCode), message.c_str());
        m_session.SignInFailed();
        // The error code travels as the WM_COMMAND wParam, sent synchronously, so the login window
        // handles it before this call returns.
        if (loginWindow)
            ::SendMessageW(loginWindow, WM_COMMAND, static_cast<WPARAM>(errorCode), 0);
        return 0;
    }

    CSession::SignIn signIn;
    // The ticket is converted to UTF-8 before it is stored in the session.
    QuarneBase::TransformWStringToUtf8String(StringOf(result, L"ticket").c_str(), signIn.ticket);
    signIn.userName = StringOf(result, L"name");
    signIn.account = StringOf(result, L"account");
    signIn.photoPath = StringOf(result, L"photo");
    signIn.schoolId = static_cast<int>(IntOf(result, L"schoolId", 0));
    // Only the low 32 bits of the id are kept: an id of 0x100000005 becomes user id 5.
    signIn.userId = static_cast<int>(static_cast<ULONGLONG>(Int64Of(result, L"id")) & 0xFFFFFFFFu);
    // The session is updated before the account is saved and before any window is told.
    m_session.SignedIn(signIn);

    // A failure to save the account does not stop the sign-in; its result is ignored.
    SaveLoginUser(result);

    // The login window is closed synchronously first; the request to show the operation panel is
    // then posted to this controller's own window.
    if (loginWindow)
        ::SendMessageW(loginWindow, WM_CLOSE, 0, 0);
    if (m_hWnd)
        ::PostMessageW(m_hWnd, WM_SHOW_OPERATION_PANEL, 0, 0);
    return 0;
}

// Copies the sign-in fields into a new record for user storage; the answer's photo is stored under
// head and its id as a 64-bit value.
HRESULT CUIImp::SaveLoginUser(IDataStruct* result)
{
    CComPtr<IDataStruct> user;
    const HRESULT created =
        QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&user));
    if (FAILED(created) || !user) {
        OMBI_ASSERT_OUT(kSourceName, L"user", L"no record for the account");
        // Returns the creation HRESULT, or E_FAIL when creation succeeded but gave no record.
        return FAILED(created) ? created : E_FAIL;
    }
    user->SetString(L"account", StringOf(result, L"account").c_str());
    user->SetString(L"password", StringOf(result, L"password").c_str());
    user->SetString(L"name", StringOf(result, L"name").c_str());
    user->SetInt64(L"id", Int64Of(result, L"id"));
    user->SetString(L"head", StringOf(result, L"photo").c_str());
    return CUserStorageServiceImpl::GetInstance()->SaveUser(user);
}

HRESULT CUIImp::OnCreatePlanResult(IDataStruct* result)
{
    if (!result) {
        OMBI_ASSERT_OUT(kSourceName, L"result", L"no plan result");
        return E_INVALIDARG;
    }
    BOOL success = FALSE;
    // If success cannot be read it stays FALSE and the answer is handled as a failure.
    result->GetBool(L"success", &success);
    const LONG errorCode = IntOf(result, L"errorCode", 0);
    const std::wstring message = StringOf(result, L"message");
    if (!success) {
        XLog(64, L"创建阅卷计划失败，返回码：%d 信息：%s", static_cast<int>(errorCode), message.c_str());
        // A failed plan is reported to m_upload with an empty id and an empty access URL.
        m_upload.OnPlanAnswer(false, std::wstring(), std::wstring());
        return 0;
    }

    // The plan list is marked collapsed only when a plan was created.
    m_planListExpanded = false;
    std::wstring planId;
    std::wstring accessUrl;
    CComPtr<IDataStruct> data;
    // A success without a readable data record is still reported as success, with an empty id and
    // URL.
    if (SUCCEEDED(result->GetStruct(L"data", &data)) && data) {
        planId = StringOf(data, L"id");
        accessUrl = StringOf(data, L"accessUrl");
    }
    m_upload.OnPlanAnswer(true, planId, accessUrl);
    XLog(32, L"创建任务操作！返回码：%d 操作结果：%s 创建成功与否：%d", static_cast<int>(errorCode), message.c_str(),
         success ? 1 : 0);
    return 0;
}

HRESULT CUIImp::OnFindPlansResult(IDataStruct* result)
{
    if (!result) {
        OMBI_ASSERT_OUT(kSourceName, L"result", L"no plan-search result");
        return E_INVALIDARG;
    }
    BOOL success = FALSE;
    result->GetBool(L"success", &success);
    const LONG errorCode = IntOf(result, L"errorCode", 0);
    const std::wstring message = StringOf(result, L"message");
    // The list is emptied first, so a failed search, or a success without a plan list, leaves it
    // empty.
    m_planRecords.clear();

    if (success) {
        CComPtr<IGeneralArray> plans;
        const HRESULT found = result->GetArray(L"data", &plans);
        if (FAILED(found) || !plans) {
            OMBI_ASSERT_OUT(kSourceName, L"data", L"no plan list");
            return FAILED(found) ? found : E_FAIL;
        }
        ULONG count = 0;
        plans->GetCount(&count);
        // Each plan must yield all four numeric fields; the first one that fails stops the loop
        // and returns, keeping the records already added.
        for (ULONG i = 0; i < count; ++i) {
            CComPtr<IDataStruct> plan;
            LONG schoolId = 0;
            LONG createdBy = 0;
            double createdOn = 0;
            LONG checkMode = 0;
            HRESULT read = plans->GetStruct(i, &plan);
            if (SUCCEEDED(read) && plan)
                read = plan->GetInt(L"schoolId", &schoolId);
            if (SUCCEEDED(read))
                read = plan->GetInt(L"createdBy", &createdBy);
            if (SUCCEEDED(read))
                read = plan->GetDouble(L"createdOn", &createdOn);
            if (SUCCEEDED(read))
                read = plan->GetInt(L"wayOfCheck", &checkMode);
            if (FAILED(read) || !plan) {
                OMBI_ASSERT_OUT(kSourceName, L"plan", L"a plan record could not be read");
                return FAILED(read) ? read : E_FAIL;
            }
            PlanRecord record;
            // These strings are read without a check; a missing one becomes whatever StringOf
            // returns for it.
            record.id = StringOf(plan, L"id");
            record.name = StringOf(plan, L"name");
            record.accessUrl = StringOf(plan, L"accessUrl");
            record.schoolId = schoolId;
            record.createdBy = createdBy;
            record.createdOn = createdOn;
            record.checkMode = static_cast<int>(checkMode);
            m_planRecords.push_back(record);
        }
        // Nothing shows the plan list: the operation window has no list of recent plans.
    }
    // The call is logged and returns 0 whether or not the search succeeded.
    XLog(32, L"查询任务操作！返回码：%d 操作结果：%s", static_cast<int>(errorCode), message.c_str());
    return 0;
}

/*
 * Lets another process inspect and drive a host window by sending text commands in WM_COPYDATA.
 * HandleCopyData turns the payload into a string. RunCommand splits it into a verb, a control name
 * and an argument, then dispatches to the dump, fire, settext, render and select helpers. The
 * answer ("ok", an error or the tree dump) is sent back to the given window. The dump lists every
 * control of the tree, one line each, indented two spaces per level.
 */
#include "soui/SProbe.h"

#include "soui/SComboView.h"
#include "soui/SHostWnd.h"
#include "soui/STabCtrl.h"
#include "soui/STileView.h"
#include "soui/SUtils.h"
#include "soui/SWindow.h"

namespace soui {

namespace {

// Escapes quotes, backslashes and line breaks so each control's text stays inside one quoted value
// on one line.
std::wstring Escape(const std::wstring& text)
{
    std::wstring result;
    for (wchar_t c : text) {
        switch (c) {
        case L'"': result += L"\\\""; break;
        case L'\\': result += L"\\\\"; break;
        case L'\n': result += L"\\n"; break;
        case L'\r': result += L"\\r"; break;
        default: result += c; break;
        }
    }
    return result;
}

void DumpSubtree(SWindow* window, int depth, std::wstring* out)
{
    out->append(static_cast<size_t>(depth) * 2, L' ');
    out->append(SProbe::DumpControl(window));
    out->append(L"\n");
    for (int i = 0; i < window->GetChildrenCount(); ++i)
        DumpSubtree(window->GetChild(i), depth + 1, out);
}

}  // namespace

std::wstring SProbe::DumpControl(SWindow* window)
{
    const RECT rect = window->GetWindowRect();
    wchar_t geometry[96];
    // _snwprintf does not terminate a truncated result, hence the explicit terminator below.
    _snwprintf(geometry, 95, L"%ld,%ld,%ld,%ld", rect.left, rect.top, rect.right, rect.bottom);
    geometry[95] = L'\0';
    std::wstring line = window->GetName().empty() ? L"-" : window->GetName();
    line += L" class=";
    line += window->GetObjectClass();
    line += window->IsVisible(FALSE) ? L" visible=1" : L" visible=0";
    line += window->IsDisabled(FALSE) ? L" enabled=0" : L" enabled=1";
    line += window->IsChecked() ? L" checked=1" : L" checked=0";
    line += L" text=\"" + Escape(window->GetProbeText()) + L"\"";
    line += L" skin=" + (window->GetSkinName().empty() ? std::wstring(L"-") : window->GetSkinName());
    line += L" rect=";
    line += geometry;
    return line;
}

std::wstring SProbe::DumpTree(SHostWnd* host)
{
    std::wstring out;
    if (host && host->GetRoot())
        DumpSubtree(host->GetRoot(), 0, &out);
    return out;
}

bool SProbe::FireEvent(SHostWnd* host, const std::wstring& name, int eventId)
{
    SWindow* window = host ? host->FindChildByName(name) : nullptr;
    if (!window)
        return false;
    EventArgs e(window, eventId);
    window->FireEvent(e);
    // Reports success once the control is found, whether or not any subscriber handled the event.
    return true;
}

bool SProbe::SetText(SHostWnd* host, const std::wstring& name, const std::wstring& text)
{
    SWindow* window = host ? host->FindChildByName(name) : nullptr;
    if (!window)
        return false;
    window->SetWindowText(text);
    return true;
}

bool SProbe::RenderToPng(SHostWnd* host, const std::wstring& path)
{
    if (!host || !host->IsWindow())
        return false;
    RECT client;
    ::GetClientRect(host->m_hWnd, &client);
    // The client rectangle starts at 0,0, so its right and bottom are the width and height.
    SRenderTarget target(client.right, client.bottom);
    return host->RenderTo(&target) && target.SaveToPng(path);
}

bool SProbe::RunCommand(SHostWnd* host, const std::wstring& command, std::wstring* answer)
{
    // For "settext title Hello world" the verb is settext, the name is title and the argument is
    // "Hello world"; a missing part becomes empty. The render command takes everything after the
    // verb as its path, so spaces in the path survive.
    size_t space = command.find(L' ');
    const std::wstring verb = command.substr(0, space);
    const std::wstring rest = space == std::wstring::npos ? std::wstring() : command.substr(space + 1);
    size_t split = rest.find(L' ');
    const std::wstring name = rest.substr(0, split);
    const std::wstring argument = split == std::wstring::npos ? std::wstring() : rest.substr(split + 1);
    bool done = false;
    // The dump command needs no name and always succeeds, even with an empty tree.
    if (verb == L"dump") {
        *answer = DumpTree(host);
        return true;
    }
    if (verb == L"fire")
        done = FireEvent(host, name, ParseInt(argument, 0));
    else if (verb == L"settext")
        done = SetText(host, name, argument);
    else if (verb == L"render")
        done = RenderToPng(host, rest);
    else if (verb == L"select")
        done = Select(host, name, ParseInt(argument, -2));
    else {
        *answer = L"error: unknown command";
        return false;
    }
    *answer = done ? L"ok" : L"error: " + verb + L" failed";
    return done;
}

bool SProbe::Select(SHostWnd* host, const std::wstring& name, int index)
{
    SWindow* window = host ? host->FindChildByName(name) : nullptr;
    if (!window)
        return false;
    if (window->IsClass(STabCtrl::GetClassName()))
        return static_cast<STabCtrl*>(window)->SetCurSel(index);
    if (window->IsClass(SComboView::GetClassName()))
        return static_cast<SComboView*>(window)->SetCurSel(index);
    if (window->IsClass(STileView::GetClassName())) {
        auto* list = static_cast<STileView*>(window);
        // The fallback of -2 that RunCommand passes to ParseInt is rejected here, while -1 is
        // passed on to SetSel.
        if (index < -1 || index >= list->GetItemCount())
            return false;
        list->SetSel(index);
        return true;
    }
    return false;
}

bool SProbe::HandleCopyData(SHostWnd* host, HWND replyTo, const COPYDATASTRUCT* data)
{
    if (!data || data->dwData != kCopyDataId || !data->lpData)
        return false;
    // cbData counts bytes. Trailing NULs are stripped because a sender may include the terminator.
    std::wstring command(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
    while (!command.empty() && command.back() == L'\0')
        command.pop_back();
    std::wstring answer;
    RunCommand(host, command, &answer);
    if (replyTo && ::IsWindow(replyTo)) {
        // The size includes the terminator. SendMessageW returns only after the receiver handles
        // the copy, so the answer buffer outlives its use.
        COPYDATASTRUCT reply = {kCopyDataId, static_cast<DWORD>((answer.size() + 1) * sizeof(wchar_t)),
                                const_cast<wchar_t*>(answer.c_str())};
        ::SendMessageW(replyTo, WM_COPYDATA, reinterpret_cast<WPARAM>(host->m_hWnd),
                       reinterpret_cast<LPARAM>(&reply));
    }
    // True means the message was a probe command, not that the command succeeded.
    return true;
}

}  // namespace soui

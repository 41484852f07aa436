/*
 * Serves a list of scan-mission records, held as a copy, to a tiled list view and tracks one
 * selected record. Selecting a record, whether by a click on a tile's button or automatically by
 * SetPlans when the owner has requested a plan, stores its index in m_selected and passes its id
 * and access url to the owner. Hovering over a tile asks the owner for a tip whose offsets depend
 * on the tile's column. The static helpers shorten names for display, turn a creation time into
 * text, number a new plan name against existing ones, and look up a status text in the ANSI code
 * page.
 */
#include "PanelManager/ScanMissionListAdapter.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>

#include <QuarneBase/QuarneBaseApi.h>
#include <soui/SItemPanel.h>

#include "AssertOut.h"
#include "XLog.h"

namespace {
const wchar_t kSource[] = L"ScanMissionListAdapter";
// Only this many tiles are listed while the owner reports the list as collapsed.
const int kCollapsedCount = 4;

// Bytes the text needs in the thread's ANSI code page. Empty text is 0 without calling the
// conversion.
int AnsiLength(const std::wstring& text)
{
    if (text.empty())
        return 0;
    return WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                               nullptr);
}

// An empty part is skipped, because find would match it at every position and erase nothing, so
// the loop would never end. After each erase the search resumes at the same position.
void RemoveAll(std::wstring& text, const std::wstring& part)
{
    if (part.empty())
        return;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

soui::SWindow* ItemOf(soui::EventArgs* e)
{
    if (!e)
        return nullptr;
    if (e->id == soui::EVT_ITEMPANEL_CLICK || e->id == soui::EVT_ITEMPANEL_HOVER || e->id == soui::EVT_ITEMPANEL_LEAVE)
        return static_cast<soui::EventItemPanel*>(e)->pItem;
    return e->sender;
}
}  // namespace

CScanMissionListAdapter::CScanMissionListAdapter(IScanMissionListOwner* owner,
                                                 const std::vector<ScanMissionRecord>& plans)
    : m_owner(owner), m_plans(plans)
{
}

// The index is not checked here; both callers check it against m_plans before calling. The two
// format strings only change what is logged.
void CScanMissionListAdapter::SelectRecord(int index, const wchar_t* idLog, const wchar_t* urlLog)
{
    m_selected = index;
    const ScanMissionRecord& record = m_plans[index];
    m_owner->SetPlanId(record.id);
    m_owner->SetPlanAccessUrl(record.accessUrl);
    XLog(32, idLog, record.id.c_str());
    XLog(32, urlLog, record.accessUrl.c_str());
}

void CScanMissionListAdapter::SetPlans(const std::vector<ScanMissionRecord>& plans)
{
    m_plans = plans;
    // The first record is selected automatically only when the owner says a plan was requested. An
    // empty list leaves m_selected unchanged.
    if (m_owner->IsPlanRequested() && !m_plans.empty())
        SelectRecord(0, L"新建默认选中的任务id：%s", L"新建默认选中的任务url:%s");
}

int CScanMissionListAdapter::getCount()
{
    const int count = static_cast<int>(m_plans.size());
    // Example: with 7 plans, 4 are listed while collapsed and 7 while expanded. With 2 plans, 2
    // are listed either way.
    return m_owner->IsPlanListExpanded() ? count : (count < kCollapsedCount ? count : kCollapsedCount);
}

void CScanMissionListAdapter::getView(int position, soui::SWindow* pItem, pugi::xml_node xmlTemplate)
{
    if (!pItem || position < 0 || position >= static_cast<int>(m_plans.size()))
        return;
    if (pItem->GetChildrenCount() == 0)
        pItem->InitFromXml(xmlTemplate);
    const ScanMissionRecord& record = m_plans[position];
    soui::SWindow* manualMark = pItem->FindChildByID(4);
    soui::SWindow* computerMark = pItem->FindChildByID(5);
    if (!manualMark)
        OMBI_ASSERT_OUT(kSource, L"manualMark", L"no manual-marking image");
    if (!computerMark)
        OMBI_ASSERT_OUT(kSource, L"computerMark", L"no computer-marking image");
    // Exactly one of the two marks shows: manualMark when checkMode is 0, computerMark for any
    // other value.
    if (manualMark)
        manualMark->SetVisible(record.checkMode == 0 ? TRUE : FALSE);
    if (computerMark)
        computerMark->SetVisible(record.checkMode != 0 ? TRUE : FALSE);
    pItem->SetUserData(static_cast<ULONG_PTR>(position));
    pItem->SubscribeEvent(soui::EVT_ITEMPANEL_HOVER, soui::Subscriber(&CScanMissionListAdapter::OnItemHover, this));
    pItem->SubscribeEvent(soui::EVT_ITEMPANEL_LEAVE, soui::Subscriber(&CScanMissionListAdapter::OnItemLeave, this));
    // The button carries the same position as its tile, and its check state is redrawn from
    // m_selected each time the tile is drawn.
    if (soui::SWindow* select = pItem->FindChildByID(1)) {
        select->SetUserData(static_cast<ULONG_PTR>(position));
        select->SubscribeEvent(soui::EVT_CMD, soui::Subscriber(&CScanMissionListAdapter::OnSelect, this));
        select->SetCheck(position == m_selected ? TRUE : FALSE);
    }
    if (soui::SWindow* name = pItem->FindChildByID(2))
        name->SetWindowText(ShortenPlanName(record.name));
}

bool CScanMissionListAdapter::OnSelect(soui::EventArgs* e)
{
    if (e && e->sender && e->sender->IsClass(L"imgbtn")) {
        const int index = static_cast<int>(e->sender->GetUserData());
        if (index >= 0 && index < static_cast<int>(m_plans.size()))
            SelectRecord(index, L"选中的任务id：%s", L"选中的任务url:%s");
    }
    // The list is refreshed even when the sender was rejected, so every visible button's check
    // state follows m_selected again.
    notifyDataSetChanged();
    return true;
}

bool CScanMissionListAdapter::OnItemHover(soui::EventArgs* e)
{
    soui::SWindow* item = ItemOf(e);
    if (!item || !item->IsClass(L"window")) {
        OMBI_ASSERT_OUT(kSource, L"item", L"plan hover without a tile");
        return true;
    }
    const int position = static_cast<int>(item->GetUserData());
    if (position < 0 || position >= static_cast<int>(m_plans.size()))
        return true;
    static const int kTipX[] = {33, 171, 145, 277};
    static const int kArrowX[] = {10, 10, 270, 270};
    // Example: position 5 gives column 1, so the tip text is "171,-100" and the arrow text is
    // "10,-104".
    const int column = position % 4;
    wchar_t tip[32];
    wchar_t arrow[32];
    _snwprintf(tip, 32, L"%d,%d", kTipX[column], -100);
    _snwprintf(arrow, 32, L"%d,%d", kArrowX[column], -104);
    // _snwprintf does not add a terminator when the output is cut, so the last character is set to
    // 0 by hand.
    tip[31] = arrow[31] = 0;
    const ScanMissionRecord& record = m_plans[position];
    m_owner->ShowPlanHoverTip(record.name, FormatPlanTime(record.createdOn), tip, arrow);
    return true;
}

bool CScanMissionListAdapter::OnItemLeave(soui::EventArgs*)
{
    m_owner->HidePlanHoverTip();
    return true;
}

std::wstring CScanMissionListAdapter::ShortenPlanName(const std::wstring& name)
{
    // Example: 30 lowercase Latin letters are 30 bytes and 30 units, and with fewer than 8
    // capitals in the first 20 they are kept whole because 30 <= 46. 40 capital letters are cut to
    // 38 plus "...". Any name containing multi-byte characters is cut to 24 units once it is
    // longer than 24 units.
    const int bytes = AnsiLength(name);
    const int units = static_cast<int>(name.size());
    if (bytes <= 24)
        return name;
    if (bytes == units) {
        int upper = 0;
        for (int i = 0; i < 20 && i < units; ++i)
            if (name[i] >= L'A' && name[i] <= L'Z')
                ++upper;
        if (upper / 20.0 >= 0.4)
            return name.substr(0, 38) + L"...";
        return units <= 46 ? name : name.substr(0, 46) + L"...";
    }
    return units <= 24 ? name : name.substr(0, 24) + L"...";
}

std::wstring CScanMissionListAdapter::FormatPlanTime(double createdOn)
{
    // The value is printed with "%f" and cut to its first 10 characters before conversion. For
    // example, 1111111111222.0 prints as "1111111111222.000000" and becomes 1111111111 seconds.
    char number[64];
    snprintf(number, sizeof(number), "%f", createdOn);
    number[10] = 0;
    const time_t seconds = static_cast<time_t>(_atoi64(number));
    struct tm local = {};
    // If localtime fails, every field stays zero and only the year and month offsets are added.
    const struct tm* converted = localtime(&seconds);
    if (converted)
        local = *converted;
    wchar_t text[64];
    _snwprintf(text, 64, L"%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour, local.tm_min, local.tm_sec);
    text[63] = 0;
    return text;
}

HRESULT CScanMissionListAdapter::MakeNewPlanName(const std::vector<ScanMissionRecord>& plans, std::wstring& name)
{
    XLog(64, L"生成阅卷任务名称开始：************************************");
    for (size_t i = 0; i < plans.size(); ++i)
        XLog(64, L"第%d个任务名称：%s", static_cast<int>(i + 1), plans[i].name.c_str());
    int highest = 1;
    bool matched = false;
    if (!plans.empty()) {
        size_t first = 0;
        // Leading whitespace is removed from the caller's name in place, even when no plan
        // matches.
        while (first < name.size() && iswspace(name[first]))
            ++first;
        name.erase(0, first);
        for (const ScanMissionRecord& plan : plans) {
            // A plan counts as a match when its name starts with the trimmed name. After the name
            // and the full-width parentheses are removed, the rest is read with _wtoi, so a rest
            // with no leading digits reads as 0.
            if (plan.name.compare(0, name.size(), name) != 0)
                continue;
            matched = true;
            std::wstring rest = plan.name;
            RemoveAll(rest, name);
            RemoveAll(rest, L"（");
            RemoveAll(rest, L"）");
            if (!rest.empty()) {
                const int value = _wtoi(rest.c_str());
                if (value > highest)
                    highest = value;
            }
        }
    }
    // Example: with "Math" and "Math（3）" as existing names, the rest is empty for the first and
    // "3" for the second, so highest becomes 3 and the new name is "Math（4）". With only "Math",
    // highest stays 1 and the result is "Math（2）". With no match, the name is left as it is.
    if (matched) {
        wchar_t numbered[32];
        _snwprintf(numbered, 32, L"（%d）", highest + 1);
        numbered[31] = 0;
        name += numbered;
    }
    XLog(64, L"生成阅卷任务名称结束，新名称是：%s", name.c_str());
    XLog(64, L"生成阅卷任务名称结束：************************************");
    return S_OK;
}

const char* GetScanStatusText(int index)
{
    static const wchar_t* const kTexts[] = {L"任务开始",         L"进入任务开始回复", L"识别试卷ID",
                                            L"开始获取试卷XML",  L"进入获取试卷XML回复", L"识别试卷",
                                            L"发送试卷结果",     L"进入发送试卷结果回复", L"任务结束",
                                            L"进入任务结束回复", L"识别二维码失败"};
    // The 11 texts are converted once, on the first call, through the initialiser of a
    // function-local static. The returned pointers point into static storage, and any index
    // outside 0 to 10 gives null.
    static char table[11][260];
    static const bool filled = [] {
        for (int i = 0; i < 11; ++i)
            WideCharToMultiByte(CP_ACP, 0, kTexts[i], -1, table[i], 260, nullptr, nullptr);
        return true;
    }();
    (void)filled;
    return index >= 0 && index <= 10 ? table[index] : nullptr;
}

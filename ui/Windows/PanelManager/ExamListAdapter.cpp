/*
 * Turns the platform's exam array into a list of (id, title) items and serves them to the
 * drop-down list. getView fills each item panel from a template, writes the title, stores the row
 * index in the panel's user data and subscribes the click, hover and leave events. A click passes
 * that index and the title to the owner and closes both the tip and the drop-down. A hover
 * measures the title and asks the owner for a tip only when the title is wider than kTipThreshold.
 */
#include "PanelManager/ExamListAdapter.h"

#include <new>

#include <atl/atl.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <soui/SItemPanel.h>

#include "AssertOut.h"

namespace {
const wchar_t kSource[] = L"ExamListAdapter";
}

// Measuring defaults to the screen device context; SetTextMeasure can replace it, for example with
// a fixed width.
CExamListAdapter::CExamListAdapter(IExamListOwner* owner) : m_owner(owner), m_measure(&MeasureOnScreen) {}

HRESULT CExamListAdapter::SetData(IGeneralArray* exams)
{
    if (!exams) {
        OMBI_ASSERT_OUT(kSource, L"exams", L"no exam array");
        return E_INVALIDARG;
    }
    // The old items are dropped before reading. If GetCount fails, count stays 0 and the list ends
    // up empty with S_OK.
    m_items.clear();
    ULONG count = 0;
    exams->GetCount(&count);
    try {
        for (ULONG i = 0; i < count; ++i) {
            // An unreadable record keeps its place, with no id: it cannot become a plan.
            ExamItem item = {0, std::wstring()};
            CComPtr<IDataStruct> exam;
            if (SUCCEEDED(exams->GetStruct(i, &exam)) && exam) {
                LONG id = 0;
                // A missing id leaves 0. A missing title leaves an empty string, and the record
                // still takes its row.
                if (SUCCEEDED(exam->GetInt(L"id", &id)))
                    item.id = id;
                CComBSTR title;
                // The copy uses the BSTR's own length rather than stopping at the first null
                // character.
                if (SUCCEEDED(exam->GetString(L"title", &title)) && title)
                    item.title.assign(title, title.Length());
            }
            m_items.push_back(std::move(item));
        }
    } catch (const std::bad_alloc&) {
        m_items.clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CExamListAdapter::GetExamId(int index, int* id) const
{
    // A null id pointer is rejected and reported in the same way as an index outside the list.
    if (index < 0 || index >= static_cast<int>(m_items.size()) || !id) {
        OMBI_ASSERT_OUT(kSource, L"index", L"exam index out of range");
        return E_FAIL;
    }
    *id = m_items[index].id;
    return S_OK;
}

std::wstring CExamListAdapter::getItemDesc(int position)
{
    // Positions outside the list give an empty description.
    return position >= 0 && position < static_cast<int>(m_items.size()) ? m_items[position].title : std::wstring();
}

void CExamListAdapter::getView(int position, soui::SWindow* pItem, pugi::xml_node xmlTemplate)
{
    if (!pItem)
        return;
    // The template is loaded only the first time a panel is used, so a reused panel keeps its
    // children and only has its text and index rewritten.
    if (pItem->GetChildrenCount() == 0)
        pItem->InitFromXml(xmlTemplate);
    soui::SWindow* title = pItem->FindChildByID(kTitleId);
    if (!title)
        OMBI_ASSERT_OUT(kSource, L"title", L"no title text in the exam item");
    else if (position >= 0 && position < static_cast<int>(m_items.size()))
        title->SetWindowText(m_items[position].title);
    // OnItemClick reads this value back as the chosen exam index.
    pItem->SetUserData(static_cast<ULONG_PTR>(position));
    pItem->SubscribeEvent(soui::EVT_ITEMPANEL_CLICK, soui::Subscriber(&CExamListAdapter::OnItemClick, this));
    pItem->SubscribeEvent(soui::EVT_ITEMPANEL_HOVER, soui::Subscriber(&CExamListAdapter::OnItemHover, this));
    pItem->SubscribeEvent(soui::EVT_ITEMPANEL_LEAVE, soui::Subscriber(&CExamListAdapter::OnItemLeave, this));
}

soui::SWindow* CExamListAdapter::ItemOf(soui::EventArgs* e, soui::SWindow** title) const
{
    soui::SWindow* item = nullptr;
    if (e) {
        // Item-panel events carry the panel in pItem, while any other event is taken from its
        // sender.
        if (e->id == soui::EVT_ITEMPANEL_CLICK || e->id == soui::EVT_ITEMPANEL_HOVER ||
            e->id == soui::EVT_ITEMPANEL_LEAVE)
            item = static_cast<soui::EventItemPanel*>(e)->pItem;
        else
            item = e->sender;
    }
    if (!item || !item->IsClass(L"window"))
        return nullptr;
    *title = item->FindChildByID(kTitleId);
    return *title ? item : nullptr;
}

bool CExamListAdapter::OnItemClick(soui::EventArgs* e)
{
    soui::SWindow* title = nullptr;
    soui::SWindow* item = ItemOf(e, &title);
    if (!item) {
        OMBI_ASSERT_OUT(kSource, L"item", L"exam item click without an item");
        return true;
    }
    // The owner receives the index first and the title second, then the tip and the drop-down are
    // hidden.
    m_owner->SetChosenExamIndex(static_cast<int>(item->GetUserData()));
    m_owner->SelectExam(title->GetWindowText());
    m_owner->HideNameTip();
    m_owner->HideExamDropDown();
    return true;
}

// Example: a title with 15 double-byte characters falls in the "up to 20" band and gets -50
// pixels. Titles with more than 40 such characters get -110.
int CExamListAdapter::TipWidthCorrection(int doubleByteChars)
{
    if (doubleByteChars <= 10)
        return -30;
    if (doubleByteChars <= 20)
        return -50;
    if (doubleByteChars <= 30)
        return -70;
    if (doubleByteChars <= 40)
        return -90;
    return -110;
}

int CExamListAdapter::CountDoubleByteChars(const std::wstring& text)
{
    if (text.empty())
        return 0;
    // The ANSI byte count minus the UTF-16 unit count gives one extra byte for each double-byte
    // character. For example, 2 Latin letters plus 3 characters that take 2 bytes each give 8
    // bytes minus 5 units, which is 3.
    const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    return bytes - static_cast<int>(text.size());
}

int CExamListAdapter::MeasureOnScreen(const std::wstring& text)
{
    // Uses whatever font the screen DC currently holds. If no DC can be obtained, the result is 0,
    // so no tip is shown.
    HDC screen = GetDC(nullptr);
    if (!screen)
        return 0;
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
    ReleaseDC(nullptr, screen);
    return extent.cx;
}

bool CExamListAdapter::OnItemHover(soui::EventArgs* e)
{
    soui::SWindow* title = nullptr;
    soui::SWindow* item = ItemOf(e, &title);
    if (!item) {
        OMBI_ASSERT_OUT(kSource, L"item", L"exam item hover without an item");
        return true;
    }
    const std::wstring text = title->GetWindowText();
    // With no measure function, the width is 0 and the threshold test below ends the hover without
    // a tip.
    const int width = m_measure ? m_measure(text) : 0;
    const int correction = TipWidthCorrection(CountDoubleByteChars(text));
    if (width <= kTipThreshold)
        return true;

    const RECT window = m_owner->GetOwnerScreenRect();
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    HWND host = item->GetContainer() ? item->GetContainer()->GetHostHwnd() : nullptr;
    if (host)
        ScreenToClient(host, &cursor);
    const int listLeft = m_owner->GetExamListLeft();
    // The cursor is converted to the host's client co-ordinates, so only its y is used, offset
    // from the window's top. Example: width 400 with 15 double-byte characters gives a tip 350
    // pixels wide, placed 150 pixels right of the list's left edge and 30 pixels below the cursor.
    m_owner->ShowExamItemTip(text, listLeft + window.left + 150, window.top + cursor.y + 30, width + correction);
    return true;
}

bool CExamListAdapter::OnItemLeave(soui::EventArgs*)
{
    m_owner->HideNameTip();
    return true;
}

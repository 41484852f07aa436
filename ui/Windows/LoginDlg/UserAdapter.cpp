/*
 * Supplies the remembered accounts to the login drop-down. The constructor copies each readable
 * stored user into m_entries. getView builds an item once from the template and refills it for any
 * position. Hover, leave and click recolour the item's texts. The delete button removes the entry
 * from m_entries and the storage service, reports it through UIEditCallback and shifts the combo
 * view's selection so it stays on the same account. Positions index m_entries and are
 * range-checked wherever they are used.
 */
#include "LoginDlg/UserAdapter.h"
#include "RecordText.h"

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <soui/SComboView.h>
#include <soui/SItemPanel.h>

#include "UIHelpCallback/UIHelpCallback.h"
#include "UserStorage/UserStorageServiceImpl.h"

namespace {

const wchar_t kSourceName[] = L"LoginDlg\\UserAdapter";
// These IDs must match the ids of the name text, account text and delete button in the item
// template.
const int kNameTextId = 2;
const int kAccountTextId = 3;
const int kDeleteButtonId = 4;
const wchar_t kActiveColor[] = L"#333333";
const wchar_t kIdleColor[] = L"#999999";

// A missing or unreadable integer counts as 0.
int IntOf(IDataStruct* record, const wchar_t* key)
{
    LONG value = 0;
    return SUCCEEDED(record->GetInt(key, &value)) ? static_cast<int>(value) : 0;
}

}  // namespace

CUserAdapter::CUserAdapter()
{
    CComPtr<IGeneralArray> users;
    // When listing fails the adapter stays empty, so the drop-down shows no accounts.
    if (FAILED(CUserStorageServiceImpl::GetInstance()->ListUsers(&users)) || !users) {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"ListUsers", L"the remembered accounts could not be listed");
        return;
    }
    ULONG count = 0;
    users->GetCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        CComPtr<IDataStruct> user;
        // Unreadable users are skipped, so positions count only the users that were read.
        if (FAILED(users->GetStruct(i, &user)) || !user)
            continue;
        Entry entry;
        user->GetInt64(L"id", &entry.userId);
        entry.name = StringOf(user, L"name");
        entry.account = StringOf(user, L"account");
        entry.password = StringOf(user, L"password");
        entry.savePassword = IntOf(user, L"SavePassWord");
        entry.autoLogin = IntOf(user, L"AutoLogin");
        m_entries.push_back(entry);
    }
}

void CUserAdapter::getView(int position, soui::SWindow* pItem, pugi::xml_node xmlTemplate)
{
    if (!pItem || position < 0 || position >= getCount()) {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"pItem", L"no item window");
        return;
    }
    // An item window without children is new. Loading the template and subscribing only then keeps
    // a reused item from subscribing twice.
    if (pItem->GetChildrenCount() == 0) {
        pItem->InitFromXml(xmlTemplate);
        pItem->SubscribeEvent(soui::EVT_CMD, soui::Subscriber(&CUserAdapter::OnItemCommand, this));
        pItem->SubscribeEvent(soui::EVT_ITEMPANEL_HOVER, soui::Subscriber(&CUserAdapter::OnItemHover, this));
        pItem->SubscribeEvent(soui::EVT_ITEMPANEL_LEAVE, soui::Subscriber(&CUserAdapter::OnItemLeave, this));
        pItem->SubscribeEvent(soui::EVT_ITEMPANEL_CLICK, soui::Subscriber(&CUserAdapter::OnItemClick, this));
        if (soui::SWindow* button = pItem->FindChildByID(kDeleteButtonId))
            button->SubscribeEvent(soui::EVT_CMD, soui::Subscriber(&CUserAdapter::OnDeleteClick, this));
    }
    const Entry& entry = m_entries[static_cast<size_t>(position)];
    soui::SWindow* name = pItem->FindChildByID(kNameTextId);
    soui::SWindow* account = pItem->FindChildByID(kAccountTextId);
    soui::SWindow* button = pItem->FindChildByID(kDeleteButtonId);
    if (!name || !account || !button) {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"name && account && button", L"the item template is incomplete");
        return;
    }
    name->SetWindowText(entry.name);
    account->SetWindowText(entry.account);
    // The position is stored in the button for OnDeleteClick. It is refreshed on every call
    // because a reused item can show another position.
    button->SetUserData(static_cast<ULONG_PTR>(position));
}

std::wstring CUserAdapter::getItemDesc(int position)
{
    if (position < 0 || position >= getCount())
        return std::wstring();
    return m_entries[static_cast<size_t>(position)].name;
}

bool CUserAdapter::GetEntry(int position, Entry& entry) const
{
    if (position < 0 || position >= static_cast<int>(m_entries.size()))
        return false;
    entry = m_entries[static_cast<size_t>(position)];
    return true;
}

// Stops the click from bubbling, so it is not also taken as a click on the row.
bool CUserAdapter::OnDeleteClick(soui::EventCmd* e)
{
    e->bubbleUp = false;
    const int position = static_cast<int>(e->sender->GetUserData());
    if (position < 0 || position >= getCount())
        return true;
    // A copy, because the erase below would invalidate a reference into m_entries.
    const Entry entry = m_entries[static_cast<size_t>(position)];

    // The combo view that shows this list, to keep its selection on the same entry.
    soui::SComboView* combo = nullptr;
    // Walks up to the nearest item panel. Its list's owner, when that is a combo view, is the one
    // whose selection must follow the deletion.
    for (soui::SWindow* up = e->sender->GetParent(); up; up = up->GetParent()) {
        if (up->IsClass(soui::SItemPanel::GetClassName())) {
            soui::STileView* list = static_cast<soui::SItemPanel*>(up)->GetList();
            soui::SWindow* owner = list ? list->GetOwner() : nullptr;
            if (owner && owner->IsClass(soui::SComboView::GetClassName()))
                combo = static_cast<soui::SComboView*>(owner);
            break;
        }
    }
    // The selection is read before the erase so it can be shifted afterwards. Example: with A, B,
    // C and B selected (1), deleting A moves it to 0, deleting B clears it to -1, and deleting C
    // leaves it at 1.
    const int selected = combo ? combo->GetCurSel() : -1;

    // The name is reported before the entry is erased; the login window compares it with its
    // account box.
    UIEditCallback::GetInstance()->NotifyAccountDeleted(CStringW(entry.name.c_str()));
    m_entries.erase(m_entries.begin() + position);
    CUserStorageServiceImpl::GetInstance()->DeleteUser(entry.userId);
    notifyDataSetChanged();

    // A selection must never name another account than the one it was made on.
    if (combo && selected == position)
        combo->SetCurSel(-1);
    else if (combo && selected > position)
        combo->SetCurSel(selected - 1);
    return true;
}

// Stops commands from the delete button from bubbling past the item. Returns false, leaving the
// command unhandled here.
bool CUserAdapter::OnItemCommand(soui::EventCmd* e)
{
    if (e->sender && e->sender->GetID() == kDeleteButtonId)
        e->bubbleUp = false;
    return false;
}

// Both texts of the item take the same colour. A missing text is reported and nothing changes.
void CUserAdapter::SetTextColors(soui::SWindow* item, const wchar_t* color)
{
    soui::SWindow* name = item ? item->FindChildByID(kNameTextId) : nullptr;
    soui::SWindow* account = item ? item->FindChildByID(kAccountTextId) : nullptr;
    if (!name || !account) {
        QuarneBase::AssertOut(kSourceName, __LINE__, L"name && account", L"no item texts");
        return;
    }
    name->SetAttribute(L"colorText", color);
    account->SetAttribute(L"colorText", color);
}

bool CUserAdapter::OnItemHover(soui::EventItemPanel* e)
{
    SetTextColors(e->pItem, kActiveColor);
    return false;
}

bool CUserAdapter::OnItemLeave(soui::EventItemPanel* e)
{
    SetTextColors(e->pItem, kIdleColor);
    return false;
}

// A click keeps the active colour, the same as a hover.
bool CUserAdapter::OnItemClick(soui::EventItemPanel* e)
{
    SetTextColors(e->pItem, kActiveColor);
    return false;
}

// The account list of the sign-in window: the accounts of the account store, one item each with
// the name above the account and a button that forgets the account.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <soui/SAdapterBase.h>

class CUserAdapter : public soui::SAdapterBase {
public:
    // One remembered account as the store lists it.
    struct Entry {
        LONGLONG userId = 0;
        std::wstring name;
        std::wstring account;
        // The password as the store returns it: empty when it was not remembered.
        std::wstring password;
        int reserved = 0;
        int savePassword = 0;
        int autoLogin = 0;
    };

    // Loads the entries from the account store.
    CUserAdapter();

    int getCount() override { return static_cast<int>(m_entries.size()); }
    void getView(int position, soui::SWindow* pItem, pugi::xml_node xmlTemplate) override;
    // The text the combo view shows for an entry: its name.
    std::wstring getItemDesc(int position) override;

    // A copy of the entry at position; false when there is none.
    bool GetEntry(int position, Entry& entry) const;

private:
    ~CUserAdapter() override = default;

    bool OnDeleteClick(soui::EventCmd* e);
    // Keeps a click on the delete button from selecting the item.
    bool OnItemCommand(soui::EventCmd* e);
    bool OnItemHover(soui::EventItemPanel* e);
    bool OnItemLeave(soui::EventItemPanel* e);
    bool OnItemClick(soui::EventItemPanel* e);
    void SetTextColors(soui::SWindow* item, const wchar_t* color);

    std::vector<Entry> m_entries;
};

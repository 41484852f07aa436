// "tileview": the items of an adapter laid out as tiles, row by row, each an item panel built
// from the item template. The child element <template itemWidth=".." itemHeight="..">..</template>
// describes one item; marginSize is the gap between tiles. Without itemWidth an item takes the
// whole row. The wheel scrolls the rows.
//
// The list takes its own reference on its adapter and builds every item again when the adapter
// tells its observers that the data changed. Item events: EVT_ITEMPANEL_CLICK (which also
// selects the item), EVT_ITEMPANEL_HOVER and EVT_ITEMPANEL_LEAVE, fired by the list with the
// item panel and its position.
#pragma once

#include "soui/SAdapterBase.h"
#include "soui/SItemPanel.h"
#include "soui/SWindow.h"

#include <pugixml.hpp>

namespace soui {

class STileView : public SWindow, private ILvDataSetObserver {
    KIT_CLASS_NAME(STileView, SWindow, L"tileview")
public:
    STileView();
    ~STileView() override;

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    BOOL CreateChildren(pugi::xml_node node) override;
    void UpdateChildrenPosition() override;
    BOOL ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Null clears the adapter.
    void SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return adapter_; }
    pugi::xml_node GetItemTemplate() const { return template_.document_element(); }
    void SetItemTemplate(pugi::xml_node itemTemplate);

    int GetItemCount() const { return GetChildrenCount(); }
    SItemPanel* GetItemPanel(int position) const;
    int GetSel() const { return selection_; }
    void SetSel(int position);
    // Scrolls so that the item is in view.
    void EnsureVisible(int position);
    int GetScrollPos() const { return scrollY_; }

    // From the item panels.
    void OnItemEvent(int eventId, SItemPanel* item);

private:
    void onChanged() override { RebuildItems(); }
    void onInvalidated() override { RebuildItems(); }
    void RebuildItems();
    SIZE ItemSize(const RECT& client) const;
    int Columns(const RECT& client) const;
    int ContentHeight(const RECT& client) const;
    void ScrollTo(int y);

    ILvAdapter* adapter_ = nullptr;
    pugi::xml_document template_;
    int itemWidth_ = 0;
    int itemHeight_ = 30;
    int gap_ = 0;
    int selection_ = -1;
    int scrollY_ = 0;
};

}  // namespace soui

/*
 * Grid list view that creates one SItemPanel child per adapter position and lays them out in
 * fixed-size cells, left to right and then top to bottom. The view scrolls vertically through
 * scrollY_ and marks one selected position with the check state. The adapter is reference-counted
 * and observed; RebuildItems replaces all panels whenever the adapter or the template changes and
 * has the adapter fill each panel from the template. Child index equals adapter position, and
 * layout, GetItemPanel and SetSel rely on that.
 */
#include "soui/STileView.h"

#include "soui/SUtils.h"

#include <windowsx.h>

#include <algorithm>

namespace soui {

STileView::STileView()
{
    // Focusable, so SWindow::OnLButtonDown gives the view focus on a press.
    focusable_ = true;
}

STileView::~STileView()
{
    // Unregisters from the adapter and drops its reference before the view goes away.
    SetAdapter(nullptr);
}

HRESULT STileView::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"marginSize") {
        gap_ = std::max(0, ParseInt(value, 0));
    } else if (name == L"itemWidth") {
        itemWidth_ = std::max(0, ParseInt(value, 0));
    } else if (name == L"itemHeight") {
        itemHeight_ = std::max(1, ParseInt(value, 30));
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    // Changes made after loading re-run layout.
    if (!loading)
        RequestRelayout();
    return S_OK;
}

BOOL STileView::CreateChildren(pugi::xml_node node)
{
    // Only a "template" child element is read; the view creates no other child controls from
    // markup.
    if (pugi::xml_node itemTemplate = node.child("template"))
        SetItemTemplate(itemTemplate);
    return TRUE;
}

void STileView::SetItemTemplate(pugi::xml_node itemTemplate)
{
    // A private copy of the template is kept; its itemWidth and itemHeight attributes override the
    // control's own attributes.
    template_.reset();
    template_.append_copy(itemTemplate);
    if (pugi::xml_attribute width = itemTemplate.attribute("itemWidth"))
        itemWidth_ = std::max(0, width.as_int());
    if (pugi::xml_attribute height = itemTemplate.attribute("itemHeight"))
        itemHeight_ = std::max(1, height.as_int());
    RebuildItems();
}

void STileView::SetAdapter(ILvAdapter* adapter)
{
    if (adapter == adapter_)
        return;
    // The new adapter is referenced before the old one is released.
    if (adapter)
        adapter->AddRef();
    ILvAdapter* old = adapter_;
    adapter_ = adapter;
    if (old) {
        old->unregisterDataSetObserver(this);
        old->Release();
    }
    if (adapter_)
        adapter_->registerDataSetObserver(this);
    RebuildItems();
}

void STileView::RebuildItems()
{
    // Often asked for from inside an item's own event handler: the old items live on until
    // that handler has returned.
    ReleaseChildrenDeferred();
    // A selection past the new item count is cleared.
    const int count = adapter_ ? adapter_->getCount() : 0;
    if (selection_ >= count)
        selection_ = -1;
    for (int position = 0; position < count; ++position) {
        // Panels are appended in order, so each child index equals its adapter position.
        auto* item = new SItemPanel(this, position);
        InsertChild(item);
        // The check state is set before getView, so the adapter fills the selected panel already
        // in its checked state.
        if (position == selection_)
            item->ModifyState(WndState_Check, 0);
        adapter_->getView(position, item, template_.document_element());
        item->AdoptDescendants();
    }
    // After a rebuild the view returns to the top.
    scrollY_ = 0;
    RequestRelayout();
    Invalidate();
}

SItemPanel* STileView::GetItemPanel(int position) const
{
    // Every child is assumed to be an SItemPanel; GetChild returns null for -1 and for indices
    // past the end.
    SWindow* child = GetChild(position);
    return child ? static_cast<SItemPanel*>(child) : nullptr;
}

SIZE STileView::ItemSize(const RECT& client) const
{
    // itemWidth 0 means the full client width, which gives a single column.
    const LONG width = itemWidth_ > 0 ? itemWidth_ : client.right - client.left;
    return SIZE{width, itemHeight_};
}

int STileView::Columns(const RECT& client) const
{
    const SIZE item = ItemSize(client);
    const int width = client.right - client.left;
    // One gap fewer than items fits across: width 320, item 100, gap 10 gives 330/110 = 3 columns,
    // and never fewer than 1.
    return std::max(1, (width + gap_) / std::max<int>(1, item.cx + gap_));
}

int STileView::ContentHeight(const RECT& client) const
{
    const int columns = Columns(client);
    const int rows = (GetChildrenCount() + columns - 1) / columns;
    // Rows times height plus the gaps between rows: 7 items in 3 columns make 3 rows, and at
    // height 30 with gap 10 that gives 110.
    return rows > 0 ? rows * itemHeight_ + (rows - 1) * gap_ : 0;
}

void STileView::UpdateChildrenPosition()
{
    const RECT client = GetClientRect();
    const SIZE item = ItemSize(client);
    const int columns = Columns(client);
    const int maxScroll = std::max(0, ContentHeight(client) - static_cast<int>(client.bottom - client.top));
    // scrollY_ is clamped here, so ScrollTo may be given any value.
    scrollY_ = std::min(std::max(scrollY_, 0), maxScroll);
    for (int i = 0; i < GetChildrenCount(); ++i) {
        const LONG x = client.left + (i % columns) * (item.cx + gap_);
        // Panels above the scroll position are moved to negative coordinates, not hidden.
        const LONG y = client.top + (i / columns) * (item.cy + gap_) - scrollY_;
        GetChild(i)->Move(RECT{x, y, x + item.cx, y + item.cy});
    }
}

void STileView::ScrollTo(int y)
{
    // The comparison uses the unclamped value; clamping happens in UpdateChildrenPosition.
    if (y == scrollY_)
        return;
    scrollY_ = y;
    UpdateChildrenPosition();
    Invalidate();
}

void STileView::EnsureVisible(int position)
{
    const RECT client = GetClientRect();
    const int row = position / Columns(client);
    // top is measured from the start of the content. The view scrolls up until the row's top
    // shows, or down until its bottom meets the client bottom.
    const int top = row * (itemHeight_ + gap_);
    const int height = client.bottom - client.top;
    if (top < scrollY_)
        ScrollTo(top);
    else if (top + itemHeight_ > scrollY_ + height)
        ScrollTo(top + itemHeight_ - height);
}

BOOL STileView::ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_MOUSEWHEEL) {
        // Integer division drops wheel deltas smaller than WHEEL_DELTA. Each notch moves one row,
        // and wheel-up decreases scrollY_.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        ScrollTo(scrollY_ - notches * (itemHeight_ + gap_));
        result = 0;
        return TRUE;
    }
    return SWindow::ProcessSwndMessage(message, wParam, lParam, result);
}

void STileView::SetSel(int position)
{
    // Any out-of-range position becomes -1, which clears the selection.
    if (position < -1 || position >= GetChildrenCount())
        position = -1;
    if (SItemPanel* old = GetItemPanel(selection_))
        old->ModifyState(0, WndState_Check);
    selection_ = position;
    if (SItemPanel* now = GetItemPanel(selection_)) {
        now->ModifyState(WndState_Check, 0);
        EnsureVisible(selection_);
    }
}

void STileView::OnItemEvent(int eventId, SItemPanel* item)
{
    const int position = item->GetItemIndex();
    // The click selects before the event fires, so handlers already see the new selection.
    if (eventId == EVT_ITEMPANEL_CLICK)
        SetSel(position);
    EventItemPanel e(this, eventId, item, position);
    FireEvent(e);
}

}  // namespace soui

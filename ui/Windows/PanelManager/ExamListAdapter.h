// CExamListAdapter: the adapter of the exam drop-down "lv_dropBox_examlist". It holds the exams
// that the platform listed, draws one line per exam, shows a tip with the whole title when the
// title is too wide for its line, and hands the clicked exam to its owner window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <QuarneBase/IDataStruct.h>
#include <soui/SAdapterBase.h>
#include <soui/SEvents.h>

// What the adapter asks of the window that shows the list.
class IExamListOwner {
public:
    virtual void SetChosenExamIndex(int index) = 0;
    // The exam with this title was chosen.
    virtual void SelectExam(const std::wstring& title) = 0;
    virtual void ShowExamItemTip(const std::wstring& text, int x, int y, int width) = 0;
    virtual void HideNameTip() = 0;
    virtual void HideExamDropDown() = 0;
    // The list's left edge in window co-ordinates, and the window's screen rectangle.
    virtual int GetExamListLeft() = 0;
    virtual RECT GetOwnerScreenRect() = 0;

protected:
    ~IExamListOwner() = default;
};

struct ExamItem {
    int id;
    std::wstring title;
};

class CExamListAdapter : public soui::SAdapterBase {
public:
    // The text child of an item that shows the title.
    static const int kTitleId = 2001;
    // Titles up to this width (pixels) fit their line and need no tip.
    static const int kTipThreshold = 350;

    explicit CExamListAdapter(IExamListOwner* owner);

    HRESULT SetData(IGeneralArray* exams);
    HRESULT GetExamId(int index, int* id) const;
    const std::vector<ExamItem>& GetItems() const { return m_items; }

    // How wide a title is on screen; the screen's default font unless replaced.
    void SetTextMeasure(std::function<int(const std::wstring&)> measure) { m_measure = std::move(measure); }
    // The tip is narrower than the measured text by this many pixels, by the number of
    // double-byte characters in the title.
    static int TipWidthCorrection(int doubleByteChars);
    // Characters of the text that take two bytes in the thread's ANSI code page.
    static int CountDoubleByteChars(const std::wstring& text);

    // soui::ILvAdapter
    int getCount() override { return static_cast<int>(m_items.size()); }
    void getView(int position, soui::SWindow* pItem, pugi::xml_node xmlTemplate) override;
    std::wstring getItemDesc(int position) override;

    bool OnItemClick(soui::EventArgs* e);
    bool OnItemHover(soui::EventArgs* e);
    bool OnItemLeave(soui::EventArgs* e);

private:
    ~CExamListAdapter() override = default;
    // The item panel behind an item event, when it holds the title text.
    soui::SWindow* ItemOf(soui::EventArgs* e, soui::SWindow** title) const;
    static int MeasureOnScreen(const std::wstring& text);

    IExamListOwner* m_owner;
    std::vector<ExamItem> m_items;
    std::function<int(const std::wstring&)> m_measure;
};

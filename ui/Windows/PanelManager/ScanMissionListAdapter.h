// CScanMissionListAdapter: the adapter of a tile list of the teacher's recent marking plans, one
// tile per plan with its name, a mark for its check mode and a check mark on the chosen plan.
// The operation window's layout holds no such list at present; the adapter is ready for one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <soui/SAdapterBase.h>
#include <soui/SEvents.h>

// One recent marking plan.
struct ScanMissionRecord {
    std::wstring id;
    std::wstring name;
    std::wstring accessUrl;
    // Seconds (or milliseconds) since 1970-01-01 UTC.
    double createdOn = 0;
    int checkMode = 0;
};

// What the adapter asks of the controller.
class IScanMissionListOwner {
public:
    virtual bool IsPlanRequested() = 0;
    virtual bool IsPlanListExpanded() = 0;
    virtual void SetPlanId(const std::wstring& id) = 0;
    virtual void SetPlanAccessUrl(const std::wstring& url) = 0;
    // Shows the plan tip: name, time text, "x,y" of the tip and of its arrow.
    virtual void ShowPlanHoverTip(const std::wstring& name, const std::wstring& time, const std::wstring& tipPos,
                                  const std::wstring& arrowPos) = 0;
    virtual void HidePlanHoverTip() = 0;

protected:
    ~IScanMissionListOwner() = default;
};

class CScanMissionListAdapter : public soui::SAdapterBase {
public:
    CScanMissionListAdapter(IScanMissionListOwner* owner, const std::vector<ScanMissionRecord>& plans);

    void SetPlans(const std::vector<ScanMissionRecord>& plans);
    int GetSelected() const { return m_selected; }

    // A default name for a new plan: the base name, or "base（n）" after the highest number that
    // plans beginning with the base name carry.
    static HRESULT MakeNewPlanName(const std::vector<ScanMissionRecord>& plans, std::wstring& name);
    // The name as a tile shows it: cut with "..." by its width in the ANSI code page.
    static std::wstring ShortenPlanName(const std::wstring& name);
    // The creation time as "yyyy-mm-dd hh:mm:ss" in local time.
    static std::wstring FormatPlanTime(double createdOn);

    // soui::ILvAdapter
    int getCount() override;
    void getView(int position, soui::SWindow* pItem, pugi::xml_node xmlTemplate) override;

    bool OnSelect(soui::EventArgs* e);
    bool OnItemHover(soui::EventArgs* e);
    bool OnItemLeave(soui::EventArgs* e);

private:
    ~CScanMissionListAdapter() override = default;
    void SelectRecord(int index, const wchar_t* idLog, const wchar_t* urlLog);

    IScanMissionListOwner* m_owner;
    int m_selected = -1;
    std::vector<ScanMissionRecord> m_plans;
};

// The texts of the scan states 0 to 10 in the ANSI code page; null above 10.
const char* GetScanStatusText(int index);

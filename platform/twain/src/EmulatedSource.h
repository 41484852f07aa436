// The one data source of the emulated manager: TWAIN states 4 (open) to 7 (transferring), the
// capabilities of its script, and pages from a folder handed out as native transfers.
#pragma once

#include <windows.h>

#include <map>

#include <twain/TwainDefs.h>

#include "PageImages.h"
#include "SourceSettings.h"

namespace twain_standin {

class EmulatedSource {
public:
    enum State { kClosed = 3, kOpen = 4, kEnabled = 5, kTransferReady = 6, kTransferring = 7 };

    explicit EmulatedSource(const SourceSettings& settings);

    State GetState() const { return m_state; }
    void Open();
    // A triplet addressed to the source. conditionCode receives the code for DAT_STATUS.
    TW_UINT16 Handle(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data);
    TW_UINT16 ConditionCode() const { return m_conditionCode; }
    void SetConditionCode(TW_UINT16 code) { m_conditionCode = code; }

private:
    TW_UINT16 Fail(TW_UINT16 conditionCode);
    TW_UINT16 Capability(TW_UINT16 message, pTW_CAPABILITY capability);
    TW_UINT16 UserInterface(TW_UINT16 message, pTW_USERINTERFACE ui);
    TW_UINT16 ProcessEvent(pTW_EVENT event);
    TW_UINT16 PendingTransfers(TW_UINT16 message, pTW_PENDINGXFERS pending);
    TW_UINT16 ImageInfo(pTW_IMAGEINFO info);
    TW_UINT16 NativeTransfer(TW_HANDLE* image);
    bool IsSupported(TW_UINT16 capability) const;
    int TotalPages() const;

    const SourceSettings& m_settings;
    PageImages m_pages;
    State m_state = kClosed;
    TW_UINT16 m_conditionCode = TWCC_SUCCESS;
    // Values set by the application: capability -> (item type, item).
    std::map<TW_UINT16, std::pair<TW_UINT16, TW_UINT32>> m_values;
    int m_pending = 0;     // pages still to come in this enabled session
    int m_nextPage = 0;    // 0-based index of the page the next transfer delivers
    bool m_announced = false;
};

}  // namespace twain_standin

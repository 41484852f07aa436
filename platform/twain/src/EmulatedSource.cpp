/*
 * Emulates one TWAIN source as a state machine driven by the triplets DsmEntry forwards to Handle.
 * Open loads the pages and resets the state to kOpen. MSG_ENABLEDS moves to kEnabled, the first
 * ProcessEvent announces MSG_XFERREADY and moves to kTransferReady, and a native transfer moves to
 * kTransferring. PendingTransfers returns to kTransferReady while pages remain, otherwise to
 * kEnabled. Fail stores the condition code that DsmEntry's DAT_STATUS reads and clears.
 */
#include "EmulatedSource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace twain_standin {

EmulatedSource::EmulatedSource(const SourceSettings& settings) : m_settings(settings) {}

// Drops capability values set during an earlier session; Handle refuses everything until the state
// reaches kOpen.
void EmulatedSource::Open()
{
    m_pages.Load(m_settings.pageFolder);
    m_values.clear();
    m_pending = 0;
    m_nextPage = 0;
    m_announced = false;
    m_conditionCode = TWCC_SUCCESS;
    m_state = kOpen;
}

TW_UINT16 EmulatedSource::Fail(TW_UINT16 conditionCode)
{
    m_conditionCode = conditionCode;
    return TWRC_FAILURE;
}

int EmulatedSource::TotalPages() const
{
    // A negative pageCount means the page folder's file count: -1 with three files gives 3, while
    // 0 gives no pages, so no transfer is ever announced.
    return m_settings.pageCount >= 0 ? m_settings.pageCount : static_cast<int>(m_pages.FileCount());
}

bool EmulatedSource::IsSupported(TW_UINT16 capability) const
{
    if (capability == CAP_XFERCOUNT || capability == CAP_SUPPORTEDCAPS)
        return true;
    const auto& caps = m_settings.supportedCaps;
    return std::find(caps.begin(), caps.end(), capability) != caps.end();
}

TW_UINT16 EmulatedSource::Handle(TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    // Besides the state check, null data is refused for every type except DAT_NULL.
    if (m_state < kOpen)
        return Fail(TWCC_SEQERROR);
    if (!data && dataType != DAT_NULL)
        return Fail(TWCC_BADVALUE);
    if (group == DG_CONTROL) {
        switch (dataType) {
        case DAT_CAPABILITY:
            return Capability(message, static_cast<pTW_CAPABILITY>(data));
        case DAT_USERINTERFACE:
            return UserInterface(message, static_cast<pTW_USERINTERFACE>(data));
        case DAT_EVENT:
            if (message == MSG_PROCESSEVENT)
                return ProcessEvent(static_cast<pTW_EVENT>(data));
            break;
        case DAT_PENDINGXFERS:
            return PendingTransfers(message, static_cast<pTW_PENDINGXFERS>(data));
        }
    } else if (group == DG_IMAGE) {
        if (dataType == DAT_IMAGEINFO && message == MSG_GET)
            return ImageInfo(static_cast<pTW_IMAGEINFO>(data));
        if (dataType == DAT_IMAGENATIVEXFER && message == MSG_GET)
            return NativeTransfer(static_cast<TW_HANDLE*>(data));
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 EmulatedSource::Capability(TW_UINT16 message, pTW_CAPABILITY capability)
{
    if (!IsSupported(capability->Cap))
        return Fail(TWCC_CAPUNSUPPORTED);
    // Setting is allowed only in kOpen and only as one value; the type and raw 32-bit item are
    // stored for a later MSG_GET.
    if (message == MSG_SET) {
        if (m_state != kOpen)
            return Fail(TWCC_SEQERROR);
        if (capability->ConType != TWON_ONEVALUE || !capability->hContainer)
            return Fail(TWCC_BADVALUE);
        auto* value = static_cast<pTW_ONEVALUE>(GlobalLock(capability->hContainer));
        if (!value)
            return Fail(TWCC_BADVALUE);
        m_values[capability->Cap] = std::make_pair(value->ItemType, value->Item);
        GlobalUnlock(capability->hContainer);
        return TWRC_SUCCESS;
    }
    if (message != MSG_GET && message != MSG_GETCURRENT)
        return Fail(TWCC_BADPROTOCOL);

    if (capability->Cap == CAP_SUPPORTEDCAPS) {
        const auto& caps = m_settings.supportedCaps;
        const size_t count = caps.size() + 2;
        // Three configured caps give count 5 and whole = 6 + 5 * 2 = 16 bytes; a capsBlockBytes of
        // 10 hands out only the header and the two fixed entries while NumItems still says 5.
        const size_t whole = offsetof(TW_ARRAY, ItemList) + count * sizeof(TW_UINT16);
        // A source whose block is shorter than its header says, as the script may ask for.
        const size_t blockBytes =
            m_settings.capsBlockBytes >= 0 ? std::min(whole, static_cast<size_t>(m_settings.capsBlockBytes)) : whole;
        std::vector<BYTE> answer(whole);
        auto* array = reinterpret_cast<pTW_ARRAY>(answer.data());
        array->ItemType = TWTY_UINT16;
        array->NumItems = static_cast<TW_UINT32>(count);
        TW_UINT16 items[2] = {CAP_XFERCOUNT, CAP_SUPPORTEDCAPS};
        memcpy(array->ItemList, items, sizeof(items));
        if (!caps.empty())
            memcpy(array->ItemList + sizeof(items), caps.data(), caps.size() * sizeof(TW_UINT16));
        // GHND memory starts zeroed; a zero-byte request still allocates one byte, and the block
        // passes to the caller through hContainer.
        HGLOBAL memory = GlobalAlloc(GHND, blockBytes ? blockBytes : 1);
        if (!memory)
            return Fail(TWCC_LOWMEMORY);
        memcpy(GlobalLock(memory), answer.data(), blockBytes);
        GlobalUnlock(memory);
        capability->ConType = TWON_ARRAY;
        capability->hContainer = memory;
        return TWRC_SUCCESS;
    }

    TW_UINT16 type = TWTY_UINT16;
    TW_UINT32 item = 0;
    const auto set = m_values.find(capability->Cap);
    // CAP_DUPLEX always reports the setting, even after a MSG_SET; an unset CAP_XFERCOUNT reports
    // 0xffff as TWTY_INT16, and any other unset cap reports TWTY_UINT16 0.
    if (capability->Cap == CAP_DUPLEX) {
        item = m_settings.duplex;
    } else if (set != m_values.end()) {
        type = set->second.first;
        item = set->second.second;
    } else if (capability->Cap == CAP_XFERCOUNT) {
        type = TWTY_INT16;
        item = 0xffff;
    }
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!memory)
        return Fail(TWCC_LOWMEMORY);
    auto* value = static_cast<pTW_ONEVALUE>(GlobalLock(memory));
    value->ItemType = type;
    value->Item = item;
    GlobalUnlock(memory);
    capability->ConType = TWON_ONEVALUE;
    capability->hContainer = memory;
    return TWRC_SUCCESS;
}

TW_UINT16 EmulatedSource::UserInterface(TW_UINT16 message, pTW_USERINTERFACE ui)
{
    // Enabling loads the page count and re-arms the single announcement; ModalUI is written back
    // as FALSE whatever was asked.
    if (message == MSG_ENABLEDS) {
        if (m_state != kOpen)
            return Fail(TWCC_SEQERROR);
        m_state = kEnabled;
        m_pending = TotalPages();
        m_nextPage = 0;
        m_announced = false;
        ui->ModalUI = FALSE;
        return TWRC_SUCCESS;
    }
    if (message == MSG_DISABLEDS) {
        // Disabling is refused once a transfer is announced, until the pending pages are ended or
        // reset.
        if (m_state != kEnabled)
            return Fail(TWCC_SEQERROR);
        m_state = kOpen;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 EmulatedSource::ProcessEvent(pTW_EVENT event)
{
    // TWMessage is cleared on every call, so events the source does not claim carry MSG_NULL.
    event->TWMessage = MSG_NULL;
    if (m_state < kEnabled)
        return TWRC_NOTDSEVENT;
    // Announces at most once per MSG_ENABLEDS; later pages need no new event because
    // PendingTransfers leaves the state at kTransferReady.
    if (m_state == kEnabled && m_pending > 0 && !m_announced) {
        // The "scanner" has pages in its feeder: the application may transfer them now.
        m_announced = true;
        m_state = kTransferReady;
        event->TWMessage = MSG_XFERREADY;
        return TWRC_DSEVENT;
    }
    return TWRC_NOTDSEVENT;
}

TW_UINT16 EmulatedSource::PendingTransfers(TW_UINT16 message, pTW_PENDINGXFERS pending)
{
    if (m_state != kTransferReady && m_state != kTransferring)
        return Fail(TWCC_SEQERROR);
    // With three pages, each MSG_ENDXFER lowers the count to 2, 1, 0 and moves to the next page;
    // at 0 the state returns to kEnabled. MSG_RESET drops every remaining page at once.
    if (message == MSG_ENDXFER) {
        if (m_pending > 0)
            --m_pending;
        ++m_nextPage;
    } else if (message == MSG_RESET) {
        m_pending = 0;
    } else {
        return Fail(TWCC_BADPROTOCOL);
    }
    pending->Count = static_cast<TW_UINT16>(m_pending);
    pending->EOJ = 0;
    m_state = m_pending > 0 ? kTransferReady : kEnabled;
    return TWRC_SUCCESS;
}

TW_UINT16 EmulatedSource::ImageInfo(pTW_IMAGEINFO info)
{
    if (m_state != kTransferReady)
        return Fail(TWCC_SEQERROR);
    // unreadableInfoAt is a 1-based page number: 2 makes the second page's info fail with
    // TWCC_BUMMER.
    if (m_settings.unreadableInfoAt == m_nextPage + 1 || !m_pages.ImageInfo(m_nextPage, info))
        return Fail(TWCC_BUMMER);
    return TWRC_SUCCESS;
}

TW_UINT16 EmulatedSource::NativeTransfer(TW_HANDLE* image)
{
    if (m_state != kTransferReady)
        return Fail(TWCC_SEQERROR);
    // The state changes before the cancel check, so a cancelled page must still be ended through
    // PendingTransfers, which accepts kTransferring.
    m_state = kTransferring;
    if (m_settings.cancelAt == m_nextPage + 1)
        return TWRC_CANCEL;
    HGLOBAL dib = m_pages.Dib(m_nextPage);
    if (!dib)
        return Fail(TWCC_BUMMER);
    *image = dib;
    return TWRC_XFERDONE;
}

}  // namespace twain_standin

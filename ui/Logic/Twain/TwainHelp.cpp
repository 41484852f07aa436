/*
 * Drives a TWAIN scan through the data source manager loaded from TWAIN_32.DLL. InitTwain loads
 * and opens the manager. SelectSource keeps the user's choice only when its manufacturer matches
 * an accepted make. NegotiateCapabilities opens the source and sets each requested capability that
 * the source lists, and StartTransfer asks for all pages and enables the source. After that,
 * ProcessEvent feeds window messages to the source. On MSG_XFERREADY, TransferImages fetches
 * native pages and SaveImage writes each one as a JPEG for the image observer. Every triplet goes
 * through CallDSM, which keeps the last return code and raises errors.
 */
#include "Twain/TwainHelp.h"

#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <FreeImagePlus.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "TextEncoding.h"
#include "Twain/CustomTwainErrorCode.h"
#include "XLog.h"

namespace {

const wchar_t kSourceName[] = L"TwainCpp";
// Set to 1 on every scan, whether or not the source lists it; its failure is not an error.
const TW_UINT16 kAlwaysSetCapability = 0x1160;
// These are matched as substrings of the lowercased manufacturer, so "Kodak Alaris" becomes "kodak
// alaris" and is accepted.
const char* const kAcceptedMakes[] = {"canon", "kodak", "panasonic", "microtek"};

// The static FreeImage library registers its plugins once per process.
void EnsureFreeImage()
{
    struct Library {
        Library() { FreeImage_Initialise(TRUE); }
        ~Library() { FreeImage_DeInitialise(); }
    };
    // A function-local static, so the first call initialises the library and it is deinitialised
    // when the process exits.
    static Library library;
}

void CopyText(char* target, const char* text)
{
    // Copies at most sizeof(TW_STR32) - 1 characters and always terminates, so a longer text is
    // cut short rather than overrunning the identity field.
    strncpy(target, text, sizeof(TW_STR32) - 1);
    target[sizeof(TW_STR32) - 1] = '\0';
}

std::wstring Wide(const char* text)
{
    // A null text gives an empty string.
    return AnsiToWide(text ? std::string(text) : std::string());
}

// JPEG takes 8-bit gray and 24-bit colour pages only; other depths are converted first.
bool MakeJpegReady(fipImage& image)
{
    const unsigned bits = image.getBitsPerPixel();
    if (bits == 24)
        return true;
    if (bits == 8 && image.getColorType() == FIC_MINISBLACK)
        return true;
    // 1-bit pages and grey 8-bit pages that are not min-is-black become 8-bit grey; any other
    // depth or palette, such as 4, 16 or 32 bits, becomes 24 bits.
    if (bits == 1 || (bits == 8 && image.isGrayscale()))
        return image.convertToGrayscale();
    return image.convertTo24Bits();
}

}  // namespace

CTwainHelp::CTwainHelp() = default;

CTwainHelp::~CTwainHelp()
{
    // Only a loaded manager is closed; CloseDSM closes the source first, and its triplets go out
    // only on the thread that called InitTwain.
    if (IsLoaded()) {
        CloseDSM();
        FreeLibrary(m_library);
        m_library = nullptr;
        m_entry = nullptr;
    }
    m_supportedCaps.clear();
    m_workingCaps.clear();
    // This handle is the helper's own duplicate, so the caller's handle stays open.
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

void CTwainHelp::SetStopEvent(HANDLE stopEvent)
{
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
    // A null event leaves the helper without one, so TransferImages neither signals nor polls it.
    if (stopEvent)
        DuplicateHandle(GetCurrentProcess(), stopEvent, GetCurrentProcess(), &m_stopEvent, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
}

bool CTwainHelp::InitTwain(HWND parent, ITwainErrorObserver* errorObserver, IImageSaveObserver* imageObserver)
{
    // Without an error observer nothing is changed, not even the image observer.
    if (!errorObserver)
        return false;
    m_errorObserver = errorObserver;
    m_imageObserver = imageObserver;
    // Once the manager is loaded, a repeat call only replaces the observers; the parent window and
    // thread stay those of the first call.
    if (IsLoaded())
        return true;

    memset(&m_application, 0, sizeof(m_application));
    m_parent = parent;
    // Recorded before any triplet is sent, because CallDSM refuses every triplet from another
    // thread.
    m_thread = GetCurrentThreadId();
    m_library = LoadLibraryA("TWAIN_32.DLL");
    if (!m_library) {
        RaiseError(ERR_TWAIN_LOAD_LIBRARY_FAIL);
        return false;
    }
    // The manager's entry point is taken by ordinal; without it the library is released again.
    m_entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(m_library, MAKEINTRESOURCEA(1))));
    if (!m_entry) {
        FreeLibrary(m_library);
        m_library = nullptr;
        RaiseError(ERR_TWAIN_IS_VALID_DRIVER_FAIL);
        return false;
    }
    // The identity must be filled before MSG_OPENDSM, because the manager writes the application's
    // Id into m_application and that same structure is the origin of every later triplet.
    FillIdentity();
    m_managerOpen = CallDSM(&m_application, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_parent);
    if (!m_managerOpen)
        RaiseError(ERR_TWAIN_DSM_OPEN_FAIL);
    return m_managerOpen;
}

void CTwainHelp::FillIdentity()
{
    // Id 0 leaves the assignment to the manager when it opens.
    m_application.Id = 0;
    m_application.Version.MajorNum = 1;
    m_application.Version.MinorNum = 8;
    m_application.Version.Language = TWLG_USERLOCALE;
    m_application.Version.Country = TWCY_CHINA;
    CopyText(m_application.Version.Info, "1.8.8");
    m_application.ProtocolMajor = 2;
    m_application.ProtocolMinor = 3;
    m_application.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(m_application.Manufacturer, "Ombi");
    CopyText(m_application.ProductFamily, "Ombi marking");
    CopyText(m_application.ProductName, "OmbiMarking");
}

bool CTwainHelp::CallDSM(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 dataType,
                         TW_UINT16 message, TW_MEMREF data)
{
    if (!IsLoaded()) {
        m_returnCode = TWRC_FAILURE;
        return false;
    }
    // A manager and its sources belong to the thread that loaded them; a triplet from another
    // thread is refused rather than sent.
    if (GetCurrentThreadId() != m_thread) {
        OMBI_ASSERT_OUT(kSourceName, L"GetCurrentThreadId() == m_thread", L"a TWAIN triplet from another thread");
        m_returnCode = TWRC_FAILURE;
        return false;
    }
    // m_returnCode keeps the raw code even when this returns false, so SetTransferCount and
    // TransferImages can test for codes such as TWRC_CHECKSTATUS or TWRC_XFERDONE.
    m_returnCode = m_entry(origin, destination, group, dataType, message, data);
    switch (m_returnCode) {
    case TWRC_SUCCESS:
        return true;
    case TWRC_CANCEL:
        // The teacher cancelled: reported once, and not as a success.
        m_sourceAccepted = false;
        RaiseError(ERR_TWAIN_USER_CLICK_CANCLE);
        return false;
    default:
        break;
    }
    // A failure on kAlwaysSetCapability returns true before any error is raised or status read.
    if (dataType == DAT_CAPABILITY && data && static_cast<pTW_CAPABILITY>(data)->Cap == kAlwaysSetCapability)
        return true;
    // Other codes, such as TWRC_CHECKSTATUS or TWRC_XFERDONE, raise nothing but still read the
    // status below.
    if (m_returnCode == TWRC_FAILURE)
        RaiseError(ERR_TWAIN_OPERATION_FAIL);
    else if (m_returnCode == TWRC_BUSY)
        RaiseError(ERR_TWAIN_BUSY_FAIL);
    else if (m_returnCode == TWRC_SCANNERLOCKED)
        RaiseError(ERR_TWAIN_SCANNERLOCKED_FAIL);
    TW_STATUS status = {};
    // The status is fetched directly through the entry, not through CallDSM, so a failing query
    // cannot raise more errors; if it fails, the previous condition code stays.
    if (m_entry(origin, destination, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
        m_conditionCode = status.ConditionCode;
    return false;
}

bool CTwainHelp::SelectSource(bool* accepted)
{
    // The identity is cleared, and while no source is accepted, the manager's default source is
    // loaded into it before the dialog; success marks it accepted.
    memset(&m_source, 0, sizeof(m_source));
    m_workingCaps.clear();
    if (!m_sourceAccepted)
        m_sourceAccepted = CallDSM(&m_application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_source);

    // On success the dialog's choice overwrites m_source.
    if (CallDSM(&m_application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &m_source)) {
        XLog(32, L"manufacture :%s product name:%s product family:%s", Wide(m_source.Manufacturer).c_str(),
             Wide(m_source.ProductName).c_str(), Wide(m_source.ProductFamily).c_str());
        std::string make(m_source.Manufacturer, strnlen(m_source.Manufacturer, sizeof(m_source.Manufacturer)));
        std::transform(make.begin(), make.end(), make.begin(),
                       [](char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); });
        bool known = false;
        // For example, "Canon Inc." lowercases to "canon inc.", which contains "canon".
        for (const char* knownMake : kAcceptedMakes)
            known = known || make.find(knownMake) != std::string::npos;
        // An unknown make leaves m_sourceAccepted false, so the next call fetches the default
        // again.
        if (!known) {
            XLog(64, L"选择的非指定品牌扫描仪");
            m_sourceAccepted = false;
            if (accepted)
                *accepted = false;
            return false;
        }
        m_sourceAccepted = true;
    }

    // The code is normally the one from MSG_USERSELECT. A cancel has already been raised by
    // CallDSM and also cleared the acceptance.
    switch (m_returnCode) {
    case TWRC_FAILURE:
    case TWRC_CANCEL:
    case TWRC_BUSY:
    case TWRC_SCANNERLOCKED:
        return false;
    case TWRC_SUCCESS:
        return m_sourceAccepted;
    default:
        if (!m_sourceAccepted)
            RaiseError(ERR_TWAIN_SOURCE_SELECTED_FAIL);
        return m_sourceAccepted;
    }
}

bool CTwainHelp::OpenSource(pTW_IDENTITY source)
{
    // A null source keeps m_source as SelectSource left it.
    if (source)
        m_source = *source;
    // Without an open manager nothing is sent, and IsReady reports false.
    if (IsLoaded() && m_managerOpen) {
        if (!m_sourceAccepted)
            m_sourceAccepted = CallDSM(&m_application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_source);
        m_sourceOpen = CallDSM(&m_application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_source);
        if (!m_sourceOpen)
            RaiseError(ERR_TWAIN_DS_OPEN_FAIL);
    }
    return IsReady();
}

bool CTwainHelp::GetCapabilityValue(TW_UINT16 capability, TW_UINT32* value)
{
    if (!IsReady())
        return false;
    // With TWON_DONTCARE16 the source chooses the container and allocates hContainer; it is freed
    // below in every case.
    TW_CAPABILITY record = {capability, TWON_DONTCARE16, nullptr};
    bool ok = CallDSM(&m_application, &m_source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &record);
    if (record.hContainer) {
        // The source's block must hold the whole container before anything is read from it.
        if (ok && record.ConType == TWON_ONEVALUE && GlobalSize(record.hContainer) < sizeof(TW_ONEVALUE)) {
            OMBI_ASSERT_OUT(kSourceName, L"GlobalSize(hContainer) >= sizeof(TW_ONEVALUE)",
                            L"capability block too short");
            ok = false;
        } else if (ok && record.ConType == TWON_ONEVALUE) {
            // Only a one-value container is read. For any other container type, *value is left
            // unchanged while the call still returns true, so a duplex flag read as an enumeration
            // stays 0.
            auto* one = static_cast<pTW_ONEVALUE>(GlobalLock(record.hContainer));
            if (one && value)
                *value = one->Item;
            GlobalUnlock(record.hContainer);
        }
        GlobalFree(record.hContainer);
    }
    return ok;
}

bool CTwainHelp::SetCapability(TW_UINT16 capability, TW_UINT16 itemType, int value)
{
    if (!IsReady())
        return false;
    // GHND memory is movable and zero-filled.
    HGLOBAL container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!container)
        return false;
    auto* one = static_cast<pTW_ONEVALUE>(GlobalLock(container));
    one->ItemType = itemType;
    // 16-bit items (and the whole part of a TW_FIX32, fraction 0) are widened without sign.
    one->Item = (itemType == TWTY_INT32 || itemType == TWTY_UINT32) ? static_cast<TW_UINT32>(value)
                                                                     : static_cast<TW_UINT16>(value);
    GlobalUnlock(container);
    TW_CAPABILITY record = {capability, TWON_ONEVALUE, container};
    // The container belongs to the application, so it is freed whether or not the set succeeded.
    const bool ok = CallDSM(&m_application, &m_source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &record);
    GlobalFree(container);
    return ok;
}

bool CTwainHelp::GetSupportedCaps(std::vector<TW_UINT16>* caps)
{
    // The vector is emptied first, so a failure leaves it empty; a list that is not of TWTY_UINT16
    // items also leaves it empty, yet returns true.
    caps->clear();
    if (!IsReady())
        return false;
    TW_CAPABILITY record = {CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
    bool ok = CallDSM(&m_application, &m_source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &record);
    if (record.hContainer) {
        const SIZE_T blockBytes = GlobalSize(record.hContainer);
        if (ok && record.ConType == TWON_ARRAY && blockBytes < offsetof(TW_ARRAY, ItemList)) {
            // Not even the array's header is there: the list cannot be read.
            OMBI_ASSERT_OUT(kSourceName, L"GlobalSize(hContainer) >= offsetof(TW_ARRAY, ItemList)",
                            L"capability list block too short");
            ok = false;
        } else if (ok && record.ConType == TWON_ARRAY) {
            auto* array = static_cast<pTW_ARRAY>(GlobalLock(record.hContainer));
            if (array && array->ItemType == TWTY_UINT16) {
                // No more items than the block holds, whatever the header claims.
                const TW_UINT32 count = std::min<TW_UINT32>(
                    array->NumItems,
                    static_cast<TW_UINT32>((blockBytes - offsetof(TW_ARRAY, ItemList)) / sizeof(TW_UINT16)));
                // For example, a header claiming 50 items in a block with room for 7 copies only
                // 7.
                caps->resize(count);
                memcpy(caps->data(), array->ItemList, count * sizeof(TW_UINT16));
            }
            GlobalUnlock(record.hContainer);
        }
        GlobalFree(record.hContainer);
    }
    return ok;
}

bool CTwainHelp::SetTransferCount(int count)
{
    // A count of -1 asks for every page the source has.
    if (SetCapability(CAP_XFERCOUNT, TWTY_INT16, count)) {
        m_imagesToTransfer = count;
        return true;
    }
    // TWRC_CHECKSTATUS means the source chose a different value; it is read back and set again as
    // TWTY_UINT16. For example, a held 0xFFFF becomes -1 through TW_INT16 and is stored as -1.
    if (m_returnCode != TWRC_CHECKSTATUS)
        return false;
    TW_UINT32 held = 0;
    if (!GetCapabilityValue(CAP_XFERCOUNT, &held))
        return false;
    const int value = static_cast<TW_INT16>(held);
    if (!SetCapability(CAP_XFERCOUNT, TWTY_UINT16, value))
        return false;
    m_imagesToTransfer = value;
    return true;
}

bool CTwainHelp::NegotiateCapabilities(const ScanParameters& parameters)
{
    // An already open source is reused; otherwise the selected or default source is opened here.
    if (!IsReady() && !OpenSource(nullptr))
        return false;
    if (!GetSupportedCaps(&m_supportedCaps)) {
        RaiseError(ERR_TWAIN_GET_SUPPORTEDCAPS_FAIL);
        return false;
    }
    // The lambdas check m_workingCaps; SelectSource empties it.
    m_workingCaps = m_supportedCaps;
    auto listed = [this](TW_UINT16 capability) {
        return std::find(m_workingCaps.begin(), m_workingCaps.end(), capability) != m_workingCaps.end();
    };
    // A capability the source does not list is skipped silently. A failed set raises its own
    // error, but negotiation continues.
    auto set = [&](TW_UINT16 capability, TW_UINT16 type, int value, int error) {
        if (listed(capability) && !SetCapability(capability, type, value))
            RaiseError(error);
    };

    set(ICAP_PIXELTYPE, TWTY_UINT16, parameters.pixelType, ERR_TWAIN_SET_ICAP_PIXELTYPE_FAIL);
    set(ICAP_AUTOSIZE, TWTY_UINT16, parameters.autoSize, ERR_TWAIN_SET_ICAP_AUTOSIZE_FAIL);
    set(ICAP_SUPPORTEDSIZES, TWTY_UINT16, parameters.paperSize, ERR_TWAIN_SET_ICAP_SUPPORTEDSIZES_FAIL);
    // Resolution is set only when both axes are listed; for example, index 2 gives 200 on each
    // axis.
    if (listed(ICAP_XRESOLUTION) && listed(ICAP_YRESOLUTION)) {
        const int dpi = DpiOfResolutionIndex(parameters.resolutionIndex);
        set(ICAP_XRESOLUTION, TWTY_FIX32, dpi, ERR_TWAIN_SET_ICAP_XRESOLUTION_FAIL);
        set(ICAP_YRESOLUTION, TWTY_FIX32, dpi, ERR_TWAIN_SET_ICAP_YRESOLUTION_FAIL);
    }
    // Duplex is enabled only when CAP_DUPLEX reads non-zero; if that read fails, its error is
    // raised and duplex is left alone.
    if (listed(CAP_DUPLEXENABLED)) {
        TW_UINT32 duplex = 0;
        if (!GetCapabilityValue(CAP_DUPLEX, &duplex))
            RaiseError(ERR_TWAIN_GET_CAP_DUPLEX_FAIL);
        else if (duplex != 0)
            set(CAP_DUPLEXENABLED, TWTY_BOOL, parameters.duplexEnabled, ERR_TWAIN_SET_CAP_DUPLEXENABLED_FAIL);
    }
    set(ICAP_AUTOMATICDESKEW, TWTY_BOOL, parameters.autoDeskew, ERR_TWAIN_SET_ICAP_AUTOMATICDESKEW_FAIL);
    set(ICAP_BRIGHTNESS, TWTY_FIX32, parameters.brightness, ERR_TWAIN_SET_ICAP_BRIGHTNESS_FAIL);
    set(ICAP_CONTRAST, TWTY_FIX32, parameters.contrast, ERR_TWAIN_SET_ICAP_CONTRAST_FAIL);

    // Sent whether or not the source lists it; CallDSM turns its failure into success.
    SetCapability(kAlwaysSetCapability, TWTY_UINT16, 1);

    if (listed(CAP_AUTOFEED)) {
        TW_UINT32 autoFeed = 0;
        // The value read is not used; the set to 1 follows regardless.
        GetCapabilityValue(CAP_AUTOFEED, &autoFeed);
        if (!SetCapability(CAP_AUTOFEED, TWTY_BOOL, 1))
            RaiseError(ERR_TWAIN_SET_CAP_AUTOFEED_FAIL);
    }
    // Returns true once the capability list was read, whatever the individual sets did.
    return true;
}

bool CTwainHelp::StartTransfer(const std::string& folder, bool showUI)
{
    m_folder = folder;
    // For example, "D:\scans" becomes "D:\scans\" and an empty folder becomes "\".
    if (m_folder.empty() || m_folder.back() != '\\')
        m_folder += '\\';
    // If the count cannot be set, the source is not enabled.
    if (!SetTransferCount(-1))
        return false;
    return EnableSource(showUI);
}

bool CTwainHelp::EnableSource(bool showUI)
{
    // An enable while already enabled is refused without sending a triplet or raising an error.
    if (m_sourceEnabled)
        return false;
    TW_USERINTERFACE ui = {static_cast<TW_BOOL>(showUI ? 1 : 0), 0, m_parent};
    if (CallDSM(&m_application, &m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui)) {
        m_sourceEnabled = true;
        // ModalUI holds what the source reported on return.
        m_modal = ui.ModalUI;
        return true;
    }
    RaiseError(ERR_TWAIN_ENABLE_SOURCE_FAIL);
    m_sourceEnabled = false;
    m_modal = 1;
    return false;
}

void CTwainHelp::DisableSource()
{
    if (!m_sourceEnabled)
        return;
    TW_USERINTERFACE ui = {0, 0, m_parent};
    // If disabling fails the source still counts as enabled, so ProcessEvent keeps forwarding
    // messages to it.
    if (CallDSM(&m_application, &m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui))
        m_sourceEnabled = false;
    else
        RaiseError(ERR_TWAIN_DISABLE_SOURCE_FAIL);
}

void CTwainHelp::CloseSource()
{
    // Nothing is sent unless both the manager and the source are open.
    if (!m_managerOpen || !m_sourceOpen)
        return;
    // An enabled source is disabled before MSG_CLOSEDS.
    DisableSource();
    if (CallDSM(&m_application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source))
        m_sourceOpen = false;
    else
        RaiseError(ERR_TWAIN_CLOSEDS_FAIL);
}

void CTwainHelp::CloseDSM()
{
    if (!IsLoaded() || !m_managerOpen)
        return;
    // The source is closed first, so the manager is never closed under an open source.
    CloseSource();
    if (CallDSM(&m_application, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_parent))
        m_managerOpen = false;
    else
        RaiseError(ERR_TWAIN_CLOSEDSM_FAIL);
}

bool CTwainHelp::EndTransfer()
{
    // Only a transfer the source announced can be ended; outside one the triplet is out of
    // sequence.
    if (!m_transferring)
        return false;
    TW_PENDINGXFERS pending = {};
    if (!CallDSM(&m_application, &m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending)) {
        RaiseError(ERR_TWAIN_END_TRANSFER_FAIL);
        return false;
    }
    // A count of 0 means no pages remain and the source is disabled; a count of -1, meaning an
    // unknown number, keeps the loop going.
    if (pending.Count == 0) {
        m_transferring = false;
        DisableSource();
    }
    return pending.Count != 0;
}

void CTwainHelp::ResetTransfers()
{
    TW_PENDINGXFERS pending = {};
    // Drops every remaining page of the source.
    if (CallDSM(&m_application, &m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending))
        m_transferring = false;
    else
        RaiseError(ERR_TWAIN_CANCEL_TRANSFER_FAIL);
}

void CTwainHelp::RaiseError(int code)
{
    // Without an observer, the code goes only to the assertion output.
    if (!m_errorObserver) {
        OMBI_ASSERT_OUT(kSourceName, L"m_errorObserver", L"no error observer");
        return;
    }
    m_errorObserver->OnError(code);
}

int CTwainHelp::ProcessEvent(MSG* message)
{
    // Only an enabled source sees messages; before StartTransfer and after Stop, every message
    // falls through.
    if (m_sourceEnabled) {
        TW_EVENT event = {message, MSG_NULL};
        CallDSM(&m_application, &m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        // Saved before the handlers below send their own triplets, which overwrite m_returnCode.
        const TW_UINT16 result = m_returnCode;
        switch (event.TWMessage) {
        case MSG_XFERREADY:
            TransferImages();
            break;
        case MSG_CLOSEDSREQ:
        case MSG_CLOSEDSOK:
            CloseSource();
            break;
        }
        // A message the source consumed is not dispatched again.
        if (result == TWRC_DSEVENT)
            return 1;
    }
    // Otherwise the message is translated and dispatched here only while a window with one of
    // these two titles exists.
    if (message && (FindWindowW(nullptr, L"选择来源") || FindWindowW(nullptr, L"取消扫描?"))) {
        TranslateMessage(message);
        DispatchMessageW(message);
    }
    return 1;
}

int CTwainHelp::ShouldTransfer(const TW_IMAGEINFO&)
{
    // The base class transfers every page; an override can skip a page or stop the transfer.
    return 0;
}

void CTwainHelp::TransferImages()
{
    // Set before the loop so EndTransfer will send MSG_ENDXFER.
    m_transferring = true;
    bool pending = true;
    while (pending) {
        TW_IMAGEINFO info = {};
        if (!CallDSM(&m_application, &m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info)) {
            // Without the page's information nothing more can be transferred: the source gives up
            // its pages and the loop ends.
            RaiseError(ERR_TWAIN_GET_IMAGEINFO_FAIL);
            ResetTransfers();
            DisableSource();
            break;
        }
        const int decision = ShouldTransfer(info);
        if (decision == 1) {
            // A skipped page is ended without a transfer, and the loop continues while pages
            // remain.
            pending = EndTransfer();
            continue;
        }
        if (decision == 2) {
            // The remaining pages are dropped and the loop ends without disabling the source.
            ResetTransfers();
            break;
        }

        TW_HANDLE image = nullptr;
        // The result is ignored because a finished native transfer answers TWRC_XFERDONE, which
        // CallDSM reports as false; m_returnCode decides instead.
        CallDSM(&m_application, &m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &image);
        if (m_returnCode == TWRC_FAILURE || m_returnCode == TWRC_CANCEL) {
            // CallDSM has raised the cancel (once) or the failure.
            if (m_stopEvent)
                SetEvent(m_stopEvent);
            // The stop event signalled just before this is the caller's event too, since the
            // helper's handle is a duplicate of it.
            ResetTransfers();
            break;
        }
        if (m_returnCode == TWRC_XFERDONE) {
            if (!image) {
                OMBI_ASSERT_OUT(kSourceName, L"image", L"no image handle");
            } else {
                TwainNativeImage page;
                // Counts every page this helper has passed to SaveImage, across all its scans.
                page.number = m_transferred;
                page.dib = image;
                page.bitDepth = info.BitsPerPixel;
                // SaveImage takes over the handle and frees it.
                SaveImage(page);
                // Counted even when the save fails.
                ++m_transferred;
            }
        }
        pending = EndTransfer();
        // Polled without waiting after each page; a signalled event ends the loop and leaves any
        // pending pages alone.
        if (m_stopEvent && WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0)
            break;
    }
    ImageSaveRecord end;
    end.code = m_transferred;
    end.end = true;
    // The end record goes out however the loop ended, failures included.
    OnImagesTransferred(end);
}

std::string CTwainHelp::PagePath(int number)
{
    // Numbers never go down. For example, page 0 with tmp_0.jpg and tmp_1.jpg present gives
    // tmp_2.jpg and leaves 3 next, so page 1 gets tmp_3.jpg.
    if (m_nextFileNumber < number)
        m_nextFileNumber = number;
    char path[MAX_PATH * 2];
    for (;;) {
        snprintf(path, sizeof(path), "%stmp_%d.jpg", m_folder.c_str(), m_nextFileNumber++);
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
}

void CTwainHelp::SaveImage(const TwainNativeImage& page)
{
    EnsureFreeImage();
    const std::string path = PagePath(page.number);
    bool saved = false;
    {
        fipWinImage image;
        // The copy is converted, if needed, and saved only when it succeeded.
        const bool copied = image.copyFromHandle(page.dib) != FALSE;
        // The native handle is freed right after the copy, whether or not the copy worked.
        GlobalFree(page.dib);
        saved = copied && MakeJpegReady(image) && image.save(path.c_str(), JPEG_QUALITYGOOD);
    }
    const std::wstring widePath = AnsiToWide(path);
    // A failed save is only logged; the observer hears nothing about the page.
    if (!saved) {
        XLog(64, L"扫描图片保存失败，保存文件路径：%s", widePath.c_str());
        return;
    }
    if (!m_imageObserver) {
        OMBI_ASSERT_OUT(kSourceName, L"m_imageObserver", L"no image observer");
        return;
    }
    ImageSaveRecord record;
    record.path = widePath;
    // The code carries the page number here, while the end record carries the page count.
    record.code = page.number;
    record.end = false;
    m_imageObserver->OnImageSaved(record);
    XLog(32, L"扫描图片保存成功，路径：%s", widePath.c_str());
}

void CTwainHelp::OnImagesTransferred(const ImageSaveRecord& endRecord)
{
    if (!m_imageObserver) {
        OMBI_ASSERT_OUT(kSourceName, L"m_imageObserver", L"no image observer");
        return;
    }
    ImageSaveRecord record;
    // Only the count and the end flag are passed on, so the record's path stays empty.
    record.code = endRecord.code;
    record.end = true;
    m_imageObserver->OnImageSaved(record);
}

void CTwainHelp::Stop()
{
    if (IsLoaded())
        CloseSource();
    // Cleared even if CloseSource failed or nothing was loaded, so ProcessEvent stops forwarding
    // messages.
    m_sourceEnabled = false;
}

bool CTwainHelp::ConvertImageFormat(const std::string& source, const std::string& target)
{
    EnsureFreeImage();
    fipImage image;
    // A failed load and a failed save raise the same error code.
    if (!image.load(source.c_str()) || !image.save(target.c_str())) {
        RaiseError(ERR_TWAIN_TRANSFORMIMGFORMAT_FAIL);
        return false;
    }
    return true;
}

int CTwainHelp::IndexToDpi(int index)
{
    switch (index) {
    case 1: return 150;
    case 2: return 200;
    case 3: return 240;
    case 4: return 300;
    case 5: return 400;
    case 6: return 600;
    // Index 0 and any value outside 1 to 6 give 100.
    default: return 100;
    }
}

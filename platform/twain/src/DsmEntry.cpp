// DSM_Entry: the manager's triplets (DAT_PARENT, DAT_IDENTITY, its own DAT_STATUS) and the
// forwarding of every other triplet to the one emulated source. Results forced by the script
// replace what the manager or the source would answer.
#include <windows.h>

#include <stdio.h>

#include <cstring>
#include <memory>
#include <string>

#include <twain/TwainDefs.h>

#include "EmulatedSource.h"
#include "SourceSettings.h"

namespace twain_standin {
namespace {

// The application gets Id 1 at MSG_OPENDSM; forwarding accepts only a destination whose Id is 2.
const TW_UINT32 kApplicationId = 1;
const TW_UINT32 kSourceId = 2;

// Initialized in DllMain on process attach; DSM_Entry holds it across dispatch and recording, so
// calls from several threads run one at a time.
CRITICAL_SECTION g_lock;

// conditionCode is the manager's own status, read and cleared by a DAT_STATUS with no destination;
// source exists from MSG_OPENDS until MSG_CLOSEDS or MSG_CLOSEDSM.
struct Manager {
    bool open = false;
    TW_UINT16 conditionCode = TWCC_SUCCESS;
    SourceSettings settings;
    std::unique_ptr<EmulatedSource> source;
};

// Function-local static, built on the first call.
Manager& TheManager()
{
    static Manager manager;
    return manager;
}

class Hold {
public:
    Hold() { EnterCriticalSection(&g_lock); }
    ~Hold() { LeaveCriticalSection(&g_lock); }
};

// Copies at most 33 characters and always terminates, so longer names are cut to fit a TW_STR32.
void CopyText(char* target, const std::string& text)
{
    strncpy(target, text.c_str(), sizeof(TW_STR32) - 1);
    target[sizeof(TW_STR32) - 1] = '\0';
}

// Zeroed first so fields not set here, such as Version.MinorNum, read as zero.
void FillSourceIdentity(const SourceSettings& settings, pTW_IDENTITY identity)
{
    memset(identity, 0, sizeof(*identity));
    identity->Id = kSourceId;
    identity->Version.MajorNum = 1;
    identity->Version.Language = TWLG_USERLOCALE;
    identity->Version.Country = TWCY_CHINA;
    CopyText(identity->Version.Info, "1.0");
    identity->ProtocolMajor = 2;
    identity->ProtocolMinor = 3;
    identity->SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    CopyText(identity->Manufacturer, settings.manufacturer);
    CopyText(identity->ProductFamily, settings.productFamily);
    CopyText(identity->ProductName, settings.productName);
}

// The capability a triplet is about, for the result keys and the record; -1 for none.
int CapabilityOf(TW_UINT16 dataType, TW_MEMREF data)
{
    if (dataType != DAT_CAPABILITY || !data)
        return -1;
    return static_cast<pTW_CAPABILITY>(data)->Cap;
}

void Record(const SourceSettings& settings, TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data,
            TW_UINT16 result)
{
    // Nothing is written without a record file, and polled events the source did not claim are
    // skipped so a message loop does not flood it. A line looks like "0001 0001 0006 cap=1101
    // type=4 value=7 rc=0".
    if (settings.recordFile.empty() || (dataType == DAT_EVENT && result == TWRC_NOTDSEVENT))
        return;
    char line[160];
    int length = snprintf(line, sizeof(line), "%04lx %04x %04x", static_cast<unsigned long>(group), dataType, message);
    const int capability = CapabilityOf(dataType, data);
    if (capability >= 0) {
        auto* record = static_cast<pTW_CAPABILITY>(data);
        length += snprintf(line + length, sizeof(line) - length, " cap=%04x", capability);
        // The container is read as a TW_ONEVALUE whatever its ConType.
        if (message == MSG_SET && record->hContainer) {
            auto* value = static_cast<pTW_ONEVALUE>(GlobalLock(record->hContainer));
            if (value) {
                length += snprintf(line + length, sizeof(line) - length, " type=%u value=%lu", value->ItemType,
                                   static_cast<unsigned long>(value->Item));
                GlobalUnlock(record->hContainer);
            }
        }
    }
    length += snprintf(line + length, sizeof(line) - length, " rc=%u", result);
    if (settings.recordThreads)
        length += snprintf(line + length, sizeof(line) - length, " thread=%lu",
                           static_cast<unsigned long>(GetCurrentThreadId()));
    snprintf(line + length, sizeof(line) - length, "\r\n");
    // The file is opened for append on every call, created if absent, and closed at once; if it
    // cannot be opened the line is dropped.
    HANDLE file = CreateFileW(settings.recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    CloseHandle(file);
}

bool ForcedResultFor(const SourceSettings& settings, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data,
                     ForcedResult* result)
{
    // A key with the capability wins over one for the same data type and message without it.
    const int capability = CapabilityOf(dataType, data);
    auto found = capability >= 0 ? settings.results.find(ResultKey(dataType, message, capability))
                                 : settings.results.end();
    if (found == settings.results.end())
        found = settings.results.find(ResultKey(dataType, message));
    if (found == settings.results.end())
        return false;
    *result = found->second;
    return true;
}

TW_UINT16 ManagerTriplet(Manager& manager, pTW_IDENTITY origin, TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    // Status is read and then reset, so a second MSG_GET reports TWCC_SUCCESS; every other manager
    // triplet clears the code first so it reflects only the latest call.
    if (dataType == DAT_STATUS && message == MSG_GET && data) {
        auto* status = static_cast<pTW_STATUS>(data);
        status->ConditionCode = manager.conditionCode;
        status->Data = 0;
        manager.conditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    manager.conditionCode = TWCC_SUCCESS;
    if (dataType == DAT_PARENT) {
        if (message == MSG_OPENDSM) {
            if (manager.open) {
                manager.conditionCode = TWCC_SEQERROR;
                return TWRC_FAILURE;
            }
            manager.open = true;
            origin->Id = kApplicationId;
            return TWRC_SUCCESS;
        }
        if (message == MSG_CLOSEDSM) {
            // Closing the manager is refused while a source is open or further on; the source must
            // be closed first.
            if (!manager.open || (manager.source && manager.source->GetState() >= EmulatedSource::kOpen)) {
                manager.conditionCode = TWCC_SEQERROR;
                return TWRC_FAILURE;
            }
            manager.open = false;
            manager.source.reset();
            return TWRC_SUCCESS;
        }
    } else if (dataType == DAT_IDENTITY && data) {
        if (!manager.open) {
            manager.conditionCode = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        auto* identity = static_cast<pTW_IDENTITY>(data);
        switch (message) {
        case MSG_GETDEFAULT:
        case MSG_USERSELECT:
        case MSG_GETFIRST:
            FillSourceIdentity(manager.settings, identity);
            return TWRC_SUCCESS;
        case MSG_GETNEXT:
            // Only one source exists, so enumeration ends after the first.
            return TWRC_ENDOFLIST;
        case MSG_OPENDS:
            if (manager.source && manager.source->GetState() >= EmulatedSource::kOpen) {
                manager.conditionCode = TWCC_SEQERROR;
                return TWRC_FAILURE;
            }
            // The identity is filled here too, which gives the application Id 2 to use as the
            // destination of later calls.
            FillSourceIdentity(manager.settings, identity);
            manager.source.reset(new EmulatedSource(manager.settings));
            manager.source->Open();
            return TWRC_SUCCESS;
        case MSG_CLOSEDS:
            // Only a source in exactly kOpen can be closed, so an enabled source must be disabled
            // first.
            if (!manager.source || manager.source->GetState() != EmulatedSource::kOpen) {
                manager.conditionCode = TWCC_SEQERROR;
                return TWRC_FAILURE;
            }
            manager.source.reset();
            return TWRC_SUCCESS;
        }
    }
    // Any other triplet, including DAT_IDENTITY with null data, ends here.
    manager.conditionCode = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}

TW_UINT16 Dispatch(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 dataType,
                   TW_UINT16 message, TW_MEMREF data)
{
    Manager& manager = TheManager();
    // A null origin fails without touching any condition code.
    if (!origin)
        return TWRC_FAILURE;
    // Settings are read again on each manager open, so script changes take effect from the next
    // MSG_OPENDSM.
    if (group == DG_CONTROL && dataType == DAT_PARENT && message == MSG_OPENDSM && !manager.open)
        manager.settings = ReadSourceSettings();

    ForcedResult forced;
    // Forced results apply before any state check; the forced condition code goes to the source
    // when the call names a destination and a source exists, else to the manager.
    if (ForcedResultFor(manager.settings, dataType, message, data, &forced)) {
        if (destination && manager.source)
            manager.source->SetConditionCode(forced.conditionCode);
        else
            manager.conditionCode = forced.conditionCode;
        return forced.returnCode;
    }
    if (!destination)
        return ManagerTriplet(manager, origin, dataType, message, data);

    if (!manager.open || !manager.source || destination->Id != kSourceId) {
        manager.conditionCode = TWCC_BADDEST;
        return TWRC_FAILURE;
    }
    // The source's status is answered here and then cleared, without passing through
    // EmulatedSource::Handle.
    if (group == DG_CONTROL && dataType == DAT_STATUS && message == MSG_GET && data) {
        auto* status = static_cast<pTW_STATUS>(data);
        status->ConditionCode = manager.source->ConditionCode();
        status->Data = 0;
        manager.source->SetConditionCode(TWCC_SUCCESS);
        return TWRC_SUCCESS;
    }
    return manager.source->Handle(group, dataType, message, data);
}

}  // namespace
}  // namespace twain_standin

// Recording runs after dispatch under the same lock, so the MSG_OPENDSM call is recorded with the
// settings it just read.
extern "C" TW_UINT16 WINAPI DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group,
                                      TW_UINT16 dataType, TW_UINT16 message, TW_MEMREF data)
{
    using namespace twain_standin;
    Hold hold;
    const TW_UINT16 result = Dispatch(origin, destination, group, dataType, message, data);
    Record(TheManager().settings, group, dataType, message, data, result);
    return result;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&twain_standin::g_lock);
        // This DLL gets no thread attach or detach notifications.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// CTwainHelp: the TWAIN triplets of a scan. It loads the data source manager ("TWAIN_32.DLL"),
// opens it, selects and opens a source, sets the scan parameters, enables the source and, when
// the source reports pages through ProcessEvent, transfers them as native images and saves each
// as a JPEG file in the target folder. Errors go to the error observer as CustomTwainErrorCode
// values; saved pages and the end of the transfers go to the image observer.
//
// Lives on one thread: the one that starts the manager (InitTwain) sends every triplet, including
// those of the window messages it is fed and of its destruction; a triplet from any other thread
// is refused. In the program that is the controller's ScannerThread. Only the stop event crosses
// threads.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <twain/TwainDefs.h>

#include "ScannerMonitor/ImageSaveObserver.h"
#include "Twain/ITwainErrorObserver.h"
#include "Twain/ScanParameters.h"

// A page as the source delivered it.
struct TwainNativeImage {
    int number = 0;          // pages transferred before this one
    HANDLE dib = nullptr;    // global memory: BITMAPINFOHEADER, colours, bits; SaveImage frees it
    int bitDepth = 0;
};

class CTwainHelp {
public:
    CTwainHelp();
    virtual ~CTwainHelp();

    virtual bool OpenSource(pTW_IDENTITY source);
    virtual void FillIdentity();
    // 0 transfer the page, 1 skip it, 2 stop all.
    virtual int ShouldTransfer(const TW_IMAGEINFO& info);
    virtual void OnImagesTransferred(const ImageSaveRecord& endRecord);
    virtual void SaveImage(const TwainNativeImage& image);
    virtual void DisableSource();

    bool InitTwain(HWND parent, ITwainErrorObserver* errorObserver, IImageSaveObserver* imageObserver);
    // The helper keeps its own duplicate of the event.
    void SetStopEvent(HANDLE stopEvent);
    bool CallDSM(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 dataType,
                 TW_UINT16 message, TW_MEMREF data);
    bool SelectSource(bool* accepted);
    bool NegotiateCapabilities(const ScanParameters& parameters);
    bool StartTransfer(const std::string& folder, bool showUI);
    // A window message of the thread that drives the scan; always 1.
    int ProcessEvent(MSG* message);
    void TransferImages();

    bool GetCapabilityValue(TW_UINT16 capability, TW_UINT32* value);
    bool SetCapability(TW_UINT16 capability, TW_UINT16 itemType, int value);
    bool GetSupportedCaps(std::vector<TW_UINT16>* caps);
    bool SetTransferCount(int count);
    bool EnableSource(bool showUI);
    void CloseSource();
    void CloseDSM();
    // True while pages are pending.
    bool EndTransfer();
    void ResetTransfers();
    void RaiseError(int code);
    // Closes the source and forgets the enabled state.
    void Stop();
    // Saves a copy of the image file in the format of the target's extension.
    bool ConvertImageFormat(const std::string& source, const std::string& target);
    static int IndexToDpi(int index);

    bool IsLoaded() const { return m_library && m_entry; }
    bool IsManagerOpen() const { return m_managerOpen; }
    bool IsSourceOpen() const { return m_sourceOpen; }
    bool IsSourceEnabled() const { return m_sourceEnabled; }
    bool IsSourceAccepted() const { return m_sourceAccepted; }
    TW_UINT16 LastReturnCode() const { return m_returnCode; }
    TW_UINT16 LastConditionCode() const { return m_conditionCode; }
    int TransferredCount() const { return m_transferred; }
    const std::string& Folder() const { return m_folder; }
    const TW_IDENTITY& SourceIdentity() const { return m_source; }
    const std::vector<TW_UINT16>& SupportedCaps() const { return m_supportedCaps; }

protected:
    IImageSaveObserver* ImageObserver() const { return m_imageObserver; }

private:
    CTwainHelp(const CTwainHelp&) = delete;
    CTwainHelp& operator=(const CTwainHelp&) = delete;

    bool IsReady() const { return IsLoaded() && m_managerOpen && m_sourceOpen; }
    // The first "tmp_<n>.jpg" of the folder, n counting from the page number, that no earlier scan
    // left there.
    std::string PagePath(int number);

    HMODULE m_library = nullptr;
    DSMENTRYPROC m_entry = nullptr;
    TW_IDENTITY m_application = {};
    TW_IDENTITY m_source = {};
    HWND m_parent = nullptr;
    // The thread that loaded the manager and alone sends its triplets.
    DWORD m_thread = 0;
    TW_UINT16 m_conditionCode = TWCC_SUCCESS;
    TW_UINT16 m_returnCode = TWRC_SUCCESS;
    bool m_sourceAccepted = false;
    bool m_managerOpen = false;
    bool m_sourceOpen = false;
    bool m_sourceEnabled = false;
    // Between MSG_XFERREADY and the end of the pending transfers.
    bool m_transferring = false;
    TW_BOOL m_modal = 0;
    int m_imagesToTransfer = -1;
    int m_transferred = 0;
    int m_nextFileNumber = 0;
    std::vector<TW_UINT16> m_supportedCaps;
    std::vector<TW_UINT16> m_workingCaps;
    ITwainErrorObserver* m_errorObserver = nullptr;
    IImageSaveObserver* m_imageObserver = nullptr;
    std::string m_folder;
    HANDLE m_stopEvent = nullptr;
};

// "headctrl": the signed-in teacher's photo as a round picture. Given the photo's address it takes
// the picture from the per-user cache, or downloads it there when it is missing, makes a circular
// copy with a transparent outside and paints that copy stretched over the control.
//
// The label client's control has no download service of its own: its owner downloads a missing
// picture into the cache and calls ShowImage.
//
// Lives on the UI thread; the download service's completion is handed to it as a posted task.
#pragma once

#include <functional>
#include <string>

#include <base/message_loop_proxy.h>
#include <base/scoped_refptr.h>
#include <soui/SWindow.h>

#include "DownloadServiceCallback/DownloadServiceCallback.h"

class SHeadPhotoCtrl : public soui::SWindow {
    KIT_CLASS_NAME(SHeadPhotoCtrl, soui::SWindow, L"headctrl")
public:
    // Who fetches a picture that is not in the cache yet.
    enum class MissingPicture { kDownload, kLeftToOwner };

    // photoName: the signed-in user's photo path, whose last component names the circular copy.
    SHeadPhotoCtrl(std::function<std::wstring()> photoName, MissingPicture missing);
    ~SHeadPhotoCtrl() override;

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;

    // Shows the picture at the address: 0 when shown from the cache or once downloaded; E_FAIL
    // without a download service, E_INVALIDARG for an address whose last component is no plain
    // file name (nothing is fetched or written). A control whose owner fetches missing pictures
    // answers 1 when the picture is not cached.
    HRESULT SetUrl(BSTR address);
    HRESULT SetUrl(const std::wstring& address);
    HRESULT ShowImage(const std::wstring& localPath);
    // The file painted; empty when none.
    const std::wstring& GetImagePath() const { return m_imagePath; }

    // The sink's target, on a thread of the download service: hands the result to the UI thread.
    HRESULT OnDownloadFinished(LONG error, LONGLONG cookie, BSTR url, BSTR localPath);

protected:
    void OnPaint(soui::SRenderTarget* target) override;
    // Writes the circular copy into the photo folder; the path to paint (the source on failure).
    std::wstring MakeCircularImage(const std::wstring& sourcePath);

private:
    class DownloadedTask;
    // On the UI thread, while the control lives.
    void OnDownloadDelivered(LONG error, const std::wstring& url, const std::wstring& localPath);

    const MissingPicture m_missing;
    CDownloadServiceCallbackPtr<SHeadPhotoCtrl> m_sink;
    IDownloadService* m_service = nullptr;
    base::scoped_refptr<base::MessageLoopProxy> m_uiLoop;
    std::function<std::wstring()> m_photoName;
    std::wstring m_imagePath;
};

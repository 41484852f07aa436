/*
 * Implements the avatar control. SetUrl maps the address's last component to a file in the common
 * cache folder and shows it when it is present; otherwise, for a downloading control, it asks the
 * service to fetch the file there. The completion arrives on a service thread in
 * OnDownloadFinished, which posts a DownloadedTask to the UI loop. The task reaches the control
 * through the sink's owner and calls OnDownloadDelivered, which shows the file. ShowImage writes a
 * circular copy into the photo folder, and OnPaint draws it.
 */
#include "HeadPhotoCtrl/HeadPhotoCtrl.h"

#include <io.h>
#include <objbase.h>
#include <gdiplus.h>

#include <memory>
#include <vector>

#include <atl/atl.h>
#include <base/task.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"
#include "DownloadServiceCallback/DownloadServiceLoader.h"
#include "UtilDirectory/UtilDirectory.h"
#include "XLog.h"

namespace {

// Runs one of the folder getters and copies out its BSTR; a failure or a null string gives empty
// text.
std::wstring CacheFolder(HRESULT (*get)(BSTR*))
{
    CComBSTR folder;
    if (FAILED(get(&folder)) || !folder.m_str)
        return std::wstring();
    return std::wstring(folder.m_str, folder.Length());
}

// The last of the PNG, JPEG and BMP encoders in the system's list (PNG with the usual list).
bool ChooseEncoder(CLSID* chosen)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return false;
    // The size call counts the bytes of the ImageCodecInfo array together with the strings it
    // points into, so the buffer holds raw bytes rather than count entries.
    std::vector<BYTE> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok)
        return false;
    bool found = false;
    // There is no break: each match overwrites the choice, so the last PNG, JPEG or BMP encoder in
    // the list wins.
    for (UINT i = 0; i < count; ++i) {
        const wchar_t* mime = encoders[i].MimeType;
        if (mime && (!wcscmp(mime, L"image/png") || !wcscmp(mime, L"image/jpeg") || !wcscmp(mime, L"image/bmp"))) {
            *chosen = encoders[i].Clsid;
            found = true;
        }
    }
    return found;
}

}  // namespace

// A finished download on its way to the UI thread. It holds the sink, not the control: when it
// runs, the control is reached only if the sink's link to it is still there.
class SHeadPhotoCtrl::DownloadedTask : public base::Task {
public:
    // The BSTRs are copied into wide strings because they belong to the service only for the
    // duration of its call; a null one becomes empty.
    DownloadedTask(CDownloadServiceCallback<SHeadPhotoCtrl>* sink, LONG error, BSTR url, BSTR localPath)
        : m_sink(sink), m_error(error), m_url(url ? url : L""), m_localPath(localPath ? localPath : L"")
    {
    }
    void Run() override
    {
        // GetOwner takes the sink's lock and returns null once the control's sink holder has cut
        // the link during destruction, so a late task does nothing.
        if (SHeadPhotoCtrl* owner = m_sink->GetOwner())
            owner->OnDownloadDelivered(m_error, m_url, m_localPath);
    }

private:
    // This counted reference keeps the sink alive until the task runs, even after the control is
    // gone.
    CComPtr<CDownloadServiceCallback<SHeadPhotoCtrl>> m_sink;
    LONG m_error;
    std::wstring m_url;
    std::wstring m_localPath;
};

SHeadPhotoCtrl::SHeadPhotoCtrl(std::function<std::wstring()> photoName, MissingPicture missing)
    : m_missing(missing), m_sink(this), m_photoName(std::move(photoName))
{
    if (m_missing != MissingPicture::kDownload)
        return;
    // Captured here because the constructor runs on the UI thread; OnDownloadFinished posts to
    // this loop from the service's threads.
    m_uiLoop = base::MessageLoopProxy::current();
    // The network library next to the program, kept loaded for the rest of the run once a
    // service was made from it.
    m_service = CreateProgramDownloadService();
    if (!m_service)
        OMBI_ASSERT_OUT(L"HeadPhotoCtrl", L"m_service", L"no download service");
    if (m_sink)
        m_sink->SetTarget(&SHeadPhotoCtrl::OnDownloadFinished);
}

SHeadPhotoCtrl::~SHeadPhotoCtrl()
{
    // Clearing the target first makes completions that arrive during the rest of destruction
    // return at once; the holder's destructor then clears the owner as well.
    if (m_sink)
        m_sink->SetTarget(nullptr);
    if (m_service)
        m_service->Release();
    m_service = nullptr;
}

HRESULT SHeadPhotoCtrl::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    // A url attribute from the layout starts a load, and the base class still receives the
    // attribute.
    if (_wcsicmp(name.c_str(), L"url") == 0)
        SetUrl(value);
    return soui::SWindow::SetAttribute(name, value, loading);
}

HRESULT SHeadPhotoCtrl::SetUrl(const std::wstring& address)
{
    CComBSTR text(address.c_str());
    return SetUrl(text.m_str);
}

HRESULT SHeadPhotoCtrl::SetUrl(BSTR address)
{
    const std::wstring url(address ? address : L"");
    if (url.empty()) {
        m_imagePath.clear();
        return 0;
    }
    // The name comes from platform data: it may only name a file of the cache folder.
    const std::wstring name = UtilDirectory::LastUrlComponent(url);
    if (!UtilDirectory::IsPlainFileName(name)) {
        XLog(64, L"头像地址的文件名不可用：%s", url.c_str());
        return E_INVALIDARG;
    }
    // For example, an address ending in /a/b.png looks for b.png in the common cache folder.
    const std::wstring cachePath = CacheFolder(&UtilDirectory::GetCommonDir) + name;
    if (_waccess(cachePath.c_str(), 0) == 0) {
        ShowImage(cachePath);
        return 0;
    }
    // The answer 1 tells the owner that the picture is not cached and that it must fetch it.
    if (m_missing == MissingPicture::kLeftToOwner)
        return 1;
    if (!m_service) {
        OMBI_ASSERT_OUT(L"HeadPhotoCtrl", L"m_service", L"no download service");
        return E_FAIL;
    }
    // The service writes a temporary file and moves it into place only when it is complete.
    CComBSTR target(cachePath.c_str());
    LONGLONG cookie = 0;
    m_service->Download(address, target, m_sink.GetInterface(), &cookie);
    return 0;
}

HRESULT SHeadPhotoCtrl::OnDownloadFinished(LONG error, LONGLONG, BSTR url, BSTR localPath)
{
    // This runs under the sink's lock on a service thread and only posts, so the control's state
    // is touched on the UI thread alone.
    if (m_uiLoop)
        m_uiLoop->PostTask(new DownloadedTask(m_sink, error, url, localPath));
    return 0;
}

void SHeadPhotoCtrl::OnDownloadDelivered(LONG error, const std::wstring& url, const std::wstring& localPath)
{
    if (error != 0) {
        XLog(64, L"头像控件下载图片错误，URL:%s 错误码：%d", url.c_str(), static_cast<int>(error));
        return;
    }
    ShowImage(localPath);
}

HRESULT SHeadPhotoCtrl::ShowImage(const std::wstring& localPath)
{
    m_imagePath = MakeCircularImage(localPath);
    Invalidate();
    return 0;
}

std::wstring SHeadPhotoCtrl::MakeCircularImage(const std::wstring& sourcePath)
{
    Gdiplus::Bitmap source(sourcePath.c_str());
    if (source.GetLastStatus() != Gdiplus::Ok)
        return sourcePath;
    const INT width = static_cast<INT>(source.GetWidth());
    const INT height = static_cast<INT>(source.GetHeight());
    if (width <= 0 || height <= 0)
        return sourcePath;

    // A new 32bpp ARGB bitmap starts fully transparent, so everything outside the ellipse stays
    // clear.
    Gdiplus::Bitmap round(width, height, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&round);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        Gdiplus::GraphicsPath path;
        path.AddEllipse(0, 0, width, height);
        // A tiled texture brush at the origin maps source pixels one to one onto this same-sized
        // bitmap, so filling the inscribed ellipse copies the picture inside it.
        Gdiplus::TextureBrush brush(&source, Gdiplus::WrapModeTile);
        graphics.FillPath(&brush, &path);
    }

    CLSID encoder = {};
    if (!ChooseEncoder(&encoder))
        return sourcePath;
    // The copy keeps the name of the user's photo, which comes from the sign-in answer.
    const std::wstring name = UtilDirectory::LastUrlComponent(m_photoName ? m_photoName() : std::wstring());
    // For example, a photo path ending in /u/42.jpg names the copy 42.jpg; a name that fails the
    // check falls back to painting the source.
    if (!UtilDirectory::IsPlainFileName(name))
        return sourcePath;
    const std::wstring target = CacheFolder(&UtilDirectory::GetPhotoDir) + name;
    if (round.Save(target.c_str(), &encoder, nullptr) != Gdiplus::Ok)
        return sourcePath;
    return target;
}

void SHeadPhotoCtrl::OnPaint(soui::SRenderTarget* target)
{
    if (m_imagePath.empty() || !target)
        return;
    const RECT client = GetClientRect();
    HDC dc = target->GetDC();
    if (!dc)
        return;
    {
        Gdiplus::Graphics graphics(dc);
        Gdiplus::Image image(m_imagePath.c_str());
        if (image.GetLastStatus() == Gdiplus::Ok) {
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.DrawImage(&image, Gdiplus::Rect(client.left, client.top, client.right - client.left,
                                                     client.bottom - client.top));
        }
    }
    // The DC is handed back only after the closing scope has destroyed the Graphics and Image
    // objects that used it.
    target->ReleaseDC(dc);
}

// The import of another folder's images into the running scan: the copies land in the watched scan
// folder on ImageImportThread, one import after the other, and the folder monitor takes them up.
#include "UIImp.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "ImageImport/ImageFolderImporter.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {

const wchar_t kSourceName[] = L"UIImp";

}  // namespace

HRESULT CUIImp::ImportImageFolder(const std::wstring& folder)
{
    if (folder.empty()) {
        OMBI_ASSERT_OUT(kSourceName, L"!folder.empty()", L"no folder to import");
        return E_FAIL;
    }
    PostWorkerTask(kImageImportThread,
                   base::NewRunnableMethod(this, &CUIImp::_ImageImportThread_CopyImagesOwned, CComBSTR(folder.c_str())));
    return 0;
}

HRESULT CUIImp::_ImageImportThread_CopyImagesOwned(CComBSTR folder) { return _ImageImportThread_CopyImages(folder.m_str); }

HRESULT CUIImp::_ImageImportThread_CopyImages(BSTR folder)
{
    if (!folder) {
        OMBI_ASSERT_OUT(kSourceName, L"folder", L"no folder to import");
        return E_INVALIDARG;
    }
    const std::wstring source(folder, SysStringLen(folder));
    const std::wstring scanFolder = CScannerMonitorController::GetInstance()->GetFolder();
    CImageFolderImporter::Result result;
    // A large folder does not hold up the exit.
    const HRESULT hr = CImageFolderImporter::CopyImages(source, scanFolder, &result, [this] { return IsExiting(); });
    // The scan folder itself, under another spelling: refused and logged by the importer.
    if (hr == E_INVALIDARG)
        return E_INVALIDARG;
    if (FAILED(hr)) {
        XLog(64, L"导入图片失败，目录无法读取：%s", source.c_str());
        return E_FAIL;
    }
    XLog(32, L"从%s导入图片%d张，改名%d张，失败%d张", source.c_str(), result.copied + result.renamed, result.renamed,
         result.failed);
    return 0;
}

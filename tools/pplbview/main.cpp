// PplbView: draws the labels of a printer job's command stream as PNG files.
//
//   PplbView.exe <job.prn> <output folder>
//
// Writes label-1.png, label-2.png, ... (one per printed label, whatever its number of copies) and
// prints one line per label: its number, copies, size and the graphics placed on it.
// Exit codes: 0 done, 1 bad command line, 2 unreadable or invalid stream, 3 a PNG not written.

#include <stdio.h>

#include <string>

#include <windows.h>
#include <gdiplus.h>

#include "LabelPainter.h"
#include "SpoolReader.h"

namespace {

bool ReadWholeFile(const wchar_t* path, std::string& bytes)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 512 * 1024 * 1024;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() || (ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                               read == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

class GdiplusSession {
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession()
    {
        if (m_started)
            Gdiplus::GdiplusShutdown(m_token);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool Started() const { return m_started; }

private:
    ULONG_PTR m_token = 0;
    bool m_started = false;
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: PplbView <job.prn> <output folder>\n");
        return 1;
    }
    std::string bytes;
    if (!ReadWholeFile(argv[1], bytes)) {
        fprintf(stderr, "cannot read %ls\n", argv[1]);
        return 2;
    }
    pplbview::SpoolJob job;
    std::string error;
    if (!pplbview::ReadSpool(bytes, job, error)) {
        fprintf(stderr, "%ls: %s\n", argv[1], error.c_str());
        return 2;
    }
    GdiplusSession gdiplus;
    if (!gdiplus.Started())
        return 3;
    std::wstring folder = argv[2];
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    for (size_t i = 0; i < job.labels.size(); ++i) {
        const pplbview::PrintedLabel& label = job.labels[i];
        const std::wstring path = folder + L"label-" + std::to_wstring(i + 1) + L".png";
        if (!pplbview::SaveLabelPng(label, path)) {
            fprintf(stderr, "cannot write %ls\n", path.c_str());
            return 3;
        }
        printf("label %u: %d copies, %dx%d dots", static_cast<unsigned>(i + 1), label.copies, label.width,
               label.Height());
        for (const pplbview::Placement& placement : label.placements)
            printf(", \"%s\" %dx%d at %d,%d", placement.graphic->name.c_str(), placement.graphic->width,
                   placement.graphic->height, placement.x, placement.y);
        printf("\n");
    }
    return 0;
}

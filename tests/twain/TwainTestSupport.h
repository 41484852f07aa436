// The emulated scanner of the TWAIN tests: pages that look scanned, the script of the manager
// beside the test program, and an observer that keeps what the scanner layer reports.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ScannerMonitor/ImageSaveObserver.h"
#include "Twain/ITWainErrorHandler.h"
#include "Twain/ITwainErrorObserver.h"

// True when the library is the emulated manager built with these tests, not Wine's own.
bool IsEmulatedTwainManager(HMODULE library);

// Writes a "scanned" answer sheet as a bottom-up BMP file: ruled lines, text and some speckle.
// bits: 1, 8 (gray) or 24.
void WriteScannedPage(const std::wstring& path, int width, int height, int bits, int pageNumber);

// The settings file of the emulated manager (TWAIN_32.ini beside the test program), written anew
// by each test.
class ScannerScript {
public:
    ScannerScript();
    ~ScannerScript();
    void Set(const wchar_t* section, const wchar_t* key, const std::wstring& value);
    // "DAT.MSG[.CAP]" in hex, e.g. L"0001.0006.0101", and "rc[,cc]".
    void ForceResult(const std::wstring& triplet, const std::wstring& result);
    // The triplets the manager received, one line each: "group dat msg [cap=.. type=.. value=..] rc=..".
    std::vector<std::string> RecordedCalls() const;
    const std::wstring& RecordFile() const { return m_recordFile; }

private:
    std::wstring m_file;
    std::wstring m_recordFile;
};

class RecordingObserver : public ITwainErrorObserver, public IImageSaveObserver, public ITWainErrorHandler {
public:
    void OnError(int code) override { errors.push_back(code); }
    HRESULT OnImageSaved(const ImageSaveRecord& record) override
    {
        records.push_back(record);
        return S_OK;
    }
    HRESULT OnTwainError(int code) override
    {
        handled.push_back(code);
        return S_OK;
    }

    std::vector<int> errors;
    std::vector<int> handled;
    std::vector<ImageSaveRecord> records;
};

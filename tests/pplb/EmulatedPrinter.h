// The printer library's emulated printers for a test: its settings file beside the test program,
// a fresh spool folder and the record of the library's calls.
#pragma once

#include <string>
#include <vector>

// How the first printer fails, as its settings say.
struct PrinterFaults {
    bool refusesOpen = false;
    bool refusesGraphics = false;
    long long writeLimit = -1;  // bytes a job's stream takes; -1: no limit
    long long memoryLimit = -1; // bytes the library may take to copy one graphic; -1: no limit
};

class EmulatedPrinter {
public:
    // library: the library's file name without ".dll"; its settings file is <library>.ini.
    explicit EmulatedPrinter(const std::wstring& library = L"WINPPLB");
    ~EmulatedPrinter();
    EmulatedPrinter(const EmulatedPrinter&) = delete;
    EmulatedPrinter& operator=(const EmulatedPrinter&) = delete;

    // devices USB printers; the first one refuses to open when refusesOpen is set.
    void Attach(int devices, bool refusesOpen = false);
    // devices USB printers; the first one fails as faults say.
    void Attach(int devices, const PrinterFaults& faults);

    const std::wstring& SpoolFolder() const { return m_spool; }
    // The finished jobs, in the order they were written.
    std::vector<std::wstring> Jobs() const;
    // The labels the finished jobs print; a job cut short prints the labels before the cut.
    size_t PrintedLabels() const;
    // Every file in the spool folder, finished or not.
    std::vector<std::wstring> SpoolFolderNames() const;
    // One line per call of the library since the printer was attached.
    std::vector<std::string> Calls() const;
    void ClearCalls();

    static std::string DevicePath(int device);

private:
    std::wstring m_settings;
    std::wstring m_spool;
    std::wstring m_record;
};

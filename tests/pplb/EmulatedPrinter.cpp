/*
 * Sets up emulated USB label printers for the printer library by writing an INI file next to the
 * test program, named after the library, and reads back what the library did. The constructor
 * makes a fresh spool folder and attaches one working printer. Attach rewrites the whole settings
 * file and clears the call record. Jobs and PrintedLabels read the .prn files in the spool folder
 * through SpoolReader, and Calls splits the call record, which lives in the same folder, into
 * lines. The destructor removes the settings file and the spool folder.
 */
#include "EmulatedPrinter.h"

#include <algorithm>

#include <windows.h>

#include "SpoolReader.h"
#include "TestFiles.h"
#include "TestText.h"

// Members are built in declaration order, so m_spool exists before m_record is formed from it. The
// concatenation relies on MakeTempFolder returning a path that ends in a separator.
EmulatedPrinter::EmulatedPrinter(const std::wstring& library)
    : m_settings(ProgramFolder() + library + L".ini"), m_spool(MakeTempFolder(L"spool")), m_record(m_spool + L"calls.txt")
{
    Attach(1);
}

EmulatedPrinter::~EmulatedPrinter()
{
    DeleteFileW(m_settings.c_str());
    RemoveFolder(m_spool);
}

// The device number is embedded in an otherwise fixed path, so device 2 gives "...#test2#...", and
// each printer's path differs.
std::string EmulatedPrinter::DevicePath(int device)
{
    return "\\\\?\\usb#vid_0000&pid_0001#test" + std::to_string(device) + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

void EmulatedPrinter::Attach(int devices, bool refusesOpen)
{
    PrinterFaults faults;
    faults.refusesOpen = refusesOpen;
    Attach(devices, faults);
}

// The [printer] section holds the device count, the spool folder, the call record path and an
// optional memory_limit. One [usbN] section follows for each device. Only usb1 receives the fault
// keys, and a limit of -1 writes no key at all.
void EmulatedPrinter::Attach(int devices, const PrinterFaults& faults)
{
    std::string text = "[printer]\r\nusb_devices=" + std::to_string(devices) + "\r\nspool_folder=" + Utf8(m_spool) +
                       "\r\ncall_record=" + Utf8(m_record) + "\r\n";
    if (faults.memoryLimit >= 0)
        text += "memory_limit=" + std::to_string(faults.memoryLimit) + "\r\n";
    for (int i = 1; i <= devices; ++i) {
        text += "[usb" + std::to_string(i) + "]\r\nname=Test Label Printer " + std::to_string(i) + "\r\npath=" +
                DevicePath(i) + "\r\n";
        if (i == 1) {
            text += std::string("refuses_open=") + (faults.refusesOpen ? "1" : "0") + "\r\nrefuses_graphics=" +
                    (faults.refusesGraphics ? "1" : "0") + "\r\n";
            if (faults.writeLimit >= 0)
                text += "write_limit=" + std::to_string(faults.writeLimit) + "\r\n";
        }
    }
    // Clearing the record after rewriting the settings makes Calls report only what happened since
    // this Attach.
    WriteFileBytes(m_settings, text);
    ClearCalls();
}

// Lists the spool folder without "." and ".." and without the call record file, sorted by name. If
// the search cannot start, the list is empty.
std::vector<std::wstring> EmulatedPrinter::SpoolFolderNames() const
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((m_spool + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L".." && m_spool + name != m_record)
            names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> EmulatedPrinter::Jobs() const
{
    std::vector<std::wstring> jobs;
    for (const std::wstring& name : SpoolFolderNames()) {
        // A name must be longer than four characters, so a file named just ".prn" is not counted.
        // Jobs come back as full paths in name order.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, L".prn") == 0)
            jobs.push_back(m_spool + name);
    }
    return jobs;
}

size_t EmulatedPrinter::PrintedLabels() const
{
    size_t labels = 0;
    for (const std::wstring& path : Jobs()) {
        pplbview::SpoolJob job;
        std::string error;
        // Whatever error ReadSpool reports, the labels it parsed are still added. This is how a
        // job that was cut short counts the labels written before the cut.
        pplbview::ReadSpool(ReadFileBytes(path), job, error);
        labels += job.labels.size();
    }
    return labels;
}

std::vector<std::string> EmulatedPrinter::Calls() const
{
    std::vector<std::string> calls;
    const std::string text = ReadFileBytes(m_record);
    size_t at = 0;
    // Splits the text on CRLF. A last line without CRLF is still kept, a trailing CRLF adds no
    // empty entry, and empty text gives no lines.
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        calls.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return calls;
}

// The result of DeleteFileW is not checked, so clearing when there is no record yet does nothing.
void EmulatedPrinter::ClearCalls() { DeleteFileW(m_record.c_str()); }

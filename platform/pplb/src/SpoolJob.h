// One print job's command stream in the spool folder. The commands (lines end in CR LF):
//
//   q<dots>                    label width
//   D<0..15>                   darkness
//   R<x>,<y>                   origin of every placement that follows
//   O<n>                       print option
//   GK"<name>"                 delete a stored graphic ("*": all of them)
//   GM"<name>",<w>,<h>         store a graphic of w x h dots; the line is followed by h rows of
//                              (w + 7) / 8 bytes, first dot in the high bit, 1 = a printed dot,
//                              then CR LF
//   GG<x>,<y>,"<name>"         place a stored graphic on the label being made
//   P<n>                       print the label n times; the next placement starts a new label
//
// The stream is written to "<name>.part" and renamed to "<name>.prn" when the job is closed, so
// a reader never sees half a job.
#pragma once

#include <string>

#include <windows.h>

namespace pplb {

class SpoolJob {
public:
    // A job written to a new file in the spool folder (made when missing).
    static SpoolJob* CreateInFolder(const std::wstring& folder);
    // A job written to the given file, replacing it.
    static SpoolJob* CreateAt(const std::wstring& path);

    ~SpoolJob();  // closes and publishes the stream
    SpoolJob(const SpoolJob&) = delete;
    SpoolJob& operator=(const SpoolJob&) = delete;

    bool WriteLine(const std::string& line);
    bool WriteBytes(const void* data, size_t length);
    // A write that would take the stream past this many bytes fails and writes nothing.
    void SetWriteLimit(long long bytes) { m_writeLimit = bytes; }

private:
    SpoolJob(HANDLE file, const std::wstring& writingPath, const std::wstring& finalPath);

    HANDLE m_file;
    std::wstring m_writingPath;
    std::wstring m_finalPath;
    long long m_written = 0;
    long long m_writeLimit = -1;  // -1: no limit
};

}  // namespace pplb

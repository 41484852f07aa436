// Why a print job ended on the failure panel, and what the panel then tells the teacher: only a
// failure of the printer sends the teacher to its paper and power.
#pragma once

enum class PrintFailure {
    Printer,         // the printer, its library or one of its calls failed
    RefusedPage,     // the request came from a page that may not ask for printing
    Copies,          // the request's number of copies is not one to print
    Address,         // the request's archive address is not one to download
    Download,        // the archive could not be downloaded: missing, cut, no server
    Archive,         // the archive could not be unpacked, or an image in it not read
    NothingToPrint,  // the archive holds no label image
};

const wchar_t* PrintFailureText(PrintFailure failure);

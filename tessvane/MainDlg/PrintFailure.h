// Why a print job ended on the failure panel, and what the panel then tells the teacher: only a
// failure of the printer sends the teacher to its paper and power.
#pragma once

#include <string>

enum class PrintFailure {
    Printer,         // the printer, its library or one of its calls failed before any label went out
    PartlyPrinted,   // the printer failed after some labels went out; a retry prints the rest
    RefusedPage,     // the request came from a page that may not ask for printing
    Copies,          // the request's number of copies is not one to print
    Address,         // the request's archive address is not one to download
    Download,        // the archive could not be downloaded: missing, cut, no server
    Archive,         // the archive could not be unpacked, or an image in it not read
    EntriesLeftOut,  // the archive holds an entry that could not be unpacked into the job's folder
    ImageTooLarge,   // an image of the archive is larger than a label can show
    NothingToPrint,  // the archive holds no label image
};

// labelsPrinted: the labels that went out, copies counted, told for PartlyPrinted.
std::wstring PrintFailureText(PrintFailure failure, int labelsPrinted = 0);

// The client-information file: the report texts of the crashed program, then one "key=value" line
// for every field of its crash context, as UTF-8 text.
#pragma once

#include <string>

#include "ExceptionContext.h"

struct CrashRecordExtras {
    std::wstring commandLine;
    int argumentCount;
    std::wstring arguments[8];
    bool dumpWritten;
    unsigned long dumpError;
};

std::string FormatCrashRecord(const TExceptionContext& context, const CrashRecordExtras& extras);

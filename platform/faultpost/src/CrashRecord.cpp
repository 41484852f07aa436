/*
 * Builds the client-information text from a copied crash context and the helper program's own
 * extras. The two report texts come first, unlabelled, then a [crash] section of key=value lines
 * in a fixed order; wide texts become UTF-8, numbers and pointers are written in decimal, and two
 * fields are reduced to 1 or 0 telling whether all their bytes are zero.
 */
#include "CrashRecord.h"

#include <stdio.h>

namespace {

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call only measures the bytes needed; passing the length keeps any terminator out
    // of the result, and a failed measure gives an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size, nullptr,
                            nullptr);
    return result;
}

// A fixed text field up to its terminator (or its whole width when it has none).
template <size_t N>
std::wstring FieldText(const wchar_t (&field)[N])
{
    size_t length = 0;
    // Stops at the first zero or at N, so a 4-wide field holding "abcd" with no terminator yields
    // all four letters.
    while (length < N && field[length])
        ++length;
    return std::wstring(field, length);
}

std::string Number(unsigned long long value)
{
    char text[32];
    // _snprintf leaves the text unterminated when it fills the buffer, hence the explicit
    // terminator written next.
    _snprintf(text, sizeof(text) - 1, "%I64u", value);
    text[sizeof(text) - 1] = '\0';
    return text;
}

// Pointers are written as decimal numbers, for example 0x1000 as 4096.
std::string Address(const void* pointer) { return Number(reinterpret_cast<uintptr_t>(pointer)); }

bool IsAllZero(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

unsigned long long InstructionPointer(const CONTEXT& context)
{
#if defined(_M_X64) || defined(__x86_64__)
    return context.Rip;
#else
    return context.Eip;
#endif
}

unsigned long long StackPointer(const CONTEXT& context)
{
#if defined(_M_X64) || defined(__x86_64__)
    return context.Rsp;
#else
    return context.Esp;
#endif
}

void AddLine(std::string& out, const char* key, const std::string& value)
{
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

}  // namespace

std::string FormatCrashRecord(const TExceptionContext& context, const CrashRecordExtras& extras)
{
    // The two report texts are joined with no separator; the section header starts with a line
    // break of its own.
    std::string out = ToUtf8(FieldText(context.reportHeader));
    out += ToUtf8(FieldText(context.statistics));
    out += "\n[crash]\n";
    AddLine(out, "command_line", ToUtf8(extras.commandLine));
    AddLine(out, "argument_count", Number(extras.argumentCount));
    // At most eight arguments are listed, the size of extras.arguments, while argument_count keeps
    // the real count: 10 arguments give argument0 to argument7.
    for (int i = 0; i < extras.argumentCount && i < 8; ++i)
        AddLine(out, ("argument" + Number(i)).c_str(), ToUtf8(extras.arguments[i]));
    AddLine(out, "exception_pointers", Address(context.exceptionPointers));
    AddLine(out, "exception_code", Number(context.exceptionCode));
    AddLine(out, "exception_address", Address(context.exceptionAddress));
    AddLine(out, "process_id", Number(context.processId));
    AddLine(out, "thread_id", Number(context.threadId));
    AddLine(out, "thread_context_flags", Number(context.threadContext.ContextFlags));
    AddLine(out, "thread_context_ip", Number(InstructionPointer(context.threadContext)));
    AddLine(out, "main_thread_id", Number(context.mainThreadId));
    // Reports whether the main thread's context was left entirely zero; its flags and registers
    // are printed either way.
    AddLine(out, "main_context_zero", IsAllZero(&context.mainThreadContext, sizeof(CONTEXT)) ? "1" : "0");
    AddLine(out, "main_context_flags", Number(context.mainThreadContext.ContextFlags));
    AddLine(out, "main_context_ip", Number(InstructionPointer(context.mainThreadContext)));
    AddLine(out, "main_context_sp", Number(StackPointer(context.mainThreadContext)));
    AddLine(out, "dump_path", ToUtf8(FieldText(context.dumpPath)));
    AddLine(out, "client_info_path", ToUtf8(FieldText(context.clientInfoPath)));
    AddLine(out, "error_text", ToUtf8(FieldText(context.errorText)));
    AddLine(out, "dump_file_name", ToUtf8(FieldText(context.dumpFileName)));
    AddLine(out, "reserved_zero", IsAllZero(context.reserved, sizeof(context.reserved)) ? "1" : "0");
    AddLine(out, "dump_written", extras.dumpWritten ? "1" : "0");
    AddLine(out, "dump_error", Number(extras.dumpError));
    return out;
}

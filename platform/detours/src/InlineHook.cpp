#include "detours/InlineHook.h"

#include <stdint.h>
#include <string.h>

#include <windows.h>

namespace detours {

namespace {

#if defined(_M_X64) || defined(__x86_64__)
const bool kIs64Bit = true;
// lea rsp,[rsp+0]: an 8-byte instruction that does nothing.
const unsigned char kHotPatchPrologue[] = {0x48, 0x8D, 0xA4, 0x24, 0x00, 0x00, 0x00, 0x00};
// Stubs that only jump on: the prologue, then jmp [rip+disp32].
const size_t kStubPrefixLength = sizeof(kHotPatchPrologue);
#else
const bool kIs64Bit = false;
// mov edi,edi; push ebp; mov ebp,esp
const unsigned char kHotPatchPrologue[] = {0x8B, 0xFF, 0x55, 0x8B, 0xEC};
// Stubs that only jump on: the prologue, pop ebp, then jmp [abs32].
const unsigned char kStubPrefix[] = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x5D};
#endif

const size_t kMaxStubsFollowed = 8;

bool StartsWith(const unsigned char* code, const unsigned char* bytes, size_t count)
{
    return memcmp(code, bytes, count) == 0;
}

// The target of an indirect jump "FF 25" at code, or null when code holds none.
void* IndirectJumpTarget(const unsigned char* code)
{
    if (code[0] != 0xFF || code[1] != 0x25)
        return nullptr;
    int32_t operand;
    memcpy(&operand, code + 2, sizeof(operand));
    void* const* slot;
    if (kIs64Bit)
        slot = reinterpret_cast<void* const*>(code + 6 + operand);
    else
        slot = reinterpret_cast<void* const*>(static_cast<uintptr_t>(static_cast<uint32_t>(operand)));
    return *slot;
}

// Writes into out the bytes of "jmp rel32" that, placed at address at, jump to destination; the
// caller checks the distance.
void WriteRelativeJump(unsigned char* out, const unsigned char* at, const void* destination)
{
    const intptr_t distance = reinterpret_cast<intptr_t>(destination) - reinterpret_cast<intptr_t>(at + 5);
    const int32_t operand = static_cast<int32_t>(distance);
    out[0] = 0xE9;
    memcpy(out + 1, &operand, sizeof(operand));
}

bool IsWithinRelativeReach(const void* from, const void* to)
{
    const intptr_t distance = reinterpret_cast<intptr_t>(to) - reinterpret_cast<intptr_t>(from) - 5;
    return distance >= INT32_MIN && distance <= INT32_MAX;
}

#if defined(_M_X64) || defined(__x86_64__)
// Writes "jmp [rip+0]" and the absolute destination at code.
void WriteAbsoluteJump(unsigned char* code, const void* destination)
{
    const unsigned char jump[] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
    memcpy(code, jump, sizeof(jump));
    const uint64_t address = reinterpret_cast<uintptr_t>(destination);
    memcpy(code + sizeof(jump), &address, sizeof(address));
}
#endif

// Executable memory within reach of a rel32 jump from anchor.
unsigned char* AllocateNear(const void* anchor)
{
    const SIZE_T size = 4096;
    if (!kIs64Bit)
        return static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE,
                                                        PAGE_EXECUTE_READWRITE));
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const uintptr_t granularity = system.dwAllocationGranularity;
    const uintptr_t origin = reinterpret_cast<uintptr_t>(anchor) & ~(granularity - 1);
    const uintptr_t reach = 0x70000000;  // comfortably inside +-2 GiB
    const uintptr_t lowest = origin > reach ? origin - reach : granularity;
    for (uintptr_t step = granularity; step < reach; step += granularity) {
        const uintptr_t candidates[] = {origin + step, origin >= lowest + step ? origin - step : 0};
        for (uintptr_t candidate : candidates) {
            if (!candidate)
                continue;
            void* block = VirtualAlloc(reinterpret_cast<void*>(candidate), size, MEM_COMMIT | MEM_RESERVE,
                                       PAGE_EXECUTE_READWRITE);
            if (block) {
                if (IsWithinRelativeReach(anchor, block))
                    return static_cast<unsigned char*>(block);
                VirtualFree(block, 0, MEM_RELEASE);
            }
        }
    }
    return nullptr;
}

// Overwrites the start of code with bytes, lifting the page protection for the moment.
bool PatchCode(unsigned char* code, const unsigned char* bytes, size_t count)
{
    DWORD oldProtection = 0;
    if (!VirtualProtect(code, count, PAGE_EXECUTE_READWRITE, &oldProtection))
        return false;
    memcpy(code, bytes, count);
    DWORD ignored = 0;
    VirtualProtect(code, count, oldProtection, &ignored);
    FlushInstructionCache(GetCurrentProcess(), code, count);
    return true;
}

}  // namespace

void* ResolveJumpStubs(void* address)
{
    auto* code = static_cast<unsigned char*>(address);
    for (size_t i = 0; code && i < kMaxStubsFollowed; ++i) {
        const unsigned char* jump = code;
#if defined(_M_X64) || defined(__x86_64__)
        if (StartsWith(code, kHotPatchPrologue, kStubPrefixLength))
            jump = code + kStubPrefixLength;
        if (jump[0] == 0x48 && jump[1] == 0xFF && jump[2] == 0x25)  // the same jump with a REX prefix
            ++jump;
#else
        if (StartsWith(code, kStubPrefix, sizeof(kStubPrefix)))
            jump = code + sizeof(kStubPrefix);
#endif
        void* next = IndirectJumpTarget(jump);
        if (!next)
            break;
        code = static_cast<unsigned char*>(next);
    }
    return code;
}

bool AttachInlineHook(void** function, void* replacement)
{
    if (!function || !*function || !replacement)
        return false;
    auto* target = static_cast<unsigned char*>(ResolveJumpStubs(*function));
    if (!target || !StartsWith(target, kHotPatchPrologue, sizeof(kHotPatchPrologue)))
        return false;

    // The block holds the trampoline and, on x64, the far jump to the replacement.
    unsigned char* block = AllocateNear(target);
    if (!block)
        return false;
    unsigned char* trampoline = block;
    unsigned char patch[sizeof(kHotPatchPrologue)];
    memset(patch, 0x90, sizeof(patch));
#if defined(_M_X64) || defined(__x86_64__)
    // The prologue does nothing, so the trampoline continues right after it.
    WriteAbsoluteJump(trampoline, target + sizeof(kHotPatchPrologue));
    unsigned char* relay = block + 16;
    WriteAbsoluteJump(relay, replacement);
    WriteRelativeJump(patch, target, relay);
#else
    // push ebp; mov ebp,esp (mov edi,edi does nothing), then on after the prologue.
    const unsigned char frame[] = {0x55, 0x8B, 0xEC};
    memcpy(trampoline, frame, sizeof(frame));
    WriteRelativeJump(trampoline + sizeof(frame), trampoline + sizeof(frame), target + sizeof(kHotPatchPrologue));
    WriteRelativeJump(patch, target, replacement);
#endif
    FlushInstructionCache(GetCurrentProcess(), block, 32);
    DWORD ignored = 0;
    VirtualProtect(block, 4096, PAGE_EXECUTE_READ, &ignored);

    if (!PatchCode(target, patch, sizeof(patch))) {
        VirtualFree(block, 0, MEM_RELEASE);
        return false;
    }
    *function = trampoline;
    return true;
}

}  // namespace detours

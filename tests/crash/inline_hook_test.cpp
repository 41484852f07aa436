// The inline hook refuses code it does not know and leaves it untouched.
#include <gtest/gtest.h>

#include <string.h>

#include <windows.h>

#include <detours/InlineHook.h>

namespace {

TEST(InlineHook, CodeWithoutHotPatchPrologueIsLeftAlone)
{
    // mov eax,1; ret — no prologue to take over.
    const unsigned char body[] = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                  0x90, 0x90, 0x90};
    void* code = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    ASSERT_NE(nullptr, code);
    memcpy(code, body, sizeof(body));

    void* function = code;
    EXPECT_FALSE(detours::AttachInlineHook(&function, reinterpret_cast<void*>(&GetTickCount)));
    EXPECT_EQ(code, function);
    EXPECT_EQ(0, memcmp(code, body, sizeof(body)));

    void* none = nullptr;
    EXPECT_FALSE(detours::AttachInlineHook(&none, reinterpret_cast<void*>(&GetTickCount)));
    EXPECT_FALSE(detours::AttachInlineHook(nullptr, reinterpret_cast<void*>(&GetTickCount)));
    VirtualFree(code, 0, MEM_RELEASE);
}

TEST(InlineHook, ImportStubsAreFollowedToTheFunction)
{
    void* target = reinterpret_cast<void*>(&GetTickCount);
    unsigned char stub[16] = {0xFF, 0x25};
#if defined(_M_X64) || defined(__x86_64__)
    void* code = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    ASSERT_NE(nullptr, code);
    // jmp [rip+2] with the pointer right behind the instruction and two bytes of padding.
    const int displacement = 2;
    memcpy(stub + 2, &displacement, 4);
    memcpy(stub + 8, &target, sizeof(target));
    memcpy(code, stub, sizeof(stub));
    EXPECT_EQ(target, detours::ResolveJumpStubs(code));
    VirtualFree(code, 0, MEM_RELEASE);
#else
    static void* slot = target;
    void** address = &slot;
    memcpy(stub + 2, &address, 4);
    EXPECT_EQ(target, detours::ResolveJumpStubs(stub));
#endif
    EXPECT_EQ(target, detours::ResolveJumpStubs(target)) << "a plain function is its own end";
}

}  // namespace

// Inline hooks for functions that start with a hot-patch prologue.
//
// The hook overwrites the function's first instruction with a jump to the replacement; the
// trampoline runs that instruction's work and continues in the original code. Import stubs that
// only jump on through a pointer (FF 25) are followed to the function they reach. Supported
// prologues: "mov edi,edi; push ebp; mov ebp,esp" on x86 and the 8-byte "lea rsp,[rsp+0]" on x64.
// Hooks stay for the life of the process.
#pragma once

namespace detours {

// Redirects every later call of *function to replacement. On success *function is replaced by the
// trampoline and true is returned; when the code cannot be hooked nothing changes and false is
// returned.
bool AttachInlineHook(void** function, void* replacement);

// The function that a call of address finally reaches once import stubs have been followed.
void* ResolveJumpStubs(void* address);

}  // namespace detours

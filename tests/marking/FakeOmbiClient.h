// The scripting and recording side of the fake OmbiClient.dll that the marking client's tests
// load in place of the real library. The fake records every call of IThinOmbiClient with the
// calling thread; tests read the record through these exports (or, for a program under test, in
// the file named by OMBI_FAKE_CLIENT_RECORD: one line per call, "<method> <thread id> <text>").
//
// The update check answers on a thread of its own: with the version of SetUpdateAnswer, or of
// OMBI_FAKE_UPDATE_VERSION (0 when unset) after OMBI_FAKE_UPDATE_DELAY_MS; version -1 means that
// no answer comes.
#pragma once

#include <windows.h>

struct IThinOmbiClientExt;

extern "C" {
typedef void(WINAPI* FakeClientSetUpdateAnswerFunction)(int version, DWORD delayMs);
typedef int(WINAPI* FakeClientGetCallCountFunction)();
// name and text are UTF-8; false when index is out of range.
typedef BOOL(WINAPI* FakeClientGetCallFunction)(int index, char* name, int nameSize, DWORD* threadId, char* text,
                                                  int textSize);
typedef void(WINAPI* FakeClientClearCallsFunction)();
// The registered sink (borrowed), or null.
typedef IThinOmbiClientExt*(WINAPI* FakeClientGetSinkFunction)();
// Calls the sink's OnGetExamList from a thread of the fake and waits for that thread to end;
// with withData the record carries a "data" array of one exam.
typedef HRESULT(WINAPI* FakeClientFireExamListFunction)(BOOL withData);
}

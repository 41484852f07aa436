// Signed like the setup program stand-in, but a library: the system refuses to start it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

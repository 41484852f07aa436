// Ends through an unhandled access violation; the environment tests check that it ends at once.
#include <windows.h>

int main()
{
    SetErrorMode(0);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

// Places in the library's work where a test raises an exception, to see that none leaves the
// library through its entry points and that each entry point answers with its failure and leaves
// nothing behind that a later call would trip over. Nothing happens unless a test has put a
// raiser in place.
#pragma once

typedef void (*FaultRaiser)(const char* place);

// Puts a raiser in place (NULL takes it away) and returns the one before.
FaultRaiser SetFaultRaiser(FaultRaiser raiser);

// Calls the raiser, when one is in place, with the name of the place.
void FaultPoint(const char* place);

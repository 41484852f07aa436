// The scanner stand-in writing a scan's pages on a thread of its own while the calling thread's
// message loop runs, so that the controller's tasks and windows go on meanwhile.
#pragma once

#include "ScanFolderWriter.h"

// False when the pages could not all be written (or not within a minute).
bool WriteScanWhilePumping(const ScanJob& job);

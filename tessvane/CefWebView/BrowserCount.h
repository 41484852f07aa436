// The number of browsers that exist in the process: each one counts from its creation until it
// has closed. Read on the UI thread to learn whether browsers are still closing.
#pragma once

int GetBrowserCount();
void IncrementBrowserCount();
void DecrementBrowserCount();

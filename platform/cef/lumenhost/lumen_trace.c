/*
 * Appends timestamped stage marks to the file named by LUMENHOST_TRACE, opened on the first mark.
 */
#include "lumen_trace.h"

#include <windows.h>
#include <stdio.h>

void lumen_trace(const char *stage)
{
	static int opened;
	static FILE *file;
	LARGE_INTEGER now, frequency;
	if (!opened) {
		char path[MAX_PATH];
		DWORD n = GetEnvironmentVariableA("LUMENHOST_TRACE", path, sizeof path);
		opened = 1;
		/* An unset, empty or too long value opens nothing, so every later mark returns at once. */
		if (n > 0 && n < sizeof path)
			file = fopen(path, "a");
	}
	if (file == NULL)
		return;
	QueryPerformanceCounter(&now);
	QueryPerformanceFrequency(&frequency);
	fprintf(file, "%.3f %s\n", 1000.0 * (double)now.QuadPart / (double)frequency.QuadPart, stage);
	fflush(file);
}

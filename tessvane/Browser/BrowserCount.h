// The process-wide count of open browsers; UI thread only.
#pragma once

extern int g_browserCount;

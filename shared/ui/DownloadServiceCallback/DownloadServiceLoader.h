// A download service of the network library in the program's own folder, never of a library of
// that name found elsewhere on the search path.
#pragma once

#include <Cobrel/IDownloadService.h>

// A new service with one reference for the caller, or null. The library stays loaded for the rest
// of the run once a service was made from it.
IDownloadService* CreateProgramDownloadService();

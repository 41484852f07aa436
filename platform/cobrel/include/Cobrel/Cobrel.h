// Cobrel.dll, the network library: an HTTP request service and a download service.
//
// Binding: load Cobrel.dll, call its exported DllGetClassObject with CLSID_HttpRequestService or
// CLSID_DownloadService and IID_IClassFactory, and create the service from the factory. Nothing
// is registered in the system.
//
// Threads: each service object runs its work on up to four threads of its own and calls the
// sinks there (COM initialised as multithreaded). Calls are not serialised: a stalled call does
// not hold up the next ones while threads are free.
//
// Lifetime: the service holds each sink until it has called it. When the last reference to a
// service is released, its unfinished calls and downloads are abandoned (a download's temporary
// file is removed), their sinks are released without a call, and its threads have ended when
// Release returns; no sink of that service is called afterwards. When that last release happens
// inside a sink, on one of the service's own threads, that thread ends once the sink returns. A
// sink must therefore not wait for the thread that releases the service.
//
// Settings, read for each call from "DebugSetImpl", section "cobrel" (a missing or non-positive
// value keeps the default): in seconds connect_timeout (30), request_timeout (120, a whole
// platform call), download_timeout (3600, a whole download); download_limit_kb (262144, 256 MiB,
// the most one download may write; a larger value keeps the default).
#pragma once

#include "IDownloadService.h"
#include "IHttpRequestService.h"

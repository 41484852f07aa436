// Where and how the sign-in request goes, from the "ombi" section of the settings object
// "DebugSetImpl" (debugset.ini); a missing file or key leaves the built-in default.
#pragma once

#include <string>

struct LoginSettings {
    // The platform API's base address; the request goes to <base>w/invoke.htm.
    std::string apiBase = "https://localhost/api/";
    // The application's ticket, sent with every sign-in.
    std::string appTicket = "Kp7RtXw2NcLq9ZsHvB4mYjDf8GuAe3TnWo6PiSzQ1hEkMr5UaCxVgJy0";
    // Time to connect and time for the whole request, so that a server that never answers
    // cannot hold the request worker.
    int connectTimeoutMs = 30 * 1000;
    int timeoutMs = 120 * 1000;

    // Keys "api_base", "app_ticket", "login_connect_timeout" and "login_timeout" (seconds; only
    // positive values count).
    static LoginSettings Read();
};

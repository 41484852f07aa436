// The platform's addresses the label client uses, from the deployment section "ombi" of
// debugset.ini; a missing file or key leaves the default.
#pragma once

#include <string>

namespace LabelClientSettings {

// "sso_server": the sign-on server that opens the label page (HTTPS).
std::wstring SignOnServer();
// "page_server": the server of the platform's pages, the label page among them (HTTPS).
std::wstring PageServer();
// "file_server": the file server of the teachers' photos (HTTP, ends with '/').
std::wstring FileServer();

}  // namespace LabelClientSettings

// Lets a program through the Windows firewall.
#pragma once

#include <string>

// Adds the program (path and display name in the ANSI code page) to the firewall's allowed
// programs: on XP as an authorized application, on Vista and later as an inbound allow rule named
// "Allow " + name. Does nothing when the program is already allowed. False on any failure and on
// the releases that get neither form.
bool AddFirewallException(const std::string& programPath, const std::string& name);

// The platform simulator that a ctest fixture started around this test program: its ports and
// its control port (knobs, canned data, the record of what it received).
#pragma once

#include <string>

#include <json/json.h>

class SimulatorControl {
public:
    // Reads the ports file that the named environment variable gives (a host path).
    explicit SimulatorControl(const char* portsVariable);

    int Port(const char* server) const { return m_ports[server].asInt(); }
    // One request to the control port; a failed request fails the test.
    Json::Value Control(const std::string& method, const std::string& path, const Json::Value& body = Json::Value());
    void Reset() { Control("POST", "/reset"); }
    void SetKnobs(const Json::Value& knobs) { Control("POST", "/knobs", knobs); }
    Json::Value Record() { return Control("GET", "/record"); }
    // Whether the sheet server has seen every connection it accepted closed.
    bool SheetConnectionsClosed();

private:
    Json::Value m_ports;
};

// A path of the build host as Wine shows it (drive Z:).
std::wstring HostPath(const char* unixPath);
// Parses JSON text; invalid text fails the test.
Json::Value ParseJson(const std::string& text);
// A loopback port on which nothing listens, held for the process so that no one else takes it.
int ClosedLoopbackPort();

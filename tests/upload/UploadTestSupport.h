// What the upload tests share: the pause seam turned into a record, image files, the settings
// file, and the simulator's control port.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "SimulatorControl.h"

// Every pause that the upload steps and the packer ask for since the last Clear; none is slept.
class Pauses {
public:
    static void Clear();
    static std::vector<DWORD> Taken();
    // Runs action(count) at every pause, count being the pauses so far including this one.
    static void OnPause(void (*action)(size_t count));
    // Sleeps for real from now on (until Fake).
    static void Real();
    static void Fake();
};

// A JPEG-like file of size bytes: FF D8, pseudo-random bytes, and FF D9 when complete.
void WriteImage(const std::string& path, size_t size, bool complete = true, unsigned seed = 1);
// Narrow (ANSI) path of a new empty folder for one test, ending in "\".
std::string NewFolder(const char* suite);

// Writes debugset.ini into the program's folder (read afresh whenever a channel is made).
void WriteSettings(const std::string& text);
// The sheet server of the simulator, as upload_server and upload_port.
void PointAtSimulator();

class Simulator : public SimulatorControl {
public:
    static Simulator& Get();
    int SheetPort() const { return Port("sheet"); }
    Json::Value Sheet() { return Record()["sheet"]; }

private:
    Simulator();
};

// Reads the entry names of a zip file in their order; false when it does not unpack.
bool ZipEntryNames(const std::string& zipPath, std::vector<std::string>& names, bool* zeroDates = nullptr);

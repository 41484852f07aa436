// The steps of starting the window kit that the marking client and the label client share: their
// skin classes and the program's own resources with its named-ID table. The program hands in the
// table of its generated resource index.
#pragma once

#include <windows.h>

namespace soui {
class SApplication;
struct SNamedIdEntry;
}

namespace kit_setup {

// A program's control names and their ids, sorted by name.
struct NamedIdTable {
    const soui::SNamedIdEntry* entries;
    int count;
};

// GDI+ for the kit, started once for the process however many adapters start it; a failure is
// written to the debugger.
void StartGdiplus();
void StopGdiplus();
// The "gif", "apng" and "vscrollbar" skins; GDI+ is started for them until ShutdownSkins.
HRESULT RegisterSkinFactories(soui::SApplication* application);
void ShutdownSkins();
// The kit's system resources and the named-ID table from the program file, and the program's
// resources under "uidef:xml_init".
HRESULT LoadSystemResources(soui::SApplication* application, const NamedIdTable& namedIds);
// The program's resources once more, after its folder is known.
HRESULT LoadAppResources(soui::SApplication* application);

}  // namespace kit_setup

// The label client's named-ID table, defined by the program's resource index that
// tools/gen_resource_index.py generates from its resource folder.
#pragma once

#include <soui/SApplication.h>

const soui::SNamedIdEntry* GetNamedIdTable();
int GetNamedIdCount();

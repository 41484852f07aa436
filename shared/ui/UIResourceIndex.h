// The program's resource index and named-ID table, generated from resources/marking at build
// time (tools/gen_resource_index.py).
#pragma once

#include <soui/SApplication.h>

// "TYPE:name" of every resource the program carries.
const wchar_t* const* GetResourceIndex();
int GetResourceIndexCount();

// Control names and their ids, sorted by name; one name pointer per record beside it.
const soui::SNamedIdEntry* GetNamedIdTable();
const wchar_t* const* GetNamedIdNames();
int GetNamedIdCount();

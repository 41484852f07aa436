// The parameter record of a platform call as compact JSON text (UTF-8), with the system's one
// mapping of records to JSON: strings (an empty member string is null), int, unsigned, bool,
// double, child records and arrays; an unsigned 64-bit value is written as the signed integer of
// its low 32 bits; an empty record or array is null; members of other types are left out.
#pragma once

#include <string>

#include "QuarneBase/IDataStruct.h"

namespace Cobrel {

// Fails with the record's own result when a member cannot be read, or E_INVALIDARG for text that
// is not valid UTF-16 or a record nested too deeply.
HRESULT WriteCompactJson(IDataStruct* record, std::string& json);

}  // namespace Cobrel

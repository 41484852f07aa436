// Draws a printed label as the printer would put it on paper: one pixel per dot, black dots on
// white. GDI+ must be started by the caller.
#pragma once

#include <string>

#include "SpoolReader.h"

namespace pplbview {

bool SaveLabelPng(const PrintedLabel& label, const std::wstring& path);

}  // namespace pplbview

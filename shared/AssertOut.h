// Reports a failed check through the base library's assertion report. The source name is the
// module's own (it appears in reports and logs); the line is the compiler's.
#pragma once

#include <QuarneBase/QuarneBaseApi.h>

#define OMBI_ASSERT_OUT(source, condition, message) \
    ::QuarneBase::AssertOut((source), __LINE__, (condition), (message))

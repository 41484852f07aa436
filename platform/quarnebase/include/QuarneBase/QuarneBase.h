// QuarneBase: assertions and logging, named objects, keyed records, arrays and buffers, timers,
// text conversions and RC4 text encryption.
#pragma once

#include "CallbackTimer.h"
#include "GeneralBufferWrapper.h"
#include "ICallbackTimer.h"
#include "IDataStruct.h"
#include "IGeneralBuffer.h"
#include "ILogController.h"
#include "INamedObjects.h"
#include "QuarneBaseApi.h"

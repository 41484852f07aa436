#pragma once

// COM objects, class factories, smart pointers, strings and hidden windows. The names are
// brought into the global namespace, where the code of this system uses them.

#include "CComBSTR.h"
#include "CComClassFactory.h"
#include "CComCoClass.h"
#include "CComModule.h"
#include "CComObject.h"
#include "CComObjectCached.h"
#include "CComObjectRootEx.h"
#include "CComPtr.h"
#include "CComThreadModel.h"
#include "CComUnknownArray.h"
#include "CMessageMap.h"
#include "CStringT.h"
#include "CWindow.h"
#include "CWindowImpl.h"
#include "IDispatchImpl.h"

using namespace atl;

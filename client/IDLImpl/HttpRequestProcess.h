// How the local HTTP server hands each request to the client object.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <QuarneBase/IDataStruct.h>

class CHttpRequestProcess {
public:
    // module and action are the two parts of the request's path, param the record parsed from
    // its query (may be NULL). *result receives the answer record, if any, with its own
    // reference.
    virtual HRESULT Process(BSTR module, BSTR action, IDataStruct* param, IDataStruct** result) = 0;

protected:
    ~CHttpRequestProcess() = default;
};

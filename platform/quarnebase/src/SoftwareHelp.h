// "SoftwareHelpImpl": the IP address and the pc code of this machine.
#pragma once

#include "ComObject.h"
#include "QuarneBase/INamedObjects.h"

namespace QuarneBase {

class SoftwareHelp final : public ComObject<ISoftwareHelp> {
public:
    HRESULT STDMETHODCALLTYPE GetIpAddress(BSTR* address) override;
    HRESULT STDMETHODCALLTYPE GetPcCode(BSTR* code) override;
};

}  // namespace QuarneBase

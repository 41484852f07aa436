// The methods of the base library's CGeneralBufferWrapper, which the library exports by ordinal
// (see OmbiClient.def). They are inline in the base library's header; naming them here makes the
// compiler emit them into this library so that the linker can export them.
#include <new>

#include <QuarneBase/GeneralBufferWrapper.h>

using QuarneBase::CGeneralBufferWrapper;

// Constructs a wrapper with a new buffer object in storage the caller provides.
extern "C" void __thiscall CGeneralBufferWrapper_DefaultConstructorClosure(CGeneralBufferWrapper* self)
{
    new (self) CGeneralBufferWrapper(true);
}

namespace {

struct EmittedMethods {
    void (CGeneralBufferWrapper::*attach)(BYTE*, ULONG);
    BYTE* (CGeneralBufferWrapper::*detach)();
    void (CGeneralBufferWrapper::*copyFrom)(const BYTE*, ULONG);
    void (CGeneralBufferWrapper::*append)(const BYTE*, ULONG);
    void (CGeneralBufferWrapper::*clear)();
    BYTE* (CGeneralBufferWrapper::*resize)(ULONG);
    BYTE* (CGeneralBufferWrapper::*getBuffer)();
    ULONG (CGeneralBufferWrapper::*getLength)();
    bool (CGeneralBufferWrapper::*compare)(const BYTE*, ULONG);
    void (CGeneralBufferWrapper::*transFromString)(const char*);
    const char* (CGeneralBufferWrapper::*transToString)();
};

__attribute__((used)) const EmittedMethods kEmittedMethods = {
    &CGeneralBufferWrapper::Attach,          &CGeneralBufferWrapper::Detach,
    &CGeneralBufferWrapper::CopyFrom,        &CGeneralBufferWrapper::Append,
    &CGeneralBufferWrapper::Clear,           &CGeneralBufferWrapper::Resize,
    &CGeneralBufferWrapper::GetBuffer,       &CGeneralBufferWrapper::GetLength,
    &CGeneralBufferWrapper::Compare,         &CGeneralBufferWrapper::TransFromString,
    &CGeneralBufferWrapper::TransToString,
};

}  // namespace

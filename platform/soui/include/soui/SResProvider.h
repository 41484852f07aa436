// Resource providers: where the kit finds layouts, images, icons and value tables by type and
// name ("LAYOUT", "XML_MAINWND").
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace soui {

class IResProvider {
public:
    virtual ~IResProvider() = default;
    virtual bool HasResource(const std::wstring& type, const std::wstring& name) = 0;
    virtual bool GetRawBuffer(const std::wstring& type, const std::wstring& name, std::vector<BYTE>* buffer) = 0;
    // An icon of the given pixel size (0: the system's default size); null when missing.
    virtual HICON LoadIcon(const std::wstring& name, int size) = 0;
};

// The resources compiled into a module (type names as compiled: "LAYOUT", "IMGX", "VALUES",
// ...; icons are the module's icon groups).
class SResProviderPE : public IResProvider {
public:
    explicit SResProviderPE(HINSTANCE module) : module_(module) {}

    bool HasResource(const std::wstring& type, const std::wstring& name) override;
    bool GetRawBuffer(const std::wstring& type, const std::wstring& name, std::vector<BYTE>* buffer) override;
    HICON LoadIcon(const std::wstring& name, int size) override;

private:
    HRSRC Find(const std::wstring& type, const std::wstring& name) const;

    HINSTANCE module_;
};

}  // namespace soui

#pragma once

namespace Velmo::GUI
{
// The module (executable or shared library) that contains a given address,
// and that module's file path. Not copyable.
class CModuleFileInfo
{
public:
    // Null means an address inside the module that holds this code (the
    // plug-in module, or the program the framework is linked into). When no
    // module contains the address, the process's main program is used.
    explicit CModuleFileInfo(const void* address = nullptr);
    ~CModuleFileInfo();
    CModuleFileInfo(const CModuleFileInfo&) = delete;
    CModuleFileInfo& operator=(const CModuleFileInfo&) = delete;

    // The module's handle for dlsym (never closed by this object).
    void* GetModule() const { return module; }
    // The module's file path; "" when the system could not tell it.
    const char* GetPath() const { return path; }

private:
    void* module = nullptr;
    char* path = nullptr;
};
} // namespace Velmo::GUI

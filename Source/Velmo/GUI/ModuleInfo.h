#pragma once

#include "Platform/Win32/Win32.h"

namespace Velmo::GUI
{

// The identity of a module: its handle and full path. Not copyable.
class CModuleInfo
{
public:
    ~CModuleInfo();
    CModuleInfo(const CModuleInfo&) = delete;
    CModuleInfo& operator=(const CModuleInfo&) = delete;
    CModuleInfo(CModuleInfo&& other) noexcept;

    // The module of a handle (a dlopen handle or link map entry); null gives the host program.
    static CModuleInfo FromHandle(Win32::HMODULE handle);
    // The host program.
    static CModuleInfo OfProcess();
    // The module that holds an address; null means this code's own module.
    static CModuleInfo OfAddress(const void* address);

    Win32::HMODULE GetHandle() const { return handle; }
    // The path, "" when none.
    const char* GetPath() const { return path ? path : ""; }
    // The part after the last separator ('/' or '\'); the whole path without one.
    const char* GetFileName() const { return FileNamePart(GetPath()); }
    // The part of a path after its last separator.
    static const char* FileNamePart(const char* path);

private:
    CModuleInfo(Win32::HMODULE handle, const char* path);

    Win32::HMODULE handle = nullptr;
    char* path = nullptr;
};

} // namespace Velmo::GUI

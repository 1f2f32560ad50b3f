#include "Velmo/GUI/ModuleInfo.h"

#include "Velmo/GUI/ModuleFileInfo.h"

#include <cstdint>
#include <cstring>
#include <link.h>

namespace Velmo::GUI
{
using namespace Win32;

CModuleInfo::CModuleInfo(HMODULE handle, const char* text) : handle(handle)
{
    const size_t length = text ? std::strlen(text) : 0;
    path = new char[length + 1];
    std::memcpy(path, text ? text : "", length + 1);
}

CModuleInfo::CModuleInfo(CModuleInfo&& other) noexcept : handle(other.handle), path(other.path)
{
    other.handle = nullptr;
    other.path = nullptr;
}

CModuleInfo::~CModuleInfo()
{
    delete[] path;
}

CModuleInfo CModuleInfo::FromHandle(HMODULE handle)
{
    if (!handle)
        return OfProcess();
    // A handle is a link map entry of the loader; its base address names the module.
    const auto* map = reinterpret_cast<const struct link_map*>(handle);
    const CModuleFileInfo info(reinterpret_cast<const void*>(map->l_ld));
    return CModuleInfo(handle, info.GetPath());
}

CModuleInfo CModuleInfo::OfProcess()
{
    // No module holds the first page, so the lookup falls back to the program.
    const CModuleFileInfo info(reinterpret_cast<const void*>(uintptr_t{1}));
    return CModuleInfo(reinterpret_cast<HMODULE>(info.GetModule()), info.GetPath());
}

CModuleInfo CModuleInfo::OfAddress(const void* address)
{
    const CModuleFileInfo info(address);
    return CModuleInfo(reinterpret_cast<HMODULE>(info.GetModule()), info.GetPath());
}

const char* CModuleInfo::FileNamePart(const char* text)
{
    if (!text)
        return "";
    const char* last = text;
    for (const char* c = text; *c; ++c)
        if (*c == '/' || *c == '\\')
            last = c + 1;
    return last;
}

} // namespace Velmo::GUI

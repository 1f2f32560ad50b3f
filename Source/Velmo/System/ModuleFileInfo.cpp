#include "Velmo/System/ModuleFileInfo.h"

#include <cstring>
#include <filesystem>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace Velmo::GUI
{
namespace
{
void AnchorInThisModule()
{
}

std::string MainProgramPath()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (size_t(length) < buffer.size())
            return std::string(buffer.data(), size_t(length));
        if (buffer.size() >= (1u << 16))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}
} // namespace

CModuleFileInfo::CModuleFileInfo(const void* address)
{
    if (address == nullptr)
        address = reinterpret_cast<const void*>(&AnchorInThisModule);
    std::string file;
    Dl_info info;
    struct link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 && map != nullptr)
    {
        module = map;
        // The main program's entry has no name of its own (the loader would
        // report argv[0], which may be relative or made up).
        if (map->l_name != nullptr && map->l_name[0] != '\0')
            file = map->l_name;
    }
    else
    {
        module = dlopen(nullptr, RTLD_LAZY);
    }
    if (file.empty())
        file = MainProgramPath();
    // A module opened by a relative path is named by it: taken from the working folder now,
    // as the loader did, so that paths built on it (the data folder, skins in it) hold after
    // the folder changes and are never joined to a relative base twice.
    if (!file.empty() && file[0] != '/')
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (!error)
            file = absolute.lexically_normal().string();
    }
    path = new char[file.size() + 1];
    std::memcpy(path, file.c_str(), file.size() + 1);
}

CModuleFileInfo::~CModuleFileInfo()
{
    delete[] path;
}
} // namespace Velmo::GUI

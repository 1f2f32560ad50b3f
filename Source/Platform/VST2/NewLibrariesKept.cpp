#include "Platform/VST2/NewLibrariesKept.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>

#if defined(__SANITIZE_THREAD__)
#define VELMO_KEEP_NEW_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMO_KEEP_NEW_LIBRARIES 1
#endif
#endif

namespace Velmo::Platform::VST2
{

#if defined(VELMO_KEEP_NEW_LIBRARIES)

namespace
{

std::vector<std::string> LoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

CNewLibrariesKept::CNewLibrariesKept() : before(LoadedLibraries()) {}

CNewLibrariesKept::~CNewLibrariesKept()
{
    // RTLD_NOLOAD|RTLD_NODELETE loads nothing: it marks a loaded library as never unloaded.
    // The reference it adds is never dropped, which makes no difference then.
    for (const std::string& name : LoadedLibraries())
        if (!std::binary_search(before.begin(), before.end(), name))
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

#else

CNewLibrariesKept::CNewLibrariesKept() = default;
CNewLibrariesKept::~CNewLibrariesKept() = default;

#endif

} // namespace Velmo::Platform::VST2

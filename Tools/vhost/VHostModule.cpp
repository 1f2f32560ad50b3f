/*
 * Loads a plug-in library, runs its startup and lets it describe its effects into a collection.
 * Load unloads what was there first, and each of its failures leaves the object unloaded.
 * Instances must be gone before Unload, because their code lives in the library.
 */
#include "Tools/vhost/VHostModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "Module/ModuleEntry.h"

namespace VHost
{

CModule::~CModule() { Unload(); }

bool CModule::Load(const std::string& path, std::string& error, bool stemFeature)
{
    Unload();
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
    {
        error = "module not found: " + path;
        return false;
    }
    // A path without a slash would be searched for in the library path.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // module's symbols out of other libraries' lookups.
    handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* message = dlerror();
        error = "cannot load module " + path + ": " + (message ? message : "unknown error");
        return false;
    }
    auto registerPlugin = reinterpret_cast<ACFRegisterPluginProc>(dlsym(handle, "ACFRegisterPlugin"));
    auto startup = reinterpret_cast<ACFStartupProc>(dlsym(handle, "ACFStartup"));
    if (!registerPlugin || !startup)
    {
        error = "not a plug-in module (no ACFRegisterPlugin/ACFStartup): " + path;
        Unload();
        return false;
    }
    startup();
    // Tells Unload that a shutdown is owed; a library rejected for lacking entry points is closed
    // without one.
    started = true;
    collection = std::make_unique<CCollection>(true, stemFeature);
    const AAX_Result result = registerPlugin(collection.get());
    if (result != AAX_SUCCESS || collection->effects.empty())
    {
        error = "the module's description failed (result " + std::to_string(result) + ")";
        Unload();
        return false;
    }
    return true;
}

void CModule::Unload()
{
    // The collection goes while the library is still mapped, and shutdown runs before dlclose
    // takes its code away.
    collection.reset();
    if (handle)
    {
        if (started)
            if (auto shutdown = reinterpret_cast<ACFShutdownProc>(dlsym(handle, "ACFShutdown")))
                shutdown();
        started = false;
        dlclose(handle);
        handle = nullptr;
    }
}

const CEffect* CModule::GetEffect() const
{
    return collection && !collection->effects.empty() ? collection->effects.front() : nullptr;
}

} // namespace VHost

/*
 * Turns a plug-in path into a loaded, started module and finds its factory. A caller loads, asks
 * for the factory, releases the module's objects and then frees; the start and exit functions run
 * at the first load and the last free. The folder list and editor type are process-wide settings
 * behind one mutex.
 */
#include "Platform/VST3/VST3Module.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "Platform/Shell/KnownFolders.h"
#include "Platform/VST2/NewLibrariesKept.h"

namespace Velmo::Platform::VST3
{

namespace
{

struct CSettings
{
    std::mutex mutex;
    std::optional<std::string> folders;
    std::string platformType = "X11EmbedWindowID";
};

CSettings& Settings()
{
    // Built at the first call, which C++ makes thread-safe.
    static CSettings settings;
    return settings;
}

bool IsFolder(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

template <class F>
F Symbol(ModuleHandle module, const char* name)
{
    return reinterpret_cast<F>(VST2::GetModuleSymbol(module, name));
}

} // namespace

// A plain file is returned unchanged. For the folder "/a/My.Synth.vst3" the last extension goes,
// giving "/a/My.Synth.vst3/Contents/x86_64-linux/My.Synth.so".
std::string ResolveVST3Binary(const std::string& path)
{
    if (!IsFolder(path))
        return path;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const size_t slash = name.find_last_of('/');
    name = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot at position 0 stays, or the name would become empty.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return path + "/Contents/x86_64-linux/" + name + ".so";
}

ModuleHandle LoadVST3Module(const char* path)
{
    if (!path || path[0] != '/')
        return nullptr;
    bool first = false;
    ModuleHandle module = VST2::LoadModule(ResolveVST3Binary(path).c_str(), &first);
    if (!module || !first)
        return module;
    // A module with neither start function counts as started.
    bool started = true;
    // A plug-in may load its shared core here.
    VST2::CNewLibrariesKept kept;
    if (auto init = Symbol<Steinberg::InitModuleProc>(module, "InitDll"))
        started = init();
    else if (auto entry = Symbol<Steinberg::ModuleEntryProc>(module, "ModuleEntry"))
        started = entry(module);
    if (!started)
    {
        // Uses the plain free, so no exit function runs for a module that refused to start.
        VST2::FreeModule(module);
        return nullptr;
    }
    return module;
}

void FreeVST3Module(ModuleHandle module)
{
    if (!module)
        return;
    // Exit must run before the last free, while the module's code is still loaded.
    if (VST2::GetModuleLoadCount(module) == 1)
    {
        if (auto exit = Symbol<Steinberg::ExitModuleProc>(module, "ExitDll"))
            exit();
        else if (auto moduleExit = Symbol<Steinberg::ModuleExitProc>(module, "ModuleExit"))
            moduleExit();
    }
    VST2::FreeModule(module);
}

Steinberg::IPluginFactory* GetVST3Factory(ModuleHandle module)
{
    auto get = Symbol<Steinberg::GetFactoryProc>(module, "GetPluginFactory");
    return get ? get() : nullptr;
}

std::string GetVST3Folders()
{
    CSettings& settings = Settings();
    {
        // The lock ends with this block, so the disk checks below do not hold up other threads.
        std::lock_guard<std::mutex> lock(settings.mutex);
        if (settings.folders)
            return *settings.folders;
    }
    std::string home;
    if (!GetUserHomeFolder(home))
        home.clear();
    const std::string candidates[] = {home.empty() ? std::string() : home + "/.vst3", "/usr/lib/vst3",
                                      "/usr/local/lib/vst3"};
    std::string result;
    // Missing folders are left out: with two present, "/usr/lib/vst3;/usr/local/lib/vst3".
    for (const std::string& folder : candidates)
        if (!folder.empty() && IsFolder(folder))
            result += (result.empty() ? "" : ";") + folder;
    return result;
}

void SetVST3Folders(const char* folders)
{
    CSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    // Null restores the default search, while an empty text is kept as a setting with no folders.
    if (folders)
        settings.folders = folders;
    else
        settings.folders.reset();
}

std::string GetVST3EditorPlatformType()
{
    CSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    return settings.platformType;
}

} // namespace Velmo::Platform::VST3

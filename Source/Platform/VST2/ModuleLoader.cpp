/*
 * Loads shared libraries with dlopen and counts, per handle, the loads not yet freed. One
 * process-wide table behind a mutex holds the counts, the paths and the folder setting, while the
 * error text belongs to each thread. A load checks the file, opens it and raises the count; a free
 * lowers the count and closes the handle once.
 */
#include "Platform/VST2/ModuleLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Shell/KnownFolders.h"

namespace Velmo::Platform::VST2
{

namespace
{

struct CModuleEntry
{
    std::string path;
    unsigned count = 0;
};

// Keyed by handle, because dlopen returns the same handle for a library that is already loaded: a
// link and its target share one entry. An unset `defaultFolders` means the built-in list, while an
// empty string is a setting of its own.
struct CModuleTable
{
    std::mutex mutex;
    std::map<ModuleHandle, CModuleEntry> entries;
    std::optional<std::string> defaultFolders;
};

CModuleTable& Table()
{
    static CModuleTable table;
    return table;
}

// On the heap: a loaded module's thread-locals share the host's small static TLS room.
thread_local std::unique_ptr<std::string> lastErrorText;

std::string& LastError()
{
    if (lastErrorText == nullptr)
        lastErrorText = std::make_unique<std::string>();
    return *lastErrorText;
}

bool IsFolder(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// dlopen opens what it is given: a FIFO blocks it until a writer comes (for ever), a device
// reads whatever the device gives. The file is opened without waiting and must be a regular
// file (a link counts as what it points to).
bool IsRegularFile(const char* path, std::string& error)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info{};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular)
        error = std::string(path) + ": not a regular file";
    return regular;
}

} // namespace

ModuleHandle LoadModule(const char* path, bool* newlyLoaded)
{
    if (newlyLoaded)
        *newlyLoaded = false;
    if (!path || !*path)
    {
        LastError() = "empty module path";
        return nullptr;
    }
    std::string notAFile;
    if (!IsRegularFile(path, notAFile))
    {
        LastError() = notAFile;
        return nullptr;
    }
    CModuleTable& table = Table();
    // Held across dlopen so that the count and the system's reference move together.
    std::lock_guard<std::mutex> lock(table.mutex);
    // Drops any older loader message, so that the text read after a failure belongs to this
    // dlopen.
    dlerror();
    // RTLD_NOW makes missing symbols fail here rather than at a later call, and RTLD_LOCAL keeps
    // the module's symbols from resolving those of other modules. The module's initialisers run
    // under the lock, so they must not call back into this table.
    ModuleHandle module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module)
    {
        const char* text = dlerror();
        LastError() = text ? text : "module cannot be loaded";
        return nullptr;
    }
    // Creates the entry with count 0 on a first load, which is how a new module is recognised.
    // Later loads keep the first path.
    CModuleEntry& entry = table.entries[module];
    if (entry.count == 0)
    {
        entry.path = path;
        if (newlyLoaded)
            *newlyLoaded = true;
    }
    ++entry.count;
    LastError().clear();
    return module;
}

void FreeModule(ModuleHandle module)
{
    if (!module)
        return;
    CModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.entries.find(module);
    // A handle that is not in the table is left alone, so a surplus call cannot drop a reference
    // taken elsewhere.
    if (found == table.entries.end())
        return;
    if (--found->second.count == 0)
        table.entries.erase(found);
    // Runs on each counted free, as each load took one system reference: after two loads the first
    // call leaves 1 and the second erases the entry.
    dlclose(module);
}

unsigned GetModuleLoadCount(ModuleHandle module)
{
    if (!module)
        return 0;
    CModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.entries.find(module);
    return found == table.entries.end() ? 0 : found->second.count;
}

// Does not consult the table or set the error text; the caller must hold a reference during the
// call and while using the symbol.
void* GetModuleSymbol(ModuleHandle module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(module, name);
}

std::string GetModulePath(ModuleHandle module)
{
    CModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.entries.find(module);
    return found == table.entries.end() ? std::string() : found->second.path;
}

// A successful load clears the text, while FreeModule and GetModuleSymbol leave it as it was.
std::string LastModuleError() { return LastError(); }

// A setting is returned as given, without checking that its folders exist. Otherwise, with only
// /home/u/.vst and /usr/lib/vst present, the result is "/home/u/.vst;/usr/lib/vst".
std::string GetDefaultVST2Folders()
{
    CModuleTable& table = Table();
    {
        // The lock covers only the setting, so the folder checks below do not hold up loads in
        // other threads.
        std::lock_guard<std::mutex> lock(table.mutex);
        if (table.defaultFolders)
            return *table.defaultFolders;
    }
    std::string result;
    auto add = [&result](const std::string& folder)
    {
        if (!IsFolder(folder))
            return;
        if (!result.empty())
            result += ';';
        result += folder;
    };
    std::string home;
    if (GetUserHomeFolder(home) && !home.empty())
        add(home + "/.vst");
    add("/usr/lib/vst");
    add("/usr/local/lib/vst");
    return result;
}

void SetDefaultVST2Folders(const char* folders)
{
    CModuleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (folders)
        table.defaultFolders = folders;
    else
        table.defaultFolders.reset();
}

} // namespace Velmo::Platform::VST2

/*
 * Keeps one reference-counted settings object per package key in a process-wide map. A holder's
 * constructor derives the key, finds or creates the entry under the registry lock and borrows its
 * settings pointer. The destructor looks the same key up again and drops the count, so the key
 * must not change during a holder's life.
 */
#include "Velmo/Audio/Plugin/SharedAudioPluginConfigHolder.h"

#include <memory>
#include <string>

#include <boost/unordered_map.hpp>

#include "Velmo/Audio/Plugin/AudioPluginConfig.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginFilePaths.h"
#include "Velmo/Core/TextHash.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Audio::Plugin
{

namespace
{
struct SEntry
{
    std::unique_ptr<IStaticSettings> settings;
    int count = 1;
};

struct SKeyHash
{
    std::size_t operator()(const std::string& key) const noexcept
    {
        return static_cast<std::size_t>(Runtime::Fnv1a64(key.c_str()));
    }
};

// The process-wide registry; never destroyed, so holders that outlive static destruction
// still find it.
struct SRegistry
{
    System::CCriticalSection lock;
    boost::unordered_map<std::string, SEntry*, SKeyHash> entries;
};

SRegistry& Registry()
{
    static SRegistry* registry = new SRegistry;
    return *registry;
}

class CGuard
{
public:
    explicit CGuard(System::CCriticalSection& lock) : lock(lock) { lock.Lock(); }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;
    ~CGuard() { lock.Unlock(); }

private:
    System::CCriticalSection& lock;
};

IStaticSettings* CreateSettings(const IPackageInfo* package, int pathFlags)
{
    // Tested first, so flags of 6 (2 | 4) still select the external paths.
    if (pathFlags & CSharedAudioPluginConfigHolder::ExternalPaths)
        return new TAudioPluginConfig<CSharedExternalAudioPluginFilePaths>(package);
    if (pathFlags & CSharedAudioPluginConfigHolder::NoCreatePaths)
        return new TAudioPluginConfig<CSharedAudioPluginFilePathsNoCreate>(package);
    return new TAudioPluginConfig<CSharedAudioPluginFilePaths>(package);
}
} // namespace

CSharedAudioPluginConfigHolder::CSharedAudioPluginConfigHolder(const IPackageInfo* package, int pathFlags)
{
    if (package)
    {
        const std::string text = std::string(package->GetProductName()) + "/" + package->GetUserSubFolder();
        key = text.c_str();
    }
    SRegistry& registry = Registry();
    CGuard guard(registry.lock);
    // For a new key the map inserts a null pointer, which marks this holder as the first; the
    // reference stores the new entry straight into the map.
    SEntry*& entry = registry.entries[key.GetCString()];
    if (entry)
        ++entry->count;
    else
    {
        entry = new SEntry;
        // Only the first holder's flags count: later holders of the same key share these settings
        // whatever they pass.
        entry->settings.reset(CreateSettings(package, pathFlags));
    }
    staticSettings = entry->settings.get();
}

CSharedAudioPluginConfigHolder::~CSharedAudioPluginConfigHolder()
{
    staticSettings = nullptr;
    SRegistry& registry = Registry();
    CGuard guard(registry.lock);
    const auto found = registry.entries.find(key.GetCString());
    if (found == registry.entries.end())
        return;
    SEntry* entry = found->second;
    // Erased before the delete below, under the same lock, so the map never keeps a dangling
    // pointer. With two holders the count goes from 2 to 1 and the entry stays.
    if (entry->count == 1)
        registry.entries.erase(found);
    if (--entry->count == 0)
        delete entry;
}

} // namespace Velmo::Audio::Plugin

/*
 * Shares application fonts between skins by counting the users of each path under one process-wide
 * mutex. Fontconfig is called only when a path gains its first user or loses its last, so the
 * counts and its font set change together.
 */
#include "Velmo/DataModel/GUIWidgets/SkinFontFiles.h"

#include "Velmo/Core/MessageLog.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

namespace Velmo::AppEngine
{

namespace
{
struct SRegistry
{
    std::mutex mutex;
    std::map<std::string, int> counts;
};

SRegistry& Registry()
{
    // Never deleted, so skins destroyed during static destruction can still use it.
    static SRegistry* registry = new SRegistry;
    return *registry;
}

const FcChar8* Utf8(const std::string& path)
{
    return reinterpret_cast<const FcChar8*>(path.c_str());
}
} // namespace

bool CSkinFontFiles::Add(const std::string& path, Core::IMessageLog* log)
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.counts.find(path);
    if (found != registry.counts.end())
    {
        ++found->second;
        return true;
    }
    if (!FcConfigAppFontAddFile(nullptr, Utf8(path)))
    {
        if (log)
            log->LogMessage(Core::IMessageLog::MessageError, ("Cannot add the font file " + path).c_str(), 0);
        return false;
    }
    // Counted only after fontconfig accepted the file, so a failed Add needs no Remove.
    registry.counts.emplace(path, 1);
    return true;
}

void CSkinFontFiles::Remove(const std::string& path)
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.counts.find(path);
    // An unknown path is ignored. A count of 2 drops to 1 and returns; a count of 1 drops to 0 and
    // goes on.
    if (found == registry.counts.end() || --found->second > 0)
        return;
    // Erased before the loop below, which would otherwise add the font back.
    registry.counts.erase(found);
    // Fontconfig drops application fonts only all at once: the others are added back.
    FcConfigAppFontClear(nullptr);
    for (const auto& entry : registry.counts)
        FcConfigAppFontAddFile(nullptr, Utf8(entry.first));
}

bool CSkinFontFiles::IsRegistered(const std::string& path)
{
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    if (!set)
        return false;
    for (int i = 0; i < set->nfont; ++i)
    {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file &&
            path == reinterpret_cast<const char*>(file))
            return true;
    }
    return false;
}

} // namespace Velmo::AppEngine

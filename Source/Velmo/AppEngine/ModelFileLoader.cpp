/*
 * Keeps two function pointers, both null at first, and forwards each load to the matching one with
 * its arguments unchanged and its result handed back. SetModelFileLoaders must run before the
 * first load; a load that finds its pointer null logs an error and returns false.
 */
#include "Velmo/AppEngine/ModelFileLoader.h"

#include <atomic>
#include <cstdio>
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::AppEngine
{

namespace
{
std::atomic<LoadModelFileFunction> installedLoadModelFile{nullptr};
std::atomic<LoadPluginModelFileFunction> installedLoadPluginModelFile{nullptr};

bool ReportNoLoader(const char* path)
{
    // A null path is logged as an empty string, since passing null for %s is undefined.
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "no model file loader is installed; model file \"%s\" not loaded", path != nullptr ? path : "");
    return false;
}
} // namespace

void SetModelFileLoaders(LoadModelFileFunction loadModelFile, LoadPluginModelFileFunction loadPluginModelFile)
{
    installedLoadModelFile.store(loadModelFile);
    installedLoadPluginModelFile.store(loadPluginModelFile);
}

bool LoadModelFile(const char* path, ISkinModel& model, Core::IMessageLog* log, ModelTagsCallback callback)
{
    // Read once into a local, so the null test and the call below use the same pointer even if a
    // store comes between them.
    const LoadModelFileFunction load = installedLoadModelFile.load();
    if (load == nullptr)
        return ReportNoLoader(path);
    return load(path, model, log, callback);
}

bool LoadPluginModelFile(const char* path, ISkinModel& model, const Audio::Plugin::IPluginGUIConnections* connections,
                         Core::IMessageLog* log, Core::ICommand* changed, Core::ICommand* secondaryChanged,
                         ISkinModel* sharedModel, ISkinModel* globalModel, ModelTagsCallback callback)
{
    const LoadPluginModelFileFunction load = installedLoadPluginModelFile.load();
    if (load == nullptr)
        return ReportNoLoader(path);
    return load(path, model, connections, log, changed, secondaryChanged, sharedModel, globalModel, callback);
}

} // namespace Velmo::AppEngine

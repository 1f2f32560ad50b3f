/*
 * Builds a plug-in's model from a file in two passes over the same path with one factory. The
 * pre-parse collects the names the file requires; plug-in objects and those of the shared and
 * global models are then exposed through that filter, and the final parse builds the model with
 * them in place. Variables and the callback come before the first pass.
 */
#include "Velmo/Audio/Plugin/PluginModelFileLoading.h"

#include <memory>

#include "Velmo/AppEngine/ModelFactory/ModelFileLoading.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/ModelObjectsExposure.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/PluginSkinObjects.h"
#include "Velmo/Audio/Plugin/PluginSkinVariables.h"
#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::Audio::Plugin
{

namespace
{
void DefineVariables(const IPluginGUIConnections& connections, AppEngine::CSkinModelFactory& factory)
{
    // A temporary container gathers the variables first, since the factory takes them one at a
    // time by name.
    Containers::CNamedAttributes variables;
    DefinePluginSkinVariables(connections, variables);
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
    if (!names)
        return;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
    {
        const char* name = names->GetValue();
        if (name != nullptr)
            factory.SetVariable(name, variables.GetValue(name));
    }
}
} // namespace

bool LoadPluginModelFileWithExposure(const char* path, AppEngine::ISkinModel& model,
                                     const IPluginGUIConnections* connections, Core::IMessageLog* log,
                                     Core::ICommand* changed, Core::ICommand* secondaryChanged,
                                     AppEngine::ISkinModel* sharedModel, AppEngine::ISkinModel* globalModel,
                                     AppEngine::ModelTagsCallback callback)
{
    if (path == nullptr)
        return false;
    AppEngine::CSkinParser parser(log);
    // Declared after the parser, so it is destroyed before the parser whose address it was given.
    AppEngine::CSkinModelFactory factory(log, &parser, &model, nullptr);
    if (connections != nullptr)
        DefineVariables(*connections, factory);
    // Runs after the variables are set and before any parsing, so what the callback changes in the
    // factory applies to both passes.
    if (callback != nullptr)
        callback(&factory, path);
    // Has to precede the exposure below, which would otherwise filter by names not yet collected.
    if (!factory.PreParseModel(path))
        return false;
    // Only what the file names: the pre-parse listed it in the required names.
    AppEngine::ISkinModelExposure* wanted = &model.GetRequiredNames();
    if (connections != nullptr)
        ExposePluginObjects(*connections, model, wanted, changed, secondaryChanged, nullptr, nullptr, false);
    // Either model may be null and is then skipped; the shared one is handled before the global
    // one.
    for (AppEngine::ISkinModel* other : {sharedModel, globalModel})
    {
        if (other != nullptr)
            AppEngine::ExposeModelObjects(model, *other, wanted);
    }
    return factory.ParseModel(path, false);
}

void InstallPluginModelFileLoaders()
{
    AppEngine::SetModelFileLoaders(&AppEngine::LoadModelFileWithFactory, &LoadPluginModelFileWithExposure);
}

} // namespace Velmo::Audio::Plugin

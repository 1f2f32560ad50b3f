#pragma once

// The plug-in's own model files: read by the skin model factory with the plug-in's objects,
// variables and shared and global models in place. InstallPluginModelFileLoaders makes this
// and the plain model-file loader the loaders of ModelFileLoader.h; the module does so at
// start-up.

#include "Velmo/AppEngine/ModelFileLoader.h"

namespace Velmo::Audio::Plugin
{

// Parses `path` into `model` for a plug-in: the factory gets the plug-in's skin variables,
// then `callback` (may be null) sees it; after the pre-parse the plug-in's objects that the
// file names are exposed in `model` (their param proxies in event mode, `changed` and
// `secondaryChanged` on the inputs that make up the state), then the objects of
// `sharedModel` and `globalModel` (each may be null) that the file names; then the model is
// parsed and built. False when a pass fails (the messages go to `log`). On the model's
// thread.
bool LoadPluginModelFileWithExposure(const char* path, AppEngine::ISkinModel& model,
                                     const IPluginGUIConnections* connections, Core::IMessageLog* log,
                                     Core::ICommand* changed, Core::ICommand* secondaryChanged,
                                     AppEngine::ISkinModel* sharedModel, AppEngine::ISkinModel* globalModel,
                                     AppEngine::ModelTagsCallback callback);

// Installs the skin model factory's model-file loader and LoadPluginModelFileWithExposure.
void InstallPluginModelFileLoaders();

} // namespace Velmo::Audio::Plugin

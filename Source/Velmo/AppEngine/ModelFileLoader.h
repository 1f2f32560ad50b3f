#pragma once

// Loading model files (the skin language's model files) into a skin model. The parser that
// reads them installs its two entry points here at start-up; until one is installed a load
// logs one line and loads nothing (the result is false).
//
// Thread rules: the entry points are installed once, before any load, and only read
// afterwards; a load runs on the model's thread.

namespace Velmo::Core
{
class ICommand;
class IMessageLog;
} // namespace Velmo::Core

namespace Velmo::Audio::Plugin
{
class IPluginGUIConnections;
}

namespace Velmo::AppEngine
{

class ISkinModel;
class CSkinModelFactory;

// Called with the model factory and the file path before a model file is parsed, so that a
// plug-in may extend the factory.
using ModelTagsCallback = void (*)(CSkinModelFactory* factory, const char* path);

// Parses `path` into `model`; errors go to `log` (may be null). True on success.
using LoadModelFileFunction = bool (*)(const char* path, ISkinModel& model, Core::IMessageLog* log,
                                       ModelTagsCallback callback);

// As LoadModelFileFunction, for a plug-in's instance model: the plug-in's objects and
// variables come from `connections`; `changed` and `secondaryChanged` are the commands of the
// exposed objects; `sharedModel` and `globalModel` (may be null) are made visible inside
// the model.
using LoadPluginModelFileFunction = bool (*)(const char* path, ISkinModel& model,
                                             const Audio::Plugin::IPluginGUIConnections* connections,
                                             Core::IMessageLog* log, Core::ICommand* changed,
                                             Core::ICommand* secondaryChanged, ISkinModel* sharedModel,
                                             ISkinModel* globalModel, ModelTagsCallback callback);

// Installs the entry points (null uninstalls one).
void SetModelFileLoaders(LoadModelFileFunction loadModelFile, LoadPluginModelFileFunction loadPluginModelFile);

bool LoadModelFile(const char* path, ISkinModel& model, Core::IMessageLog* log, ModelTagsCallback callback);

bool LoadPluginModelFile(const char* path, ISkinModel& model, const Audio::Plugin::IPluginGUIConnections* connections,
                         Core::IMessageLog* log, Core::ICommand* changed, Core::ICommand* secondaryChanged,
                         ISkinModel* sharedModel, ISkinModel* globalModel, ModelTagsCallback callback);

} // namespace Velmo::AppEngine

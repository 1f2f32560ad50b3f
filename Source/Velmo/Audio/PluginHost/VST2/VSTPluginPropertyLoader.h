#pragma once

// Turns a VST 2 module file that the user picked or dropped into a hosted plug-in value: the
// module's plug-ins are listed, the user chooses one of a shell's, and its value is created.
// Registered as the named loaders "so_file_loader" and "dll_file_loader".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/Audio/PluginHost/AudioPluginPropertyValueFactory.h"
#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"

namespace Velmo::DataModel::Objects
{
class CNamedObjectsFactoryAggregate;
}

namespace Velmo::Audio::VSTHost
{

class CVSTPluginPropertyLoader : public DataModel::Objects::IDynamicPropertyValueLoader
{
public:
    static constexpr char ClassId[] = "{E7787AC0-ACF0-4D05-835B-2B2873E09513}";

    // A new value, or null when the module gives no plug-in or the user chose none.
    DataModel::Objects::IDynamicPropertyValue* Load(const char* path) override;
};

// The user's choice among several plug-ins of one module: the index of the chosen name, or
// -1 when cancelled. The dialog is the application's; without one nothing is chosen.
using HostedPluginChooser = std::function<int(const char* title, const char* prompt, const std::vector<std::string>& names)>;
void SetHostedPluginChooser(HostedPluginChooser chooser);
// The report of a module that cannot be loaded (caption, text); the default logs it.
using HostedPluginErrorReporter = std::function<void(const char* caption, const char* text)>;
void SetHostedPluginErrorReporter(HostedPluginErrorReporter reporter);

// Runs `iterator` from the start and returns the factory of the plug-in to insert: none for
// no plug-in, the only one, or the one chosen; owned by the caller.
std::unique_ptr<PluginHost::IAudioPluginPropertyValueFactory>
ChooseHostedPluginFactory(Containers::IConstIterator<PluginHost::IAudioPluginPropertyValueFactory>& iterator,
                          const char* typeWord);
// Reports that `fileTitle` could not be loaded as a plug-in of `typeWord`.
void ShowPluginLoadError(const char* fileTitle, const char* typeWord);

// Adds the VST 2 module loaders ("so_file_loader", "dll_file_loader") to the named loaders
// of the plug-ins chain.
void RegisterVST2Loaders(DataModel::Objects::CNamedObjectsFactoryAggregate& registry);
// Offers the same loaders in the slots of every plug-ins chain built afterwards.
void RegisterVST2ChainLoaders();

} // namespace Velmo::Audio::VSTHost

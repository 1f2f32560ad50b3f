/*
 * Turns a file path into a plug-in value by creating the player, reaching its processor's first
 * input string and writing the path there. Load hands the value out only once each of these steps
 * has succeeded. AddAudioFileLoader registers the loader under a name in slot metadata.
 */
#include "PluginsFilters/NetMixer/AudioPlayerLoader.h"

#include <memory>

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/ClassObjectFactory.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::DSP
{

DataModel::Objects::IDynamicPropertyValue* CAudioPlayerLoader::Load(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    // Owned here until release() passes it to the caller, so the early returns below destroy a
    // half-built value.
    auto value = std::make_unique<PluginHost::CBuiltInPluginPropertyValue>();
    if (!value->LoadPlugin(AudioPlayerClassId))
        return nullptr;
    auto* plugin = static_cast<Plugin::IAudioPlugin*>(value->GetInterface(Plugin::IAudioPlugin::InterfaceId));
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetAudioProcessor() : nullptr;
    Plugin::IAudioProcessor::InputStrings* strings = processor ? processor->GetInputStrings() : nullptr;
    if (!strings || strings->GetCount() < 1 || !strings->GetAt(0))
        return nullptr;

    Core::CCharString file(path);
    System::NormalizePath(file);
    char* documents = nullptr;
    if (System::GetDocumentsFolder(documents) && documents && *documents)
        System::MakeRelativePath(file, documents);
    // Runs whether or not the folder was found: the pointer starts as null, and delete[] on null
    // does nothing.
    delete[] documents;
    strings->GetAt(0)->SetValueFromText(file.GetCString());
    return value.release();
}

void AddAudioFileLoader(DataModel::Objects::CMTSharedMetadata& metadata, const char* name)
{
    metadata.AddFactory(
        DataModel::Objects::TClassObjectFactory<DataModel::Objects::IDynamicPropertyValueLoader, CAudioPlayerLoader>(
            name));
}

} // namespace Velmo::Audio::DSP

/*
 * Connects audio file loading and saving to the data model's property values. Both loader classes
 * pass through LoadValue and differ only in the autoResample flag given to the new value; the
 * saver asks a value for its audio data interface and writes what it gets as WAV.
 * RegisterAudioFileLoaders puts one of the two loader classes into a registry under a fixed set of
 * names.
 */
#include "Velmo/Audio/AudioFilePropertyLoaders.h"

#include "Velmo/Audio/AudioDataPropertyValue.h"
#include "Velmo/Audio/AudioFile.h"
#include "Velmo/DataModel/Objects/ClassObjectFactory.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Audio
{

namespace
{

// These names only register factories; the decoder is chosen later from the path's extension.
constexpr const char* LoaderNames[] = {"wav_file_loader", "flac_file_loader", "mp3_file_loader",
                                       "aiff_file_loader", "aif_file_loader"};

DataModel::Objects::IDynamicPropertyValue* LoadValue(const char* path, bool autoResample)
{
    // A target rate of 0 keeps the file's own rate, so the quality argument has no effect here.
    std::unique_ptr<CAudioData> data = LoadAudioFile(path, 0.0, nullptr, 1);
    if (data == nullptr)
        return nullptr;
    return new CAudioDataPropertyValue(data.release(), autoResample);
}

template <class Loader>
void AddLoaders(DataModel::Objects::CNamedObjectsFactoryAggregate& registry)
{
    for (const char* name : LoaderNames)
        registry.Add(new DataModel::Objects::TClassObjectFactory<DataModel::Objects::IDynamicPropertyValueLoader,
                                                                 Loader>(name));
}

} // namespace

DataModel::Objects::IDynamicPropertyValue* CAudioFilePropertyLoader::Load(const char* path)
{
    return LoadValue(path, true);
}

DataModel::Objects::IDynamicPropertyValue* CAudioFilePropertyLoaderNoResample::Load(const char* path)
{
    return LoadValue(path, false);
}

bool CAudioFilePropertySaver::Save(const DataModel::Objects::IDynamicPropertyValue& value, const char* path)
{
    // The cast is unchecked: it relies on the value answering this id with a pointer to exactly
    // DSP::IAudioData.
    const auto* data = static_cast<const DSP::IAudioData*>(value.GetInterface(AudioDataInterfaceId));
    return data != nullptr && SaveAudioDataToWav(path, *data);
}

void RegisterAudioFileLoaders(DataModel::Objects::CNamedObjectsFactoryAggregate& registry, bool resample)
{
    // One class or the other, because both would be registered under the same names.
    if (resample)
        AddLoaders<CAudioFilePropertyLoader>(registry);
    else
        AddLoaders<CAudioFilePropertyLoaderNoResample>(registry);
}

} // namespace Velmo::Audio

// Explicit instantiation emits the template's members in this object file although no code here
// calls them.
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::CAudioFilePropertyLoader,
                                               Velmo::DataModel::Objects::IDynamicPropertyValueLoader>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::CAudioFilePropertyLoaderNoResample,
                                               Velmo::DataModel::Objects::IDynamicPropertyValueLoader>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::CAudioFilePropertySaver,
                                               Velmo::DataModel::Objects::IDynamicPropertyValueSaver>;

#pragma once

#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueSaver.h"

namespace Velmo::DataModel::Objects
{
class CNamedObjectsFactoryAggregate;
}

namespace Velmo::Audio
{

// Loads an audio file whole, at its own rate, into a CAudioDataPropertyValue that follows
// the processing rate (autoResample on). File I/O: never on the audio thread.
class CAudioFilePropertyLoader : public DataModel::Objects::IDynamicPropertyValueLoader
{
public:
    static constexpr char ClassId[] = "{1BADA300-3E8C-4F71-8686-DB89C1B49F7F}";

    // A new value, or null when the file cannot be decoded.
    DataModel::Objects::IDynamicPropertyValue* Load(const char* path) override;
};

// As CAudioFilePropertyLoader, with a value that keeps the file's rate (autoResample off).
class CAudioFilePropertyLoaderNoResample : public DataModel::Objects::IDynamicPropertyValueLoader
{
public:
    static constexpr char ClassId[] = "{83EAD553-D0D2-4993-A0CC-CA6DC941E65F}";

    DataModel::Objects::IDynamicPropertyValue* Load(const char* path) override;
};

// Writes the audio data a value exposes as a 32-bit float WAV file.
class CAudioFilePropertySaver : public DataModel::Objects::IDynamicPropertyValueSaver
{
public:
    static constexpr char ClassId[] = "{92C3824B-E589-4F40-9ED3-DA4CBBBCD695}";

    // False when the value exposes no audio data or the file cannot be written.
    bool Save(const DataModel::Objects::IDynamicPropertyValue& value, const char* path) override;
};

// Adds to `registry` one loader factory for each of "wav_file_loader", "flac_file_loader",
// "mp3_file_loader", "aiff_file_loader" and "aif_file_loader": CAudioFilePropertyLoader
// when `resample` is true, CAudioFilePropertyLoaderNoResample otherwise.
void RegisterAudioFileLoaders(DataModel::Objects::CNamedObjectsFactoryAggregate& registry, bool resample);

} // namespace Velmo::Audio

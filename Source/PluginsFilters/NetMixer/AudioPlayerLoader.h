#pragma once

// Turns an audio file into a slot value: a built-in "Audio Player" plug-in playing that file.
// A file inside the user's documents folder is stored relative to it, so that sessions move
// between machines with their recordings. File-loader factories of this kind are placed in
// slot metadata under "<extension>_file_loader" (AddAudioFileLoader).
//
// Model side only (creates plug-in instances).

#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"

namespace Velmo::Audio::DSP
{

class CAudioPlayerLoader : public DataModel::Objects::IDynamicPropertyValueLoader
{
public:
    // The built-in "Audio Player" plug-in.
    static constexpr char AudioPlayerClassId[] = "{99717D10-9FBD-4CCE-92EF-158A15B81CB9}";

    // A new value holding the player with the file set, or null (unknown class, a player
    // without an input string, or a null path).
    DataModel::Objects::IDynamicPropertyValue* Load(const char* path) override;
};

// Adds to the metadata a factory that answers `name` with a new CAudioPlayerLoader.
void AddAudioFileLoader(DataModel::Objects::CMTSharedMetadata& metadata, const char* name);

} // namespace Velmo::Audio::DSP

/*
 * Loads a preset by passing its stored path and index to its owner, and derives its name from the
 * path.
 */
#include "Velmo/Audio/Plugin/XMLPresetFile.h"

#include <memory>

#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::Plugin
{

bool CXMLPresetFile::Load(const char* context)
{
    if (owner == nullptr)
        return false;
    return owner->LoadPreset(path.GetCString(), context, index);
}

void CXMLPresetFile::SetPathAndIndex(int value, const char* filePath)
{
    index = value;
    path = filePath;
    // Takes ownership of the returned array; null gives an empty name.
    std::unique_ptr<char[]> fileName(System::GetFileNameWithoutExtension(path.GetCString()));
    name = fileName ? fileName.get() : "";
}

} // namespace Velmo::Audio::Plugin

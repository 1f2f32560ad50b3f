#pragma once

#include "Velmo/Audio/Plugin/Preset.h"
#include "Velmo/Core/CharString.h"

namespace Velmo::Audio::Plugin
{

// What loads a preset file into the plug-in: the internals that own the preset lists.
class IXMLPresetOwner
{
public:
    // Loads the preset file `path` with `context` (null for "Preset"); `index` is the
    // preset's global index, -1 when unknown.
    virtual bool LoadPreset(const char* path, const char* context, int index) = 0;

protected:
    ~IXMLPresetOwner() = default;
};

// One ".preset" file of a plug-in's preset lists: its path, its display name (the file name
// without its last extension) and its global index, loaded through the internals that own
// the list. Created, owned and destroyed by those lists; not copyable.
class CXMLPresetFile : public IPreset
{
public:
    CXMLPresetFile() = default;
    CXMLPresetFile(const CXMLPresetFile&) = delete;
    CXMLPresetFile& operator=(const CXMLPresetFile&) = delete;

    const char* GetName() const override { return name.GetCString(); }
    // Loads with the context "Preset".
    bool Load() override { return Load(nullptr); }
    // Loads the file into the owner with `context` (null for "Preset"); false when the
    // file is missing or unreadable, or when there is no owner.
    virtual bool Load(const char* context);

    void SetOwner(IXMLPresetOwner* value) { owner = value; }
    void SetPathAndIndex(int value, const char* filePath);
    const char* GetPath() const { return path.GetCString(); }
    int GetIndex() const { return index; }

private:
    Core::CCharString path;
    Core::CCharString name;
    int index = -1;
    IXMLPresetOwner* owner = nullptr;
};

} // namespace Velmo::Audio::Plugin

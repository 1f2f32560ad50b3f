#pragma once

namespace Velmo::Audio::Plugin
{

// One entry of a plug-in's preset lists: a display name and a way to load it into the
// plug-in that owns the list. Entries belong to their list and become invalid when the
// list is rebuilt.
class IPreset
{
public:
    // The display name, owned by the entry and valid while it lives.
    virtual const char* GetName() const = 0;
    // Loads the preset into its plug-in; false when it could not be read.
    virtual bool Load() = 0;
    virtual ~IPreset() = default;
};

} // namespace Velmo::Audio::Plugin

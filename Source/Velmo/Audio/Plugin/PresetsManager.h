#pragma once

#include "Velmo/Audio/Plugin/Folder.h"
#include "Velmo/Audio/Plugin/Preset.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::Audio::Plugin
{

// The presets of one plug-in instance: the factory and user preset lists and their folder
// trees, one global index over both (factory presets first), the user banks, the current
// preset, and loading and saving of preset files. Texts returned as char* are array-new
// copies freed by the caller. Preset references and folders handed out become invalid
// when the user presets are rescanned.
class IPresetsManager
{
public:
    virtual Containers::IVector<IPreset>& GetFactoryPresets() = 0;
    virtual const IFolder<int>& GetFactoryPresetsFolder() = 0;
    virtual Containers::IVector<IPreset>& GetUserPresets() = 0;
    virtual const IFolder<int>& GetUserPresetsFolder() = 0;
    // Rescans the user presets folder.
    virtual void RefreshUserPresets() = 0;
    virtual char* GetProgramName() = 0;
    virtual char* GetCurrentPresetFilePath() = 0;
    // Global index of the current preset; -1 for none.
    virtual int GetCurrentPresetIndex() = 0;
    virtual void PreviousPreset() = 0;
    virtual void NextPreset() = 0;
    // Raised whenever the current preset, its name or the lists change.
    virtual Core::IEventProvider& GetPresetsChangedEvent() = 0;
    virtual void SetCurrentPresetFilePath(const char* path) = 0;
    // `context`: the stream's applicative context, null for "Preset".
    virtual bool SavePreset(const char* path, const char* context) = 0;
    virtual bool LoadPreset(const char* path, const char* context) = 0;
    // Saves "Default.preset" in the user presets folder.
    virtual bool SaveDefaultPreset() = 0;
    // Loads the default preset, or resets the plug-in to its defaults when there is none.
    virtual bool LoadDefaultPreset() = 0;
    // Deletes "Default.preset" of the user presets folder and rescans.
    virtual void DeleteDefaultPreset() = 0;
    virtual ~IPresetsManager() = default;
};

} // namespace Velmo::Audio::Plugin

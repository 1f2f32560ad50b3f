#pragma once

// The "Global Settings" dialog of the plug-in GUI: the skin file, the output refresh rate and
// the MIDI echo of input parameters, over the module's global settings. It reads the settings
// when shown (a skin file that no longer exists shows as the default skin file; a relative one
// is taken inside the module's data folder, as "Skins/default.xml" names the default skin); on
// confirmation it writes them back in a fixed order and saves "global.pref":
// SetInputCCSettings, SetOutputCCSettings, SetSkinFile, SetOutputRefreshRate,
// SetMidiOutForInputParamsEnabled, Save. GUI thread only.

#include "Platform/Win32/Win32.h"

#include <string>

namespace Velmo::Audio::Plugin
{

class IAudioPluginDefaultSettings;

class CPluginSettingsDialog
{
public:
    // Field identifiers (GetDlgItem on the dialog's window).
    static constexpr int SkinFileId = 101;
    static constexpr int RefreshRateId = 102;
    static constexpr int MidiOutId = 103;
    // Refresh rates the dialog accepts, per second.
    static constexpr double MinRefreshRate = 1.0;
    static constexpr double MaxRefreshRate = 200.0;

    // The settings are borrowed; the counts size the CC settings carried through the dialog
    // (the plug-in's input and output parameters). `dataFolder` (may be null) is the module's
    // data folder, which a relative skin path typed is taken inside.
    CPluginSettingsDialog(IAudioPluginDefaultSettings& settings, int inputCount, int outputCount,
                          const char* dataFolder = nullptr);
    CPluginSettingsDialog(const CPluginSettingsDialog&) = delete;
    CPluginSettingsDialog& operator=(const CPluginSettingsDialog&) = delete;

    // Runs the dialog over `owner` (may be null); true when the user confirmed.
    bool Show(Win32::HWND owner);
    // A skin path as the settings keep it: normalised, and a relative one inside `dataFolder`
    // (left relative without one).
    static std::string ResolveSkinFile(const std::string& path, const char* dataFolder);

private:
    IAudioPluginDefaultSettings& settings;
    int inputCount;
    int outputCount;
    std::string dataFolder;
};

} // namespace Velmo::Audio::Plugin

#pragma once

// The "Global Settings" dialog of the plug-in GUI: the skin file, the output refresh rate and
// the MIDI echo of input parameters, over the module's global settings. It reads the settings
// when shown (a skin file that no longer exists shows as the default skin file); on
// confirmation it writes them back in a fixed order and saves "global.pref":
// SetInputCCSettings, SetOutputCCSettings, SetSkinFile, SetOutputRefreshRate,
// SetMidiOutForInputParamsEnabled, Save. GUI thread only.

#include "Platform/Win32/Win32.h"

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
    // (the plug-in's input and output parameters).
    CPluginSettingsDialog(IAudioPluginDefaultSettings& settings, int inputCount, int outputCount);
    CPluginSettingsDialog(const CPluginSettingsDialog&) = delete;
    CPluginSettingsDialog& operator=(const CPluginSettingsDialog&) = delete;

    // Runs the dialog over `owner` (may be null); true when the user confirmed.
    bool Show(Win32::HWND owner);

private:
    IAudioPluginDefaultSettings& settings;
    int inputCount;
    int outputCount;
};

} // namespace Velmo::Audio::Plugin

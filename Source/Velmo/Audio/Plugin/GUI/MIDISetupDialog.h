#pragma once

// The MIDI setup dialog of the plug-in GUI: for each input parameter of the instance, whether
// MIDI drives it, on which channel (0: every channel) and by which controller. Confirming
// writes each changed field through the setting's setters (so each fires its changed event);
// values out of range keep the setting's value, with a log line. GUI thread only.

#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"

namespace Velmo::Audio::Plugin
{

class IMIDIController;

class CMIDISetupDialog
{
public:
    // Rows shown at most (the first parameters).
    static constexpr int MaxRows = 16;
    // Field identifiers of row i: base + i.
    static constexpr int EnabledIdBase = 200;
    static constexpr int ChannelIdBase = 300;
    static constexpr int NumberIdBase = 400;

    // Both are borrowed; `params` gives the rows' names and may be null.
    CMIDISetupDialog(IMIDIController& controller, const IPluginGUIConnections::InputParams* params);
    CMIDISetupDialog(const CMIDISetupDialog&) = delete;
    CMIDISetupDialog& operator=(const CMIDISetupDialog&) = delete;

    // Runs the dialog over `owner` (may be null); true when the user confirmed.
    bool Show(Win32::HWND owner);

private:
    IMIDIController& controller;
    const IPluginGUIConnections::InputParams* params;
};

} // namespace Velmo::Audio::Plugin

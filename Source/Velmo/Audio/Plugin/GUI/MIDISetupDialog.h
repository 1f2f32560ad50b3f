#pragma once

// The MIDI setup dialog of the plug-in GUI: for each input parameter of the instance, whether
// MIDI drives it, on which channel (0: every channel), by which controller, and the range of
// the parameter that the controller sweeps (its minimum and maximum, as the parameter shows
// them). Confirming checks every field: a field that is not valid is named in an error box
// and the dialog stays open, nothing applied; otherwise each changed field is written through
// the setting's setters (so each fires its changed event). GUI thread only.

#include <string>

#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"

namespace Velmo::DataModel::Objects
{
class IConstParamInfo;
}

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
    static constexpr int MinIdBase = 500;
    static constexpr int MaxIdBase = 600;

    // Both are borrowed; `params` gives the rows' names and may be null.
    CMIDISetupDialog(IMIDIController& controller, const IPluginGUIConnections::InputParams* params);
    CMIDISetupDialog(const CMIDISetupDialog&) = delete;
    CMIDISetupDialog& operator=(const CMIDISetupDialog&) = delete;

    // Runs the dialog over `owner` (may be null); true when the user confirmed.
    bool Show(Win32::HWND owner);

    // A value of the parameter as its field shows it ("{text_value} {unit}"), and back: false
    // when the text is no value within the parameter's range. `info` may be null.
    static std::string FormatValue(const DataModel::Objects::IConstParamInfo* info, double value);
    static bool ReadValue(const DataModel::Objects::IConstParamInfo* info, const std::string& text, double& value);

private:
    IMIDIController& controller;
    const IPluginGUIConnections::InputParams* params;
};

} // namespace Velmo::Audio::Plugin

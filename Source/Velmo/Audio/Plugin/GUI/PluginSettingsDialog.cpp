/*
 * Runs a modal form over the plug-in's global settings and writes the answers back when the user
 * confirms. Show first reads the settings into locals, fills the form from them, and calls the
 * setters only after RunModal returns true, so a cancelled form or one that could not be created
 * writes nothing. The stored and the typed skin path both pass through ResolveSkinFile, while the
 * CC settings make the round trip without a field of their own.
 */
#include "Velmo/Audio/Plugin/GUI/PluginSettingsDialog.h"

#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

#include <cstdio>
#include <string>

namespace Velmo::Audio::Plugin
{

namespace
{
using CCSettingsVector = DSP::TDynamicCollection<CMIDICCSetting, IMIDICCSetting>;

// Takes over a text buffer that must come from new[], so the caller may not use the pointer
// afterwards. Null gives an empty string.
std::string TakeSettingsText(char* text)
{
    std::string copy = text != nullptr ? text : "";
    delete[] text;
    return copy;
}

std::string FormatNumber(double value)
{
    // The longest %g result is far shorter than 64 characters. It keeps six significant digits:
    // 60.0 becomes "60" and 59.94 stays "59.94".
    char text[64];
    CoreUtilities::CScopedCLocale cLocale; // read back by ParseFieldNumber
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// The dialog's window size in pixels.
constexpr int DialogWidth = 695;
constexpr int DialogHeight = 510;
} // namespace

CPluginSettingsDialog::CPluginSettingsDialog(IAudioPluginDefaultSettings& settings, int inputCount, int outputCount,
                                             const char* dataFolder)
    : settings(settings), inputCount(inputCount > 0 ? inputCount : 0), outputCount(outputCount > 0 ? outputCount : 0),
      dataFolder(dataFolder ? dataFolder : "")
{
}

std::string CPluginSettingsDialog::ResolveSkinFile(const std::string& path, const char* dataFolder)
{
    // An empty path stays empty instead of being joined to the data folder, because Show tests for
    // empty to pick a fallback.
    if (path.empty())
        return path;
    Core::CCharString resolved(path.c_str());
    if (dataFolder && *dataFolder)
        System::MakeAbsolutePath(resolved, dataFolder);
    else
        System::NormalizePath(resolved);
    return resolved.GetCString() ? resolved.GetCString() : "";
}

bool CPluginSettingsDialog::Show(Win32::HWND owner)
{
    // What the dialog starts from.
    CCSettingsVector inputs(inputCount);
    CCSettingsVector outputs(outputCount);
    settings.GetInputCCSettings(inputs);
    settings.GetOutputCCSettings(outputs);
    const bool midiOut = settings.IsMidiOutForInputParamsEnabled();
    const double refreshRate = settings.GetOutputRefreshRate();
    char* text = nullptr;
    settings.GetSkinFile(&text);
    std::string skinFile = ResolveSkinFile(TakeSettingsText(text), dataFolder.c_str());
    // The default replaces the path shown, so confirming without an edit stores the default.
    if (skinFile.empty() || !System::FileExists(skinFile.c_str()))
    {
        text = nullptr;
        settings.GetDefaultSkinFile(&text);
        skinFile = TakeSettingsText(text);
    }

    CModalFormWindow form("Global Settings", DialogWidth, DialogHeight);
    if (!form.Create(owner))
        return false;
    form.AddLabel(20, 24, 160, "Skin file:");
    form.AddEdit(SkinFileId, 190, 24, 470, skinFile);
    form.AddLabel(20, 60, 160, "Output refresh rate (Hz):");
    form.AddEdit(RefreshRateId, 190, 60, 100, FormatNumber(refreshRate));
    form.AddCheckBox(MidiOutId, 20, 96, 400, "Send input parameter changes as MIDI", midiOut);
    if (!form.RunModal())
        return false;

    // A cleared field keeps the path the form opened with, which may be the default rather than
    // the stored one.
    std::string chosenSkin = ResolveSkinFile(form.GetText(SkinFileId), dataFolder.c_str());
    if (chosenSkin.empty())
        chosenSkin = skinFile;
    const double chosenRate =
        ParseFieldNumber(form.GetText(RefreshRateId), MinRefreshRate, MaxRefreshRate, refreshRate, "Output refresh rate");
    settings.SetInputCCSettings(inputs);
    settings.SetOutputCCSettings(outputs);
    settings.SetSkinFile(chosenSkin.c_str());
    settings.SetOutputRefreshRate(chosenRate);
    settings.SetMidiOutForInputParamsEnabled(form.IsChecked(MidiOutId));
    settings.Save();
    return true;
}

} // namespace Velmo::Audio::Plugin

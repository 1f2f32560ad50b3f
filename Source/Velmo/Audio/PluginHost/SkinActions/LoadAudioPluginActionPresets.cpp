// The running plug-in's own preset files ("Load Preset...", "Save Preset As..."), the last
// preset file remembered as the next dialog's start, and the impulse-response capture of the
// slot ("Capture As Impulse").

#include <filesystem>
#include <string>
#include <system_error>

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/PluginHost/PresetFileInfo.h"
#include "Velmo/DataModel/FileLoader.h"
#include "Velmo/DataModel/FileSaver.h"
#include "Velmo/GUI/Dialogs/FileDialog.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/MessageBoxes.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

// A file dialog's answer, freed when it goes.
struct SDialogPath
{
    char* text = nullptr;
    ~SDialogPath() { delete[] text; }
};

// The dialog starts on the last preset file while it exists, else in the default folder, and
// offers the filter as its single file type.
void PrepareDialog(GUI::Dialogs::CFileDialog& dialog, const std::string& lastPath, const IPresetFileInfo* info)
{
    std::error_code error;
    if (!lastPath.empty() && std::filesystem::is_regular_file(lastPath, error))
        dialog.SetFileName(lastPath.c_str());
    else if (info && !info->GetDefaultFolder().empty())
        dialog.SetInitialDirectory(info->GetDefaultFolder().c_str());
    if (const char* filter = info ? info->GetFilter() : nullptr)
        dialog.AddFileType(filter, filter);
}

// "*.fxp;*.fxb" gives "fxp".
std::string DefaultExtension(const char* filter)
{
    std::string first = filter ? filter : "";
    first = first.substr(0, first.find(';'));
    for (size_t at = first.find("*."); at != std::string::npos; at = first.find("*."))
        first.erase(at, 2);
    return first;
}

} // namespace

void CLoadAudioPluginAction::LoadPresetFile()
{
    if (!GetSlotValue() || !InstanceRuns())
        return;
    DataModel::IFileLoader* loader = plugin->GetValue()->GetPresetFileLoader();
    if (!loader)
        return;
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle("Open Preset File");
    dialog.SetFileMustExist(true);
    PrepareDialog(dialog, lastPresetPath, dynamic_cast<const IPresetFileInfo*>(loader));
    SDialogPath path;
    if (!dialog.Show(widget, &path.text) || !path.text)
        return;
    loader->Load(path.text);
    lastPresetPath = path.text;
}

void CLoadAudioPluginAction::SavePresetFileAs()
{
    if (!GetSlotValue() || !InstanceRuns())
        return;
    DataModel::IFileSaver* saver = plugin->GetValue()->GetPresetFileSaver();
    if (!saver)
        return;
    const auto* info = dynamic_cast<const IPresetFileInfo*>(saver);
    GUI::Dialogs::CFileSaveDialog dialog;
    dialog.SetTitle("Save Preset File");
    dialog.SetFileMustExist(false);
    dialog.SetDefaultExtension(DefaultExtension(info ? info->GetFilter() : nullptr).c_str());
    PrepareDialog(dialog, lastPresetPath, info);
    SDialogPath path;
    if (!dialog.Show(widget, &path.text) || !path.text)
        return;
    saver->Save(path.text);
    lastPresetPath = path.text;
}

void CLoadAudioPluginAction::CaptureAsImpulse()
{
    if (!InstanceRuns())
        return;
    impulseCapture.Execute();
    if (impulseCapture.GetLastResult() == ECaptureResult::Written)
    {
        if (messageString)
            DataModel::SetInCapture(messageString, ("Impulse response saved to " + impulseCapture.GetLastPath()).c_str());
        return;
    }
    const std::string& why = impulseCapture.GetLastMessage();
    if (why.empty())
        return;
    if (widget)
        GUI::Dialogs::ShowErrorMessageBox(widget->GetTopLevelWindow(), why.c_str(), "Impulse Response Capture Failed");
    else if (messageString)
        DataModel::SetInCapture(messageString, why.c_str());
}

} // namespace Velmo::Audio::PluginHost

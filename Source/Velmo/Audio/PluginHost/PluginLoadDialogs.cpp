/*
 * Asks the user to pick one plug-in out of several, reports failed loads, and supplies the
 * window-based dialogs that do both. SelectShellPlugin and ShowLoadError reach a dialog only
 * through the platform's dialog provider, and write their text to the diagnostic log when it
 * answers DialogUnavailable. InstallPluginLoadDialogs registers one static provider there and
 * routes the VSTHost chooser and error reporter to the same object, so it has to run before those
 * paths can show these windows.
 */
#include "Velmo/Audio/PluginHost/PluginLoadDialogs.h"

#include <memory>
#include <string>
#include <vector>

#include "Platform/Shell/Dialogs.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/Plugin/GUI/DropDownDialog.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::PluginHost
{

IAudioPluginPropertyValue* SelectShellPlugin(void* parent, IShellCandidates& candidates, const char* kindName)
{
    // Owns every value made, so whichever return is taken, the ones not released are destroyed
    // with the vector.
    std::vector<std::unique_ptr<IAudioPluginPropertyValue>> made;
    // Candidates that yield null are skipped, so positions in `made` can differ from candidate
    // indices: if candidate 1 of 0..2 fails, position 1 holds candidate 2.
    for (int i = 0; i < candidates.GetCount(); ++i)
        if (IAudioPluginPropertyValue* value = candidates.Create(i))
            made.emplace_back(value);
    if (made.empty())
        return nullptr;
    if (made.size() == 1)
        return made[0].release();

    const std::string title = std::string(kindName ? kindName : "") + " Plug-In Shell - Select";
    const char* prompt = "Please select the plug-in to insert:";
    std::vector<std::string> names;
    for (const auto& value : made)
        names.emplace_back(value->GetPluginName().GetCString());
    // Stays -1 unless the dialog sets it, which the range check below treats as no choice.
    int chosen = -1;
    const int answer = Platform::GetDialogProvider().ShowDropDownDialog(parent, title.c_str(), prompt, names, chosen);
    // Only logs; the check that follows then returns null, since the answer is not DialogOk.
    if (answer == Platform::DialogUnavailable)
    {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "%s: %s %s (no dialog available: cancelled)",
                                     title.c_str(), prompt, list.c_str());
    }
    // The index comes from the provider, so it is checked against `made` before use even when the
    // answer is Ok.
    if (answer != Platform::DialogOk || chosen < 0 || size_t(chosen) >= made.size())
        return nullptr;
    return made[size_t(chosen)].release();
}

void ShowLoadError(void* owner, const char* moduleName, const char* kindName)
{
    const std::string text = std::string("Could not load \"") + (moduleName ? moduleName : "") +
                             "\"\n\nPlease check that this is a compatible 64-bit Intel " + (kindName ? kindName : "") +
                             " plug-in.";
    const char* title = "Error Loading the Plug-In";
    if (Platform::GetDialogProvider().ShowMessageBox(owner, title, text.c_str()) == Platform::DialogUnavailable)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s: %s", title, text.c_str());
}

namespace
{
// Without an owner, takes the calling thread's active window, which may itself be null.
Win32::HWND DialogOwner(void* owner)
{
    return owner != nullptr ? static_cast<Win32::HWND>(owner) : Win32::GetActiveWindow();
}

// The window layer's dialogs, modal on the calling thread.
class CWindowDialogProvider : public Platform::IDialogProvider
{
public:
    int ShowMessageBox(void* owner, const char* title, const char* text) override
    {
        // The text comes before the title here, the reverse of this method's own parameters.
        Win32::MessageBoxUtf8(DialogOwner(owner), text, title, Win32::MB_OK | Win32::MB_ICONERROR);
        return Platform::DialogOk;
    }
    int ShowDropDownDialog(void* owner, const char* title, const char* prompt, const std::vector<std::string>& items,
                           int& chosen) override
    {
        Plugin::CDropDownDialog dialog(title != nullptr ? title : "", prompt != nullptr ? prompt : "", items);
        return dialog.Show(DialogOwner(owner), chosen) ? Platform::DialogOk : Platform::DialogCancel;
    }
};
} // namespace

void InstallPluginLoadDialogs()
{
    // Static because its address is handed out and the captureless callbacks below use it after
    // this function has returned.
    static CWindowDialogProvider provider;
    Platform::SetDialogProvider(&provider);
    VSTHost::SetHostedPluginChooser([](const char* title, const char* prompt, const std::vector<std::string>& names) {
        int chosen = -1;
        // Anything but Ok becomes -1, whatever the dialog left in `chosen`.
        if (provider.ShowDropDownDialog(nullptr, title, prompt, names, chosen) != Platform::DialogOk)
            return -1;
        return chosen;
    });
    VSTHost::SetHostedPluginErrorReporter(
        [](const char* caption, const char* text) { provider.ShowMessageBox(nullptr, caption, text); });
}

} // namespace Velmo::Audio::PluginHost

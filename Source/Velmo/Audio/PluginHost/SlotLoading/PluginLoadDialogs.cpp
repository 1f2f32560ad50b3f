/*
 * Puts plug-in loading's questions and errors on screen as modal windows. InstallPluginLoadDialogs
 * hands one provider object to the platform and registers two callbacks with VSTHost that call the
 * same object. The callbacks name no owner, so DialogOwner ties their windows to the one active at
 * that moment.
 */
#include "Velmo/Audio/PluginHost/SlotLoading/PluginLoadDialogs.h"

#include <string>
#include <vector>

#include "Platform/Shell/Dialogs.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/GUI/Dialogs/DropDownDialog.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"

namespace Velmo::Audio::PluginHost
{

namespace
{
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
    // Static storage keeps the address handed over valid after this function returns and lets both
    // lambdas use the object without capturing it.
    static CWindowDialogProvider provider;
    Platform::SetDialogProvider(&provider);
    VSTHost::SetHostedPluginChooser([](const char* title, const char* prompt, const std::vector<std::string>& names) {
        int chosen = -1;
        // A cancelled dialog gives -1 even if `chosen` was already written to.
        if (provider.ShowDropDownDialog(nullptr, title, prompt, names, chosen) != Platform::DialogOk)
            return -1;
        return chosen;
    });
    VSTHost::SetHostedPluginErrorReporter(
        [](const char* caption, const char* text) { provider.ShowMessageBox(nullptr, caption, text); });
}

} // namespace Velmo::Audio::PluginHost

#include "Velmo/Audio/PluginHost/PluginLoadDialogs.h"

#include <memory>
#include <string>
#include <vector>

#include "Platform/Shell/Dialogs.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::PluginHost
{

IAudioPluginPropertyValue* SelectShellPlugin(void* parent, IShellCandidates& candidates, const char* kindName)
{
    std::vector<std::unique_ptr<IAudioPluginPropertyValue>> made;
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
    int chosen = -1;
    const int answer = Platform::GetDialogProvider().ShowDropDownDialog(parent, title.c_str(), prompt, names, chosen);
    if (answer == Platform::DialogUnavailable)
    {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "%s: %s %s (no dialog available: cancelled)",
                                     title.c_str(), prompt, list.c_str());
    }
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

} // namespace Velmo::Audio::PluginHost

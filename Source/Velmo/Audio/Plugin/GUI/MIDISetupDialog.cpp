#include "Velmo/Audio/Plugin/GUI/MIDISetupDialog.h"

#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

#include <algorithm>
#include <string>

namespace Velmo::Audio::Plugin
{

CMIDISetupDialog::CMIDISetupDialog(IMIDIController& controller, const IPluginGUIConnections::InputParams* params)
    : controller(controller), params(params)
{
}

bool CMIDISetupDialog::Show(Win32::HWND owner)
{
    Containers::IVector<IMIDICCSetting>& settings = controller.GetInputCCSettings();
    const int rows = std::min(settings.GetCount(), MaxRows);
    constexpr int RowPitch = 26;
    CModalFormWindow form("MIDI Setup", 560, 120 + RowPitch * (rows + 1));
    if (!form.Create(owner))
        return false;
    form.AddLabel(20, 16, 220, "Parameter");
    form.AddLabel(250, 16, 80, "Channel");
    form.AddLabel(340, 16, 80, "CC");
    for (int row = 0; row < rows; ++row)
    {
        const IMIDICCSetting* setting = settings.GetAt(row);
        if (setting == nullptr)
            continue;
        std::string name = "Parameter " + std::to_string(row);
        if (params != nullptr && row < params->GetCount() && params->GetAt(row) != nullptr)
            if (const char* text = params->GetAt(row)->GetInfo().GetName(); text != nullptr && *text != '\0')
                name = text;
        const int y = 16 + RowPitch * (row + 1);
        form.AddCheckBox(EnabledIdBase + row, 20, y, 220, name.c_str(), setting->IsMIDIEnabled());
        form.AddEdit(ChannelIdBase + row, 250, y, 70, std::to_string(setting->GetChannel()));
        form.AddEdit(NumberIdBase + row, 340, y, 70, std::to_string(setting->GetNumber()));
    }
    if (!form.RunModal())
        return false;
    for (int row = 0; row < rows; ++row)
    {
        IMIDICCSetting* setting = settings.GetAt(row);
        if (setting == nullptr)
            continue;
        const bool enabled = form.IsChecked(EnabledIdBase + row);
        const int channel =
            int(ParseFieldNumber(form.GetText(ChannelIdBase + row), 0, 16, setting->GetChannel(), "MIDI channel"));
        const int number =
            int(ParseFieldNumber(form.GetText(NumberIdBase + row), 0, 127, setting->GetNumber(), "MIDI controller"));
        if (enabled != setting->IsMIDIEnabled())
            setting->SetMIDIEnabled(enabled);
        if (channel != setting->GetChannel())
            setting->SetChannel(channel);
        if (number != setting->GetNumber())
            setting->SetNumber(number);
    }
    return true;
}

} // namespace Velmo::Audio::Plugin

#pragma once

// The modal dialog in which the user edits the audio routing of one hosted plug-in: how many
// of its inputs and outputs are used ("Automatic" or a count), which host channel feeds each
// hosted input and receives each hosted output, and whether host outputs that no hosted
// output feeds are muted. It edits a processor I/O map that the opener owns (normally a copy
// of the slot value's map) live; the opener keeps the copy only when DoModal returns true.
//
// Threads: the GUI thread that runs it; Ok and Cancel are posted to the window's own thread.
// The map and the processor are borrowed and must outlive the window. Not copyable.

#include <memory>
#include <string>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/GUI/Window.h"

namespace Velmo::Audio::DSP
{
class CProcessorIOMap;
}
namespace Velmo::Audio::Plugin
{
class IAudioProcessor;
}
namespace Velmo::GUI::Widgets
{
class CDropDownList;
}
namespace Velmo::DataModel::GUIWidgets
{
class CGUISysParamCheckBox;
class CGUISysParamDropDownList;
}

namespace Velmo::Audio::PluginHost
{

class CAudioPluginIOWindow : public GUI::CWindow
{
public:
    using CountParam = DataModel::Objects::TCaptureValueWrapper<DSP::CProcessorIOMap, DataModel::Objects::IConstParamInfo,
                                                                DataModel::Objects::CParamInfo, int, int>;
    using MuteParam = DataModel::Objects::TCaptureValueWrapper<DSP::CProcessorIOMap, DataModel::Objects::IConstParamInfo,
                                                               DataModel::Objects::CParamInfo, bool, bool>;

    // `hostInputs` and `hostOutputs`: the host channels the channel lists offer.
    CAudioPluginIOWindow(DSP::CProcessorIOMap& map, Plugin::IAudioProcessor& processor, int hostInputs,
                         int hostOutputs);
    ~CAudioPluginIOWindow() override;
    CAudioPluginIOWindow(const CAudioPluginIOWindow&) = delete;
    CAudioPluginIOWindow& operator=(const CAudioPluginIOWindow&) = delete;

    // Creates the window owned by `parent` (may be null) and centred over it, shows it and runs
    // it modally with the owner disabled; true when the user chose Ok.
    bool DoModal(Win32::HWND parent);
    using CWindow::DoModal;
    bool GetResult() const { return result; }

    // A dialog window holding the controls.
    bool Create(Win32::HWND parent) override;
    // Escape cancels, as Cancel does.
    void HandleNativeEvent(GUI::INativeEvent& event) override;

    // The controls, for whoever plays the user. Ok and Cancel carry the dialog identifiers
    // (Win32::kDialogOkId, kDialogCancelId): a modal answer choosing either presses it.
    DataModel::GUIWidgets::CGUISysParamDropDownList* GetCountList(bool inputs) const;
    GUI::Widgets::CDropDownList* GetChannelList(bool inputs, int index) const;
    DataModel::GUIWidgets::CGUISysParamCheckBox* GetMuteCheckBox() const;
    GUI::IWidget* GetButton(bool ok) const;
    // Whether the channel column of that side, and its line `index`, are shown.
    bool IsColumnShown(bool inputs) const;
    bool IsLineShown(bool inputs, int index) const;

private:
    class CControls;
    class CListCommand;

    void BuildContents();
    // The window's client area takes the size of the layout of its controls.
    void FitToLayout();
    void OnCountChanged();
    void OnChannelSelected(bool inputs, int index);
    void OnOk();
    void OnCancel();
    void Finish(bool ok);
    void RefreshVisibility();
    void RefreshLists();

    DSP::CProcessorIOMap& map;
    Plugin::IAudioProcessor& processor;
    int hostInputs;
    int hostOutputs;
    CountParam inputsCountParam;
    CountParam outputsCountParam;
    MuteParam muteParam;
    std::unique_ptr<CControls> controls;
    Core::TCommand<CAudioPluginIOWindow> countCommand{this, &CAudioPluginIOWindow::OnCountChanged};
    Core::TCommand<CAudioPluginIOWindow> fitCommand{this, &CAudioPluginIOWindow::FitToLayout};
    Core::TCommand<CAudioPluginIOWindow> okCommand{this, &CAudioPluginIOWindow::OnOk};
    Core::TCommand<CAudioPluginIOWindow> cancelCommand{this, &CAudioPluginIOWindow::OnCancel};
    bool result = false;
    bool refreshing = false;
};

} // namespace Velmo::Audio::PluginHost

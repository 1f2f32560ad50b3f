#include "Velmo/Audio/PluginHost/PluginIOWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/ProcessorIOMap.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/GUIWidgets/GUISysControls.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/GUI/ReflectedMessages.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/GUI/Widgets/DropDownList.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::Audio::PluginHost
{

using namespace Win32;
using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamDropDownList;
using GUI::Widgets::CDropDownList;

namespace
{

// Layout, in logical pixels.
constexpr int kMargin = 10;
constexpr int kRowHeight = 26;
constexpr int kLabelWidth = 100;
constexpr int kCountListWidth = 160;
constexpr int kNumberWidth = 30;
constexpr int kChannelListWidth = 120;
constexpr int kColumnWidth = kNumberWidth + 5 + kChannelListWidth + 20;
constexpr int kButtonWidth = 80;
constexpr int kControlHeight = 22;

std::string Format(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The channel count of a side of an I/O configuration.
int CountOf(const DSP::IIOConfiguration& configuration, bool inputs)
{
    return inputs ? configuration.GetInputs().GetCount() : configuration.GetOutputs().GetCount();
}

// The texts of a count list: "Automatic (n)" while the map is automatic (n: the processor's
// current count), "Automatic" otherwise, then "1 Input", "2 Inputs", ...
class CCountText : public DataModel::Objects::IParamValueToText
{
public:
    CCountText(const DSP::CProcessorIOMap& map, Plugin::IAudioProcessor& processor, bool inputs)
        : map(map), processor(processor), inputs(inputs)
    {
    }
    void ValueToText(double value, char** text) const override
    {
        const int count = static_cast<int>(std::lround(value));
        std::string shown;
        if (count < 0)
        {
            const int mapped = inputs ? map.GetInputsCount() : map.GetOutputsCount();
            shown = mapped < 0 ? Format("Automatic (%d)", CountOf(processor.GetCurrentIOConfiguration(), inputs))
                               : std::string("Automatic");
        }
        else
        {
            shown = Format(inputs ? "%d Inputs" : "%d Outputs", count);
            if (count == 1)
                shown.pop_back();
        }
        *text = CoreUtilities::DuplicateString(shown.c_str());
    }
    bool TextToValue(const char*, double*) const override { return false; }
    IParamValueToText* Clone() const override { return new CCountText(map, processor, inputs); }

private:
    const DSP::CProcessorIOMap& map;
    Plugin::IAudioProcessor& processor;
    bool inputs;
};

// A text label (a "Static" control).
class CLabel : public GUI::CWidget
{
public:
    explicit CLabel(std::string text) : text(std::move(text)) {}
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return RegisterSystemControlClasses() &&
               CreateNativeWindow(0, "Static", text.c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, &parent);
    }

private:
    std::string text;
};

// A push button that runs a command when clicked.
class CPushButton : public GUI::CWidget
{
public:
    CPushButton(std::string text, Core::ICommand& command) : text(std::move(text)), command(command) {}
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return RegisterSystemControlClasses() &&
               CreateNativeWindow(0, "Button", text.c_str(), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, &parent);
    }
    void HandleNativeEvent(GUI::INativeEvent& event) override
    {
        const bool click = event.GetMessage() == GUI::kReflectedMessageBase + WM_COMMAND &&
                           HIWORD(event.GetWParam()) == BN_CLICKED;
        CWidget::HandleNativeEvent(event);
        if (click)
            command.Execute();
    }

private:
    std::string text;
    Core::ICommand& command;
};

// The window's client area: a plain child window that holds the controls.
class CPanel : public GUI::CWidget
{
public:
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return CreateChildWindow(parent.GetNativeHandle(), true, false, 0);
    }
    // Its class has no background of its own: it paints the dialog's face.
    void HandleNativeEvent(GUI::INativeEvent& event) override
    {
        if (event.GetMessage() == WM_ERASEBKGND && event.GetNativeHandle() == handle)
        {
            RECT client{};
            Win32::GetClientRect(handle, &client);
            Win32::FillRect(reinterpret_cast<HDC>(event.GetWParam()), &client, GetSysColorBrush(COLOR_BTNFACE));
            event.SetResult(1);
            return;
        }
        CWidget::HandleNativeEvent(event);
    }
};

void Place(GUI::CWidget& widget, int x, int y, int width, int height)
{
    widget.SetPosition(Core::C2DPoint(x, y));
    widget.SetSize(Core::C2DSize(width, height));
}

} // namespace

// One selection handler per channel list.
class CAudioPluginIOWindow::CListCommand : public Core::ICommand
{
public:
    CListCommand(CAudioPluginIOWindow& window, bool inputs, int index) : window(window), inputs(inputs), index(index) {}
    void Execute() override { window.OnChannelSelected(inputs, index); }

private:
    CAudioPluginIOWindow& window;
    bool inputs;
    int index;
};

class CAudioPluginIOWindow::CControls
{
public:
    // A side's controls: its count row and its channel column.
    struct SSide
    {
        std::unique_ptr<CLabel> countLabel;
        std::unique_ptr<CGUISysParamDropDownList> countList;
        std::unique_ptr<CLabel> header;
        std::vector<std::unique_ptr<CLabel>> numbers;
        std::vector<std::unique_ptr<CDropDownList>> lists;
        std::vector<std::unique_ptr<CListCommand>> commands;
    };

    ~CControls()
    {
        for (SSide* side : {&inputs, &outputs})
        {
            for (size_t i = 0; i < side->lists.size(); ++i)
                side->lists[i]->GetSelectionChangedEvent().RemoveListener(*side->commands[i]);
            if (side->countList)
                side->countList->GetParamControl().SetParam(nullptr);
        }
        if (mute)
            mute->GetParamControl().SetParam(nullptr);
    }

    // Declared first: the controls, its children, go before it.
    CPanel panel;
    SSide inputs;
    SSide outputs;
    std::unique_ptr<CGUISysParamCheckBox> mute;
    std::unique_ptr<CPushButton> ok;
    std::unique_ptr<CPushButton> cancel;
};

CAudioPluginIOWindow::CAudioPluginIOWindow(DSP::CProcessorIOMap& map, Plugin::IAudioProcessor& processor,
                                           int hostInputs, int hostOutputs)
    : map(map),
      processor(processor),
      hostInputs(std::max(hostInputs, 0)),
      hostOutputs(std::max(hostOutputs, 0)),
      inputsCountParam(&map, &DSP::CProcessorIOMap::GetInputsCount, &DSP::CProcessorIOMap::SetInputsCount),
      outputsCountParam(&map, &DSP::CProcessorIOMap::GetOutputsCount, &DSP::CProcessorIOMap::SetOutputsCount),
      muteParam(&map, &DSP::CProcessorIOMap::GetMuteUnusedChannels, &DSP::CProcessorIOMap::SetMuteUnusedChannels)
{
    const DSP::IProcessInfo& info = processor.GetProcessInfo();
    for (const bool inputs : {true, false})
    {
        DataModel::Objects::CParamInfo& count = (inputs ? inputsCountParam : outputsCountParam).GetInfo();
        count.SetName(inputs ? "Audio Inputs" : "Audio Outputs");
        count.SetType(1);
        count.SetMin(-1);
        count.SetMax(CountOf(info, inputs));
        count.SetDefault(-1);
        count.SetValueToText(new CCountText(map, processor, inputs), 1);
    }
    DataModel::Objects::CParamInfo& mute = muteParam.GetInfo();
    mute.SetName("Mute unused channels");
    mute.SetType(0);
    mute.SetMin(0);
    mute.SetMax(1);
    mute.SetDefault(0);
    inputsCountParam.GetValueChangedEvent().AddListener(countCommand);
    outputsCountParam.GetValueChangedEvent().AddListener(countCommand);
}

CAudioPluginIOWindow::~CAudioPluginIOWindow()
{
    inputsCountParam.GetValueChangedEvent().RemoveListener(countCommand);
    outputsCountParam.GetValueChangedEvent().RemoveListener(countCommand);
    // The native window and its controls go before the params they are bound to.
    if (const HWND saved = handle)
    {
        DetachWindow();
        DestroyWindow(saved);
    }
    controls.reset();
}

bool CAudioPluginIOWindow::Create(HWND parent)
{
    controls.reset();
    if (!CreateWithDialogClass(parent, 0))
        return false;
    BuildContents();
    return true;
}

void CAudioPluginIOWindow::BuildContents()
{
    controls = std::make_unique<CControls>();
    CControls& c = *controls;
    const DSP::IProcessInfo& info = processor.GetProcessInfo();
    const int maxInputs = CountOf(info, true);
    const int maxOutputs = CountOf(info, false);
    const int lines = std::max(maxInputs, maxOutputs);
    const int columnsTop = kMargin + 2 * kRowHeight + 8;
    const int muteTop = columnsTop + kRowHeight + lines * kRowHeight + 8;
    const int buttonsTop = muteTop + kRowHeight + 8;
    const int width = std::max(kMargin * 2 + kLabelWidth + kCountListWidth, kMargin * 2 + 2 * kColumnWidth);
    Place(c.panel, 0, 0, width, buttonsTop + kControlHeight + kMargin + 4);
    if (!c.panel.CreateInWindow(*this))
        return;

    for (const bool inputs : {true, false})
    {
        CControls::SSide& side = inputs ? c.inputs : c.outputs;
        const int row = kMargin + (inputs ? 0 : kRowHeight);
        side.countLabel = std::make_unique<CLabel>(inputs ? "Audio Inputs:" : "Audio Outputs:");
        Place(*side.countLabel, kMargin, row + 3, kLabelWidth, 18);
        side.countLabel->CreateAsChild(c.panel);
        side.countList = std::make_unique<CGUISysParamDropDownList>();
        side.countList->GetParamControl().SetParam(inputs ? &inputsCountParam : &outputsCountParam);
        Place(*side.countList, kMargin + kLabelWidth, row, kCountListWidth, kControlHeight);
        side.countList->CreateAsChild(c.panel);

        const int left = kMargin + (inputs ? 0 : kColumnWidth);
        side.header = std::make_unique<CLabel>(inputs ? "Input Channels" : "Output Channels");
        Place(*side.header, left, columnsTop, kColumnWidth - 10, 18);
        side.header->CreateAsChild(c.panel);
        const int count = inputs ? maxInputs : maxOutputs;
        for (int i = 0; i < count; ++i)
        {
            const int top = columnsTop + kRowHeight * (i + 1);
            auto number = std::make_unique<CLabel>(Format("%02d.", i + 1));
            Place(*number, left, top + 3, kNumberWidth, 18);
            number->CreateAsChild(c.panel);
            auto list = std::make_unique<CDropDownList>();
            Place(*list, left + kNumberWidth + 5, top, kChannelListWidth, kControlHeight);
            list->CreateAsChild(c.panel);
            side.commands.push_back(std::make_unique<CListCommand>(*this, inputs, i));
            list->GetSelectionChangedEvent().AddListener(*side.commands.back());
            side.numbers.push_back(std::move(number));
            side.lists.push_back(std::move(list));
        }
    }

    c.mute = std::make_unique<CGUISysParamCheckBox>();
    c.mute->GetParamControl().SetParam(&muteParam);
    Place(*c.mute, kMargin, muteTop, 2 * kColumnWidth - 10, 18);
    c.mute->CreateAsChild(c.panel);
    c.ok = std::make_unique<CPushButton>("Ok", okCommand);
    Place(*c.ok, kMargin, buttonsTop, kButtonWidth, kControlHeight + 2);
    c.ok->CreateAsChild(c.panel);
    c.cancel = std::make_unique<CPushButton>("Cancel", cancelCommand);
    Place(*c.cancel, kMargin + kButtonWidth + 10, buttonsTop, kButtonWidth, kControlHeight + 2);
    c.cancel->CreateAsChild(c.panel);

    RefreshVisibility();
    RefreshLists();
}

void CAudioPluginIOWindow::OnCountChanged()
{
    if (!controls)
        return;
    RefreshVisibility();
    RefreshLists();
}

void CAudioPluginIOWindow::RefreshVisibility()
{
    for (const bool inputs : {true, false})
    {
        CControls::SSide& side = inputs ? controls->inputs : controls->outputs;
        const int count = inputs ? map.GetInputsCount() : map.GetOutputsCount();
        side.header->Show(count > 0);
        for (size_t i = 0; i < side.lists.size(); ++i)
        {
            const bool shown = static_cast<int>(i) < count;
            side.numbers[i]->Show(shown);
            side.lists[i]->Show(shown);
        }
    }
}

void CAudioPluginIOWindow::RefreshLists()
{
    refreshing = true;
    for (const bool inputs : {true, false})
    {
        CControls::SSide& side = inputs ? controls->inputs : controls->outputs;
        const int channels = inputs ? hostInputs : hostOutputs;
        for (size_t i = 0; i < side.lists.size(); ++i)
        {
            CDropDownList& list = *side.lists[i];
            list.RemoveAllItems();
            list.AddItem("None");
            for (int channel = 1; channel <= channels; ++channel)
                list.AddItem(Format("Channel %d", channel).c_str());
            const int stored = inputs ? map.GetInputChannel(static_cast<int>(i)) : map.GetOutputChannel(static_cast<int>(i));
            // A channel beyond the host's shows "None" and stays stored.
            const int item = stored + 1;
            list.Select(item >= 0 && item < list.GetItemCount() ? item : 0);
        }
    }
    refreshing = false;
}

void CAudioPluginIOWindow::OnChannelSelected(bool inputs, int index)
{
    if (refreshing || !controls)
        return;
    const CControls::SSide& side = inputs ? controls->inputs : controls->outputs;
    const int item = side.lists[static_cast<size_t>(index)]->GetSelection();
    if (item < 0)
        return;
    if (inputs)
        map.SetInputChannel(index, item - 1);
    else
        map.SetOutputChannel(index, item - 1);
}

void CAudioPluginIOWindow::OnOk()
{
    Finish(true);
}

void CAudioPluginIOWindow::OnCancel()
{
    Finish(false);
}

void CAudioPluginIOWindow::Finish(bool ok)
{
    // Posted, so that the button's own click handling ends before its window goes.
    struct CClose : Core::ICommand
    {
        CClose(CAudioPluginIOWindow& window, bool ok) : window(window), ok(ok) {}
        void Execute() override
        {
            window.result = ok;
            window.EndModal();
            window.Destroy();
        }
        CAudioPluginIOWindow& window;
        bool ok;
    };
    GetThreadInvoker().InvokeAsync(new CClose(*this, ok), 1);
}

bool CAudioPluginIOWindow::DoModal(HWND parent)
{
    result = false;
    // Made hidden: it shows once it has its size and place, so that a window manager takes it
    // in there rather than where it was made.
    Show(false);
    if (!Create(parent))
        return false;
    const HWND window = handle;
    // Over the window it edits a plug-in of, as the other dialogs open.
    if (parent != nullptr)
        GUI::CenterWindowOnOwner(*this);
    const HWND owner = GetWindow(window, GW_OWNER);
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    Show(true);
    GUI::CText title;
    GUI::GetWindowTextUtf8(window, title);
    // The modal loop of the window layer gives the controls the dialog keyboard (Tab between
    // them, Escape to the window).
    const ModalWindowEnd end =
        RunModalWindow(window, title.GetCString(), [this, window] { return handle == window && IsWindow(window); });
    if (end != ModalWindowEnd::Finished && handle == window)
    {
        // Dismissed as by the close box, or a quit message for the thread's own loop.
        result = false;
        Destroy();
    }
    if (ownerWasEnabled)
    {
        EnableWindow(owner, TRUE);
        SetFocus(owner);
    }
    return result;
}

void CAudioPluginIOWindow::HandleNativeEvent(GUI::INativeEvent& event)
{
    if (event.GetMessage() == WM_KEYDOWN && event.GetNativeHandle() == handle &&
        event.GetWParam() == static_cast<WPARAM>(VK_ESCAPE))
    {
        OnCancel();
        event.SetResult(0);
        return;
    }
    CWindow::HandleNativeEvent(event);
}

CGUISysParamDropDownList* CAudioPluginIOWindow::GetCountList(bool inputs) const
{
    return controls ? (inputs ? controls->inputs : controls->outputs).countList.get() : nullptr;
}

CDropDownList* CAudioPluginIOWindow::GetChannelList(bool inputs, int index) const
{
    if (!controls)
        return nullptr;
    const CControls::SSide& side = inputs ? controls->inputs : controls->outputs;
    return index >= 0 && static_cast<size_t>(index) < side.lists.size() ? side.lists[static_cast<size_t>(index)].get()
                                                                          : nullptr;
}

CGUISysParamCheckBox* CAudioPluginIOWindow::GetMuteCheckBox() const
{
    return controls ? controls->mute.get() : nullptr;
}

GUI::IWidget* CAudioPluginIOWindow::GetButton(bool ok) const
{
    return controls ? (ok ? controls->ok.get() : controls->cancel.get()) : nullptr;
}

bool CAudioPluginIOWindow::IsColumnShown(bool inputs) const
{
    return controls && (inputs ? controls->inputs : controls->outputs).header->IsShown();
}

bool CAudioPluginIOWindow::IsLineShown(bool inputs, int index) const
{
    const CDropDownList* list = GetChannelList(inputs, index);
    return list != nullptr && list->IsShown();
}

} // namespace Velmo::Audio::PluginHost

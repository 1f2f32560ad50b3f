#include "Velmo/Audio/PluginHost/PluginIOWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/GUIWidgets/GUISysControls.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/GUIWidgets/TextLightWidget.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/GUI/ReflectedMessages.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/GUI/WidgetLayoutCell.h"
#include "Velmo/Layout/GroupLayoutCell.h"
#include "Velmo/Layout/LayoutOptions.h"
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

// Sizes of the native controls and spacing, in logical pixels; the labels take the size of
// their text in their font, and the layout cells arrange everything around them.
constexpr int kMargin = 10;
constexpr int kSpacing = 6;
constexpr int kCountListWidth = 160;
constexpr int kChannelListWidth = 120;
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

// The dialog's face colour, that of the system brush its body is painted with.
Core::CColor FaceColor()
{
    LOGBRUSH brush{};
    if (GetObjectW(GetSysColorBrush(COLOR_BTNFACE), sizeof brush, &brush) != 0)
        return Core::CColor(GetRValue(brush.lbColor), GetGValue(brush.lbColor), GetBValue(brush.lbColor));
    return Core::CColor(240, 240, 240);
}

// A label: a text light widget that takes the size of its text in its font, in the native
// widget that hosts it (which follows that size, and so does its layout cell).
class CLabel : public GUI::CLightWidgetAdapter
{
public:
    explicit CLabel(const std::string& text) : CLightWidgetAdapter(new GUI::LightWidgets::CTextLightWidget(false, true), 1)
    {
        label.GetTextDrawer().SetBackgroundColor(FaceColor());
        label.GetText().SetValue(text.c_str());
    }

private:
    GUI::LightWidgets::CTextLightWidget& label = dynamic_cast<GUI::LightWidgets::CTextLightWidget&>(*GetRootWidget());
};

// A push button that runs a command when clicked. It carries its dialog identifier (Ok's,
// Cancel's), by which whoever plays the user names the button to press.
class CPushButton : public GUI::CWidget
{
public:
    CPushButton(std::string text, int id, Core::ICommand& command) : text(std::move(text)), id(id), command(command) {}
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        if (!RegisterSystemControlClasses() ||
            !CreateNativeWindow(0, "Button", text.c_str(), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, &parent))
            return false;
        SetWindowLongPtrW(handle, GWLP_ID, id);
        return true;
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
    int id;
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

void SizeControl(GUI::CWidget& widget, int width, int height)
{
    widget.SetSize(Core::C2DSize(width, height));
}

// The layout cell of a native control (its size is the control's own).
GUI::CWidgetLayoutCell* CellOf(GUI::CWidget& widget)
{
    return new GUI::CWidgetLayoutCell(&widget, 0, 0, 0, Layout::CGroupLayoutCell::kRow);
}

Layout::CGroupLayoutCell* Group(int type, int spacing)
{
    return new Layout::CGroupLayoutCell(0, 0, 0, 0, spacing, type);
}

// Left in a column, centred on the line of a row.
const Layout::CLayoutOptions& Leading()
{
    static const Layout::CLayoutOptions options = [] {
        Layout::CLayoutOptions left;
        left.SetHAlign(0);
        return left;
    }();
    return options;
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
        // The column's cell and its lines' (owned by the layout).
        Layout::ILayoutCell* column = nullptr;
        std::vector<Layout::ILayoutCell*> lines;
    };

    ~CControls()
    {
        // The cells go before the widgets they place.
        layout.reset();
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
    std::unique_ptr<Layout::CGroupLayoutCell> layout;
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
    if (!c.panel.CreateInWindow(*this))
        return;
    const auto create = [&c](GUI::CWidget& widget) { widget.CreateAsChild(c.panel); };

    // A column: the two count rows, the channel columns side by side, the mute switch, the
    // buttons.
    c.layout.reset(new Layout::CGroupLayoutCell(0, 0, kMargin, kMargin, kSpacing + 2, Layout::CGroupLayoutCell::kColumn));
    Layout::CGroupLayoutCell* columns = Group(Layout::CGroupLayoutCell::kRow, 3 * kSpacing);
    for (const bool inputs : {true, false})
    {
        CControls::SSide& side = inputs ? c.inputs : c.outputs;
        Layout::CGroupLayoutCell* row = Group(Layout::CGroupLayoutCell::kRow, kSpacing);
        side.countLabel = std::make_unique<CLabel>(inputs ? "Audio Inputs:" : "Audio Outputs:");
        create(*side.countLabel);
        side.countList = std::make_unique<CGUISysParamDropDownList>();
        side.countList->GetParamControl().SetParam(inputs ? &inputsCountParam : &outputsCountParam);
        SizeControl(*side.countList, kCountListWidth, kControlHeight);
        create(*side.countList);
        row->AddChild(CellOf(*side.countLabel), Layout::CLayoutOptions(), 1);
        row->AddChild(CellOf(*side.countList), Layout::CLayoutOptions(), 1);
        c.layout->AddChild(row, Leading(), 1);

        Layout::CGroupLayoutCell* column = Group(Layout::CGroupLayoutCell::kColumn, kSpacing);
        side.header = std::make_unique<CLabel>(inputs ? "Input Channels" : "Output Channels");
        create(*side.header);
        column->AddChild(CellOf(*side.header), Leading(), 1);
        const int count = CountOf(info, inputs);
        for (int i = 0; i < count; ++i)
        {
            Layout::CGroupLayoutCell* line = Group(Layout::CGroupLayoutCell::kRow, kSpacing);
            auto number = std::make_unique<CLabel>(Format("%02d.", i + 1));
            create(*number);
            auto list = std::make_unique<CDropDownList>();
            SizeControl(*list, kChannelListWidth, kControlHeight);
            create(*list);
            side.commands.push_back(std::make_unique<CListCommand>(*this, inputs, i));
            list->GetSelectionChangedEvent().AddListener(*side.commands.back());
            line->AddChild(CellOf(*number), Layout::CLayoutOptions(), 1);
            line->AddChild(CellOf(*list), Layout::CLayoutOptions(), 1);
            column->AddChild(line, Leading(), 1);
            side.lines.push_back(line);
            side.numbers.push_back(std::move(number));
            side.lists.push_back(std::move(list));
        }
        Layout::CLayoutOptions top;
        top.SetVAlign(0);
        columns->AddChild(column, top, 1);
        side.column = column;
    }
    c.layout->AddChild(columns, Leading(), 1);

    c.mute = std::make_unique<CGUISysParamCheckBox>();
    c.mute->GetParamControl().SetParam(&muteParam);
    SizeControl(*c.mute, 2 * kCountListWidth, 18);
    create(*c.mute);
    c.layout->AddChild(CellOf(*c.mute), Leading(), 1);
    Layout::CGroupLayoutCell* buttons = Group(Layout::CGroupLayoutCell::kRow, kSpacing);
    c.ok = std::make_unique<CPushButton>("Ok", kDialogOkId, okCommand);
    c.cancel = std::make_unique<CPushButton>("Cancel", kDialogCancelId, cancelCommand);
    for (CPushButton* button : {c.ok.get(), c.cancel.get()})
    {
        SizeControl(*button, kButtonWidth, kControlHeight + 2);
        create(*button);
        buttons->AddChild(CellOf(*button), Layout::CLayoutOptions(), 1);
    }
    c.layout->AddChild(buttons, Leading(), 1);

    RefreshVisibility();
    RefreshLists();
    c.layout->LayoutAt(Core::C2DDoublePoint(0.0, 0.0));
    c.layout->SetLayoutEnabled(true, true);
    FitToLayout();
    c.layout->GetSizeChangedEvent().AddListener(fitCommand);
}

void CAudioPluginIOWindow::FitToLayout()
{
    if (!controls || !controls->layout)
        return;
    // The panel and the window's client area take the layout's size (the largest it had, so
    // that showing the channel columns never crops them and hiding them never jumps).
    const Core::C2DSize size = controls->layout->GetSize();
    const Core::C2DSize now = controls->panel.GetSize();
    const Core::C2DSize fitted(std::max(size.width, now.width), std::max(size.height, now.height));
    if (fitted == now)
        return;
    controls->panel.SetSize(fitted);
    if (handle != nullptr)
    {
        RECT client{}, window{};
        Win32::GetClientRect(handle, &client);
        Win32::GetWindowRect(handle, &window);
        const int width = fitted.width + (window.right - window.left) - (client.right - client.left);
        const int height = fitted.height + (window.bottom - window.top) - (client.bottom - client.top);
        Win32::SetWindowPos(handle, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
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
        if (side.column != nullptr)
            side.column->Show(count > 0);
        for (size_t i = 0; i < side.lines.size(); ++i)
            side.lines[i]->Show(static_cast<int>(i) < count);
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
    Show(true);
    GUI::CText title;
    GUI::GetWindowTextUtf8(window, title);
    // The modal run of the window layer holds the owner and gives the controls the dialog
    // keyboard (Tab between them, Escape to the window).
    const ModalWindowEnd end =
        RunModalWindow(window, title.GetCString(), [this, window] { return handle == window && IsWindow(window); });
    if (end != ModalWindowEnd::Finished && handle == window)
    {
        // Dismissed after a refused answer, or a quit message for the thread's own loop.
        result = false;
        Destroy();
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
    const Layout::ILayoutCell* column = controls ? (inputs ? controls->inputs : controls->outputs).column : nullptr;
    return column != nullptr && column->IsVisible();
}

bool CAudioPluginIOWindow::IsLineShown(bool inputs, int index) const
{
    if (!controls || index < 0)
        return false;
    const CControls::SSide& side = inputs ? controls->inputs : controls->outputs;
    return static_cast<size_t>(index) < side.lines.size() && side.lines[static_cast<size_t>(index)]->IsVisible();
}

} // namespace Velmo::Audio::PluginHost

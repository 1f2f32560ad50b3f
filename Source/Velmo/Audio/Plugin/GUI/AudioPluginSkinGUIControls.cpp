// The editor's controls as found at a point of the screen (for its menu and for tests that
// play a user), and MIDI learn of its input params.
#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/Audio/Plugin/GUI/MIDISetupDialog.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginInternalsInterfaces.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ButtonKinds.h"
#include "Velmo/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <string>

namespace Velmo::Audio::Plugin
{

namespace
{
// The word the editor names a kind of param widget by.
const char* KindName(DataModel::GUIWidgets::IParamControlWidget::EKind kind)
{
    using EKind = DataModel::GUIWidgets::IParamControlWidget::EKind;
    switch (kind)
    {
    case EKind::kKnob:
        return "knob";
    case EKind::kSlider:
        return "slider";
    case EKind::kButton:
        return "button";
    case EKind::kSwitch:
        return "switch";
    case EKind::kList:
        return "list";
    case EKind::kNumber:
        return "number";
    case EKind::kPad:
        return "pad";
    }
    return "other";
}
} // namespace

GUI::ILightWidget* CAudioPluginSkinGUI::WidgetAt(int screenX, int screenY) const
{
    const Win32::HWND window = GetWindow();
    GUI::ILightWidget* root = window != nullptr ? skinWidget->GetLightWidget() : nullptr;
    if (root == nullptr)
        return nullptr;
    // The root's coordinates are the window's client coordinates, as for the window's dispatch.
    Win32::POINT origin{0, 0};
    Win32::ClientToScreen(window, &origin);
    Win32::RECT client{};
    Win32::GetClientRect(window, &client);
    const Core::C2DPoint point(screenX - origin.x, screenY - origin.y);
    if (point.x < client.left || point.y < client.top || point.x >= client.right || point.y >= client.bottom)
        return nullptr;
    return GUI::CLightWidgetAdapter::FindMouseWidget(root, point);
}

int CAudioPluginSkinGUI::InputParamIndex(DataModel::Controls::CParamControl& control) const
{
    const DataModel::Controls::IWritableParamObject* param = control.GetParam();
    const auto* params = connections.GetInputParams();
    if (param == nullptr || params == nullptr)
        return -1;
    auto& objects = skinWidget->GetSkinData().GetSkinModel().GetObjects();
    for (int i = 0; i < params->GetCount(); ++i)
    {
        const std::string id = "dsp.input" + std::to_string(i);
        Runtime::IDynamicObject* object = objects.Find(id.c_str());
        const auto* input = object != nullptr ? static_cast<DataModel::ICaptureParam*>(
                                                    object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                                              : nullptr;
        if (input != nullptr && static_cast<const DataModel::Controls::IWritableParamObject*>(input) == param)
            return i;
    }
    return -1;
}

Win32::HWND CAudioPluginSkinGUI::NativeControlAt(int screenX, int screenY) const
{
    return NativeControlOf(Win32::WindowFromPoint(Win32::POINT{screenX, screenY}));
}

Win32::HWND CAudioPluginSkinGUI::NativeControlOf(Win32::HWND hit) const
{
    const Win32::HWND window = GetWindow();
    return window != nullptr && hit != nullptr && hit != window && Win32::IsChild(window, hit) ? hit : nullptr;
}

DataModel::GUIWidgets::IParamControlWidget* CAudioPluginSkinGUI::ParamWidgetAt(int screenX, int screenY) const
{
    using DataModel::GUIWidgets::IParamControlWidget;
    if (const Win32::HWND native = NativeControlAt(screenX, screenY))
        return dynamic_cast<IParamControlWidget*>(GUI::GetWidgetOfWindow(native));
    return dynamic_cast<IParamControlWidget*>(WidgetAt(screenX, screenY));
}

std::string CAudioPluginSkinGUI::DescribeParamWidget(DataModel::GUIWidgets::IParamControlWidget& control) const
{
    const std::string kind = KindName(control.GetParamWidgetKind());
    // A pad is named by the first of its params that is an input.
    for (int i = 0; i < control.GetParamControlsCount(); ++i)
        if (const int index = InputParamIndex(control.GetParamControlAt(i)); index >= 0)
            return kind + " dsp.input" + std::to_string(index);
    return kind;
}

std::string CAudioPluginSkinGUI::DescribeControlAt(int screenX, int screenY) const
{
    if (GetWindow() == nullptr)
        return {};
    return DescribeControlAt(screenX, screenY, Win32::WindowFromPoint(Win32::POINT{screenX, screenY}));
}

// Each hit test walks the skin's widgets: the window under the point is found once (the
// caller may have found it already) and the light widget there at most once.
std::string CAudioPluginSkinGUI::DescribeControlAt(int screenX, int screenY, Win32::HWND hit) const
{
    using DataModel::GUIWidgets::IParamControlWidget;
    if (GetWindow() == nullptr)
        return {};
    const Win32::HWND native = NativeControlOf(hit);
    GUI::ILightWidget* widget = native == nullptr ? WidgetAt(screenX, screenY) : nullptr;
    IParamControlWidget* control = native != nullptr
                                       ? dynamic_cast<IParamControlWidget*>(GUI::GetWidgetOfWindow(native))
                                       : dynamic_cast<IParamControlWidget*>(widget);
    if (control != nullptr)
        return DescribeParamWidget(*control);
    // Another edit box lying over the skin's own drawing is named by where it is.
    if (native != nullptr)
    {
        Win32::WCHAR name[64] = {};
        Win32::GetClassNameW(native, name, 64);
        if (std::u16string(reinterpret_cast<const char16_t*>(name)) == u"Edit")
        {
            Win32::RECT box{};
            Win32::GetWindowRect(native, &box);
            return "edit " + std::to_string(box.left) + "," + std::to_string(box.top);
        }
        widget = WidgetAt(screenX, screenY);
    }
    // The skin's own background takes what no control does (the editor's menu).
    if (widget == nullptr || widget == skinWidget->GetLightWidget())
        return {};
    return dynamic_cast<DataModel::GUIWidgets::CActionButtonKind*>(widget) != nullptr ? "action" : "other";
}

int CAudioPluginSkinGUI::GetInputParamAt(int screenX, int screenY) const
{
    using EKind = DataModel::GUIWidgets::IParamControlWidget::EKind;
    DataModel::GUIWidgets::IParamControlWidget* control = ParamWidgetAt(screenX, screenY);
    // Knobs and sliders give their right click to the editor's menu and its MIDI Learn; the
    // other kinds keep their own (a button's push, a list's reset).
    if (control == nullptr ||
        (control->GetParamWidgetKind() != EKind::kKnob && control->GetParamWidgetKind() != EKind::kSlider))
        return -1;
    DataModel::Controls::CParamControl* learned = control->GetLearnControl();
    return learned != nullptr ? InputParamIndex(*learned) : -1;
}

bool CAudioPluginSkinGUI::StartLearn(int index, bool once)
{
    StopLearn();
    IMIDIController* controller = connections.GetMIDIController();
    if (controller == nullptr || index < 0 || index >= controller->GetInputCCSettings().GetCount() ||
        GetLoadedSkinFile().empty())
        return false;
    learnIndex = index;
    learnOnce = once;
    learnDone = false;
    learnMessage = std::make_unique<CConstMIDICCMessageTimerProxy>(
        controller->GetLastCCMessage(), skinWidget->GetSkinData().GetSkinModel().GetTimerProvider());
    learnMessage->GetChangedEvent().AddListener(learnCommand);
    return true;
}

void CAudioPluginSkinGUI::StopLearn()
{
    if (learnMessage != nullptr)
        learnMessage->GetChangedEvent().RemoveListener(learnCommand);
    learnMessage.reset();
    learnIndex = -1;
    learnDone = false;
}

// On the GUI thread, from the message's timer copy; a learn that ends is stopped at the next
// idle, outside the copy's own notification.
void CAudioPluginSkinGUI::OnLearnMessage()
{
    IMIDIController* controller = connections.GetMIDIController();
    if (learnDone || learnMessage == nullptr || controller == nullptr ||
        learnIndex >= controller->GetInputCCSettings().GetCount())
        return;
    IMIDICCSetting* setting = controller->GetInputCCSettings().GetAt(learnIndex);
    if (setting == nullptr)
        return;
    setting->SetType(0);
    setting->SetChannel(learnMessage->GetChannel());
    setting->SetNumber(learnMessage->GetNumber());
    setting->SetMIDIEnabled(true);
    learnDone = learnOnce;
    OnMIDISettingChanged();
}

bool CAudioPluginSkinGUI::ShowMIDISetupDialog()
{
    IMIDIController* controller = connections.GetMIDIController();
    if (controller == nullptr)
        return false;
    CMIDISetupDialog dialog(*controller, connections.GetInputParams());
    if (!dialog.Show(GetWindow()))
        return false;
    OnMIDISettingChanged();
    return true;
}

} // namespace Velmo::Audio::Plugin

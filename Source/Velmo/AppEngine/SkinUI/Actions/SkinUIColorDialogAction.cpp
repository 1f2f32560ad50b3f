/*
 * Lets a modal colour dialog edit three model params live. Connect finds the params by id and the
 * skin's capture targets, and Execute turns the current values into the dialog's start colour and
 * opens it inside a begin and end capture. While the dialog runs, the callback writes each colour
 * it is given straight into the params. The callback's three pointers are the state shared by
 * these steps, so clearing them in Disconnect also stops the writes of an open dialog.
 */
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIColorDialogAction.h"

#include <algorithm>
#include <initializer_list>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngine::GUIActions
{

namespace
{

// A null action, or one that is no command, is skipped: the cast gives null for both.
void RunAction(DataModel::Objects::IConstAction* action)
{
    if (auto* command = dynamic_cast<Core::ICommand*>(action))
        command->Execute();
}

// The param's value as a colour byte, rounded to nearest.
unsigned char ColourByte(const DataModel::ICaptureParam& param)
{
    const float scaled = static_cast<float>(param.GetValue()) * 255.0f;
    // NaN fails both comparisons and gives 0.
    const float limited = scaled >= 0.0f ? std::min(scaled, 255.0f) : 0.0f;
    // Adding a half before the cut rounds: 0.5 gives 127.5, then 128. The limit at 255 keeps 1.0
    // at 255.5, which is cut to 255 and still fits the byte.
    return static_cast<unsigned char>(limited + 0.5f);
}

} // namespace

bool CGuiCaptureTargets::ConnectGuiCaptureTargets(IAppModelConnect& model)
{
    using DataModel::Objects::IConstAction;
    beginCapture = GetObjectById<IConstAction>(model, "gui.BeginCapture", nullptr, "");
    endCapture = GetObjectById<IConstAction>(model, "gui.EndCapture", nullptr, "");
    Runtime::IDynamicObject* host = model.GetObject("velmoUI.widget");
    widget = host != nullptr ? static_cast<GUI::IWidget*>(host->GetInterface(DataModel::InterfaceIds::Widget)) : nullptr;
    return true;
}

void CLaunchColorDialogAction::CColorCallback::OnColorChanged(const GUI::Dialogs::RGB& colour)
{
    // About 1/255: byte 128 becomes roughly 0.502, which ColourByte turns back into 128.
    const float unit = 0.003921569f;
    if (red != nullptr)
        red->SetValue(static_cast<float>(colour.red) * unit);
    if (green != nullptr)
        green->SetValue(static_cast<float>(colour.green) * unit);
    if (blue != nullptr)
        blue->SetValue(static_cast<float>(colour.blue) * unit);
}

bool CLaunchColorDialogAction::Connect(IAppModelConnect& model)
{
    targets.ConnectGuiCaptureTargets(model);
    if (colorId.empty())
        return false;
    Core::IMessageLog* log = GetMessageLog();
    const auto param = [&](const char* suffix) {
        return GetObjectById<DataModel::ICaptureParam>(model, (colorId + suffix).c_str(), log, "writable param");
    };
    // All three are looked up before the result is decided, so a missing one does not keep the
    // others from being tried.
    callback.red = param(".r");
    callback.green = param(".g");
    callback.blue = param(".b");
    return callback.red != nullptr && callback.green != nullptr && callback.blue != nullptr;
}

void CLaunchColorDialogAction::Disconnect()
{
    callback.red = callback.green = callback.blue = nullptr;
    targets.Clear();
    running = false;
}

void CLaunchColorDialogAction::Execute()
{
    if (running || callback.red == nullptr || callback.green == nullptr || callback.blue == nullptr)
        return;
    running = true;
    // A cancel puts back the exact values, not their bytes: cancelling changes nothing.
    const double startValues[3] = {callback.red->GetValue(), callback.green->GetValue(), callback.blue->GetValue()};
    const GUI::Dialogs::RGB start{ColourByte(*callback.red), ColourByte(*callback.green), ColourByte(*callback.blue)};
    // The skin's gesture opens before the params' captures and closes after them, so the whole
    // edit lies inside it.
    RunAction(targets.beginCapture);
    GUI::Dialogs::CColorDialog dialog;
    dialog.SetInitialColour(&start);
    callback.red->BeginCapture();
    callback.green->BeginCapture();
    callback.blue->BeginCapture();
    // The dialog runs the thread's messages: a Disconnect meanwhile clears the params, so each
    // use below looks at them again.
    const bool chosen = dialog.Show(targets.widget, &callback);
    DataModel::ICaptureParam* const params[3] = {callback.red, callback.green, callback.blue};
    for (int i = 0; i < 3; ++i)
        if (params[i] != nullptr && !chosen)
            params[i]->SetValue(startValues[i]);
    // The captures end only after the start values are back, so a cancel's restore still belongs
    // to the same edit.
    for (DataModel::ICaptureParam* param : params)
        if (param != nullptr)
            param->EndCapture();
    RunAction(targets.endCapture);
    running = false;
}

ICustomAction* CLaunchColorDialogActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return new CLaunchColorDialogAction(UIAttributeTables::ReadText(attributes, GUIActions::ActionRules::kColorId));
}

} // namespace Velmo::AppEngine::GUIActions

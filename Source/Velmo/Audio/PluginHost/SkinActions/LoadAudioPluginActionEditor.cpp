// The slot's editor window: created on first use, opened on the running plug-in's editor (or
// the generic editor made from a skin), kept in two-way agreement with the show-editor and
// position params, re-attached when the skin's widget changes, hidden while the skin sleeps;
// and the small modal string editor of "Rename...".

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/DataModel/Controls/BaseStringViewer.h"
#include "Velmo/GUI/Dialogs/GUISysStringFineEditDialog.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginActionDetail.h"
#include "Velmo/Audio/PluginHost/PluginEditorScaling.h"
#include "Velmo/Audio/PluginHost/PluginEditorWidget.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

constexpr int UnsetPixel = 9999999;
// The caption of the window "Rename..." opens.
constexpr const char* RenameTitle = "Rename";

// A position param's value as a whole pixel, halves away from zero; unset when it is not a
// usable number.
int PositionOf(const DataModel::ICaptureParam& param)
{
    const double value = param.GetValue();
    if (!std::isfinite(value) || std::fabs(value) >= double(UnsetPixel))
        return UnsetPixel;
    return GUI::RoundHalfAway(value);
}

} // namespace

bool CLoadAudioPluginAction::IsEditorWindowShown() const
{
    return editorWindow && editorWindow->GetNativeHandle() != nullptr;
}

bool CLoadAudioPluginAction::IsEditorShown() const
{
    if (showEditorParam)
        return showEditorParam->GetValue() != 0.0;
    return IsEditorWindowShown();
}

void CLoadAudioPluginAction::HideEditorWindow()
{
    if (IsEditorWindowShown())
        editorWindow->Destroy();
}

void CLoadAudioPluginAction::ShowEditorWindowWhenAlive()
{
    if (editorWindow)
        editorWindow->Show(SlotIsAlive());
}

void CLoadAudioPluginAction::RaiseEditorWindow()
{
    if (!IsEditorWindowShown())
        return;
    if (alwaysOnTop && alwaysOnTop->GetValue() != 0.0)
        editorWindow->SetTopMost();
    else
        editorWindow->BringToFront();
}

void CLoadAudioPluginAction::DeleteEditorWindow()
{
    if (!editorWindow)
        return;
    editorWindow->GetClosedByUserEvent().RemoveListener(editorClosed);
    editorWindow->GetMovedEvent().RemoveListener(editorMoved);
    editorWindow.reset();
}

void CLoadAudioPluginAction::ShowEditor(bool show, bool updateParam)
{
    if (InstanceRuns())
    {
        if (show && widget)
            OpenEditorWindow();
        else
            HideEditorWindow();
    }
    if (showEditorParam && updateParam)
    {
        showParamEcho = false;
        DataModel::SetInCapture(showEditorParam, show && InstanceRuns() ? 1.0 : 0.0);
        showParamEcho = true;
    }
}

Plugin::IPluginEditor* CLoadAudioPluginAction::GetEditorOrGeneric(Plugin::IAudioPlugin& instance)
{
    Plugin::IPluginEditor* own = instance.GetEditor();
    if (own || genericEditorSkinPath.empty())
        return own;
    if (!genericEditor)
    {
        const double zoomValue = zoom ? zoom->GetValue() : 100.0;
        const double scale = std::isfinite(zoomValue) && zoomValue > 0.0 ? zoomValue * 0.01 : 1.0;
        if (makeGeneric)
            genericEditor = makeGeneric(scale);
        if (!genericEditor)
            return nullptr;
        genericEditor->SetPlugin(&instance);
        genericEditor->SetSkinFile(genericEditorSkinPath.c_str());
    }
    return &genericEditor->GetEditor();
}

void CLoadAudioPluginAction::OpenEditorWindow()
{
    if (!InstanceRuns())
        return;
    Plugin::IAudioPlugin* instance = plugin->GetValue();
    if (!editorWindow)
    {
        editorWindow = std::make_unique<CPluginEditorWindow>(widget);
        editorWindow->GetClosedByUserEvent().AddListener(editorClosed);
        editorWindow->GetMovedEvent().AddListener(editorMoved);
        editorWindow->SetTitlePrefix(displayPrefix.c_str());
    }
    editorWindow->Show(false);
    bool autoScale = false;
    if (pluginPropertyConst)
        if (const auto* scaling = static_cast<const IPluginEditorScaling*>(
                pluginPropertyConst->GetValue().GetInterface(IPluginEditorScaling::InterfaceId)))
            autoScale = scaling->GetAutoScale();
    editorWindow->GetMovedEvent().RemoveListener(editorMoved);
    editorWindow->OpenEditor(GetEditorOrGeneric(*instance), &instance->GetProductInfo(), widget, autoScale);
    RaiseEditorWindow();
    editorWindow->GetMovedEvent().AddListener(editorMoved);
    PlaceEditorWindow();
    if (const char* custom = customNameString ? customNameString->GetValue() : nullptr; custom && *custom)
        editorWindow->SetTitlePrefix((displayPrefix + custom + " / ").c_str());
    ShowEditorWindowWhenAlive();
}

void CLoadAudioPluginAction::PlaceEditorWindow()
{
    if (!editorWindow || !SlotIsAlive())
        return;
    const Core::C2DPoint current = editorWindow->GetPosition();
    Core::C2DPoint target = current;
    if (hPositionParam)
        target.x = PositionOf(*hPositionParam);
    if (vPositionParam)
        target.y = PositionOf(*vPositionParam);
    const bool set = hPositionParam && target.x != UnsetPixel && (!vPositionParam || target.y != UnsetPixel);
    if (set)
        target = GUI::ClampToVirtualScreen(Core::C2DRectangle(target, editorWindow->GetSize()));
    // Without position params the editor opens beside the skin's window, not over it.
    const bool unbound = !hPositionParam && !vPositionParam;
    if (target == current && !unbound)
        return;
    editorWindow->GetMovedEvent().RemoveListener(editorMoved);
    if (unbound)
        editorWindow->PlaceBesideOwner();
    else if (target.x == UnsetPixel || target.y == UnsetPixel)
        GUI::CenterWindowOnOwner(*editorWindow);
    else
        editorWindow->SetPosition(target);
    editorWindow->GetMovedEvent().AddListener(editorMoved);
}

void CLoadAudioPluginAction::OnEditorMoved()
{
    if (!editorWindow)
        return;
    const Core::C2DPoint position = editorWindow->GetPosition();
    // The params follow the window without moving it back.
    for (Param* param : {hPositionParam, vPositionParam})
        if (param)
            param->GetValueChangedEvent().RemoveListener(positionChanged);
    DataModel::SetInCapture(hPositionParam, position.x);
    DataModel::SetInCapture(vPositionParam, position.y);
    for (Param* param : {hPositionParam, vPositionParam})
        if (param)
            param->GetValueChangedEvent().AddListener(positionChanged);
}

void CLoadAudioPluginAction::OnEditorClosed()
{
    if (!showEditorParam)
        return;
    showParamEcho = false;
    {
        Detail::CLockScope lock(modelLock);
        DataModel::SetInCapture(showEditorParam, 0.0);
    }
    showParamEcho = true;
}

void CLoadAudioPluginAction::OnShowEditorParamChanged()
{
    if (!showEditorParam || !showParamEcho || !InstanceRuns())
        return;
    if (showEditorParam->GetValue() != 0.0 && widget)
        OpenEditorWindow();
    else
        HideEditorWindow();
}

void CLoadAudioPluginAction::OnWidgetEventReattach()
{
    if (IsEditorShown() && !IsEditorWindowShown())
    {
        ShowEditorOrReportError(true, true);
        return;
    }
    const Win32::HWND top = widget ? widget->GetTopLevelWindow() : nullptr;
    if (!IsEditorWindowShown() || !top)
        return;
    editorWindow->GetMovedEvent().RemoveListener(editorMoved);
    editorWindow->SetOwner(top);
    RaiseEditorWindow();
    editorWindow->GetMovedEvent().AddListener(editorMoved);
    PlaceEditorWindow();
    ShowEditorWindowWhenAlive();
}

void CLoadAudioPluginAction::OnWidgetEventReopen()
{
    if (editorWindow && widget && IsEditorShown())
        OpenEditorWindow();
}

void CLoadAudioPluginAction::OnWidgetEventClose() { HideEditorWindow(); }

void CLoadAudioPluginAction::OnDelayedLoadDone()
{
    if (!IsEditorWindowShown())
        ShowEditorOrReportError(true, true);
}

// ---------------------------------------------------------------------------------------------
// Rename

void CLoadAudioPluginAction::Rename()
{
    if (!customNameString || !widget)
        return;
    renameDialog.reset();
    renameControl = std::make_unique<DataModel::Controls::CStringControl>(customNameString);
    renameDialog = std::make_unique<DataModel::GUIWidgets::CGUISysStringFineEditDialog>(*renameControl);
    auto* dialog = renameDialog.get();
    if (!dialog->Create(widget->GetTopLevelWindow(), RenameTitle))
        return;
    const Win32::HWND handle = dialog->GetNativeHandle();
    // 120 pixels wide, or as wide as the window made itself for its title.
    Win32::RECT frame{};
    Win32::GetWindowRect(handle, &frame);
    Win32::SetWindowPos(handle, nullptr, 0, 0, std::max<int>(120, frame.right - frame.left), frame.bottom - frame.top,
                        Win32::SWP_NOMOVE | Win32::SWP_NOZORDER | Win32::SWP_NOACTIVATE);
    dialog->SetPosition(menuPoint);
    Win32::SetWindowPos(handle, Win32::HWND_TOP, 0, 0, 0, 0, Win32::SWP_NOMOVE | Win32::SWP_NOSIZE);

    // Modal until Enter, Escape or the close box hides it, on the layer's one modal run, which
    // shows it (its field taking the keyboard); the owner goes on taking input meanwhile. The
    // dialog destroys its window when it goes (a next rename, or this action going while the
    // loop runs), so the loop asks only the window. A quit message ends it and is posted again
    // for the thread's own loop.
    auto running = [handle] { return Win32::IsWindow(handle) && Win32::IsWindowVisible(handle); };
    if (Win32::RunModalWindow(handle, RenameTitle, running, false) == Win32::ModalWindowEnd::Dismissed &&
        Win32::IsWindow(handle))
        dialog->Show(false);
}

} // namespace Velmo::Audio::PluginHost

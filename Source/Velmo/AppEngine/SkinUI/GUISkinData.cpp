#include "Velmo/AppEngine/SkinUI/GUISkinData.h"

#include <algorithm>

#include "Velmo/GUIWidgets/SkinFontFiles.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/Win32ThreadInvokerBase.h"

namespace Velmo::AppEngine
{

void CRegisteredCommands::Add(Core::ICommand* command)
{
    if (command != nullptr)
        commands.push_back(command);
}

void CRegisteredCommands::Remove(Core::ICommand* command)
{
    if (runs == 0)
    {
        commands.erase(std::remove(commands.begin(), commands.end(), command), commands.end());
        return;
    }
    // A run is walking the list by position: the entry is only blanked.
    std::replace(commands.begin(), commands.end(), command, static_cast<Core::ICommand*>(nullptr));
}

void CRegisteredCommands::RunAll()
{
    ++runs;
    const std::size_t registered = commands.size();
    for (std::size_t i = 0; i < registered; ++i)
        if (Core::ICommand* command = commands[i])
            command->Execute();
    if (--runs == 0)
        commands.erase(std::remove(commands.begin(), commands.end(), nullptr), commands.end());
}

CGUISkinData::CGUISkinData(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
                           ISkinUI* parent, DataModel::Objects::ICustomPropertyInitFactory* hostModelObject,
                           Core::IMessageLog* log)
    : model(timerProvider, threadInvoker, hostModelObject),
      parentForwarding(this, &CGUISkinData::OnParentRunningChanged),
      captureBeginCommand(this, &CGUISkinData::OnCaptureBegin),
      captureEndCommand(this, &CGUISkinData::OnCaptureEnd),
      parentNotification(this, &CGUISkinData::OnParentNotification),
      closeForParent(this, &CGUISkinData::Close),
      log(log),
      parent(parent)
{
    model.SetMessageLog(log);
    if (parent != nullptr)
    {
        guiThreadInvoker = parent->GetGuiThreadInvoker();
        window = parent->GetWindow();
        parent->GetRunningChangedEvent().AddListener(parentForwarding);
        parent->AddRegisteredObject(&parentNotification);
        parent->AddChildCloseCommand(&closeForParent);
        loadedState.SetParent(&parent->GetLoadedState());
    }
}

CGUISkinData::~CGUISkinData()
{
    if (parent != nullptr)
    {
        parent->GetRunningChangedEvent().RemoveListener(parentForwarding);
        parent->RemoveRegisteredObject(&parentNotification);
        parent->RemoveChildCloseCommand(&closeForParent);
        loadedState.Detach();
    }
    // The captured objects are let go of before anything the skin made goes; Disconnect then
    // also takes this skin's list out of a parent's, which must not keep it.
    for (Core::IConstCapture* source : std::vector<Core::IConstCapture*>(captureSources))
        RemoveCaptureSource(*source);
    Clear();
    Disconnect();
    model.SetMessageLog(nullptr);
    // The model's objects go while this skin's own events still exist: some listen to them
    // (the model's "gui.capturing" follows this skin's capture).
    model.Clear();
}

Win32::HWND CGUISkinData::GetReportTarget() const
{
    if (window != nullptr)
        if (const Win32::HWND top = window->GetTopLevelWindow())
            return top;
    // A hidden invoker window is no owner for a box; the window that owns it is.
    const auto* invoker = dynamic_cast<const GUI::CWin32ThreadInvokerBase*>(model.GetThreadInvoker());
    const Win32::HWND delivery = invoker != nullptr ? invoker->GetWindow() : nullptr;
    if (delivery == nullptr)
        return nullptr;
    const Win32::HWND owner = Win32::GetAncestor(delivery, Win32::GA_ROOTOWNER);
    return owner != delivery ? owner : nullptr;
}

void CGUISkinData::SetParentOpenList(ISkinWidgetOpenList* list)
{
    if (parentOpenList != nullptr && parentOpenList != list)
        parentOpenList->RemoveOpenList(&openList);
    if (list == nullptr)
    {
        parentOpenList = nullptr;
        openList.Clear();
        return;
    }
    openList.SetOpen(list->IsOpen());
    if (parentOpenList != list)
        list->AddOpenList(&openList);
    parentOpenList = list;
}

void CGUISkinData::Close()
{
    for (const auto& command : closeCommands)
        command->Execute();
    for (const auto& widget : nativeWidgets)
        widget->Destroy();
    childCloseCommands.RunAll();
}

void CGUISkinData::AddChildCloseCommand(Core::ICommand* command)
{
    childCloseCommands.Add(command);
}

void CGUISkinData::RemoveChildCloseCommand(Core::ICommand* command)
{
    childCloseCommands.Remove(command);
}

void CGUISkinData::DeleteRootWidgets()
{
    // Hidden first, so that their going is not painted piece by piece; the widget that holds
    // them shows again once they are gone.
    GUI::IWidget* holder = nullptr;
    bool holderShown = false;
    for (const auto& widget : rootWidgets)
    {
        if (widget == rootWidgets.front())
        {
            holder = widget->GetParentWidget();
            holderShown = holder != nullptr && holder->IsShown();
        }
        widget->Show(false);
    }
    rootWidgets.clear();
    if (holder != nullptr && holderShown)
        holder->Show(true);
}

void CGUISkinData::Clear()
{
    Close();
    // A child's clear may delete other children (items of a collection inside a collection's
    // item go with the outer item's model): those are not run.
    registeredObjects.RunAll();
    model.Disconnect();
    // The disconnect commands unlink from the widgets and the releasables hold on to them:
    // both go before the widgets do.
    disconnectCommands.clear();
    releasables.clear();
    rootWidgets.clear();
    closeCommands.clear();
    nativeWidgets.clear();
    lightWidgets.clear();
    for (const std::string& path : fontFiles)
        CSkinFontFiles::Remove(path);
    fontFiles.clear();
}

void CGUISkinData::Disconnect()
{
    for (Core::IConstCapture* source : std::vector<Core::IConstCapture*>(captureSources))
        RemoveCaptureSource(*source);
    SetParentOpenList(nullptr);
    openList.Clear();
    model.Disconnect();
    loadedState.SetLoaded(false);
    // What the disconnect commands unlink from lives in the widgets: they run before those go.
    for (const auto& command : disconnectCommands)
        command->Execute();
    disconnectCommands.clear();
    DeleteRootWidgets();
    for (const auto& widget : lightWidgets)
        if (widget->GetParent() != nullptr)
            widget->SetParent(nullptr, 0, nullptr);
}

void CGUISkinData::AddFontFile(const char* path)
{
    if (path != nullptr && CSkinFontFiles::Add(path, log))
        fontFiles.emplace_back(path);
}

void CGUISkinData::AttachCaptureSource(Core::IConstCapture& source)
{
    AddCaptureSource(source);
    ConnectCaptureEnd(source);
}

void CGUISkinData::AddCaptureSource(Core::IConstCapture& source)
{
    captureSources.push_back(&source);
    source.GetCaptureBeginEvent().AddListener(captureBeginCommand);
}

void CGUISkinData::ConnectCaptureEnd(Core::IConstCapture& source)
{
    source.GetCaptureEndEvent().AddListener(captureEndCommand);
}

void CGUISkinData::RemoveCaptureSource(Core::IConstCapture& source)
{
    captureSources.erase(std::remove(captureSources.begin(), captureSources.end(), &source), captureSources.end());
    source.GetCaptureBeginEvent().RemoveListener(captureBeginCommand);
    source.GetCaptureEndEvent().RemoveListener(captureEndCommand);
}

void CGUISkinData::AddRegisteredObject(Core::ICommand* object)
{
    registeredObjects.Add(object);
}

void CGUISkinData::RemoveRegisteredObject(Core::ICommand* object)
{
    registeredObjects.Remove(object);
}

void CGUISkinData::OnCaptureBegin()
{
    if (++captureNesting == 1)
        captureBeginEvent.Notify();
}

void CGUISkinData::OnCaptureEnd()
{
    if (captureNesting <= 0)
        return;
    if (--captureNesting == 0)
        captureEndEvent.Notify();
}

void CGUISkinData::OnParentRunningChanged()
{
    if (running)
        runningChangedEvent.Notify();
}

void CGUISkinData::OnParentNotification()
{
    // The parent clears: so does this skin's content.
    Clear();
}

void CGUISkinData::SetRunning(bool on)
{
    if (on == running)
        return;
    running = on;
    model.Enable(on);
    runningChangedEvent.Notify();
}

} // namespace Velmo::AppEngine

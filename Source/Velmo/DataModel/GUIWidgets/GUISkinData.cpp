/*
 * Collects what a skin builds and tears it down in a fixed order, while linking nested skins into
 * a tree. The Add methods fill the lists, Close runs commands down the tree, and Disconnect and
 * Clear empty the lists. Capture events from registered objects feed one counter, and a change of
 * loaded state passes from a parent to its nested skins through the listener registered in the
 * constructor.
 */
#include "Velmo/DataModel/GUIWidgets/GUISkinData.h"

#include "Velmo/DataModel/GUIWidgets/SkinFontFiles.h"
#include "Velmo/GUI/LightWidget.h"

#include <algorithm>

namespace Velmo::AppEngine
{

CGUISkinData::CGUISkinData(CGUISkinData* parent, Core::IMessageLog* log) : parent(parent), log(log)
{
    if (parent)
    {
        parent->GetLoadedChangedEvent().AddListener(parentLoadedCommand);
        parent->AddChild(this);
    }
}

CGUISkinData::~CGUISkinData()
{
    // Disconnect goes first, so the widgets are out of their layouts and the parent has dropped
    // this skin before Clear runs the close commands. The root widgets are already destroyed by
    // then.
    Disconnect();
    Clear();
    // Nested skins can outlive this one. With a null parent their own LeaveParent returns early
    // instead of reaching into a destroyed object.
    for (CGUISkinData* child : children)
        child->parent = nullptr;
}

bool CGUISkinData::AddFontFile(const char* path)
{
    if (!path || !CSkinFontFiles::Add(path, log))
        return false;
    // Recorded only after a successful add, so Clear removes just the fonts this skin registered.
    fontFiles.emplace_back(path);
    return true;
}

void CGUISkinData::AddCloseCommand(Core::ICommand* command)
{
    if (command)
        closeCommands.emplace_back(command);
}

void CGUISkinData::AddLightWidget(GUI::ILightWidget* widget)
{
    if (widget)
        lightWidgets.push_back(widget);
}

void CGUISkinData::AddRootWidget(GUI::ILightWidget* widget)
{
    if (widget)
        rootWidgets.emplace_back(widget);
}

void CGUISkinData::AddDisconnectCommand(Core::ICommand* command)
{
    if (command)
        disconnectCommands.emplace_back(command);
}

void CGUISkinData::AddCapture(Core::IConstCapture* captured)
{
    if (!captured)
        return;
    captures.push_back(captured);
    captured->GetCaptureBeginEvent().AddListener(beginCommand);
    captured->GetCaptureEndEvent().AddListener(endCommand);
    // An object already capturing sent its begin event before we listened, so it is counted here;
    // its later end event then balances the count.
    if (captured->IsCapturing())
        BeginCapture();
}

void CGUISkinData::Close()
{
    // The commands stay in the list, so a further Close runs them again until Clear empties it.
    for (auto& command : closeCommands)
        command->Execute();
    // A nested skin may leave its parent while it closes.
    const std::vector<CGUISkinData*> nested = children;
    for (CGUISkinData* child : nested)
        child->Close();
}

void CGUISkinData::Clear()
{
    Close();
    for (auto& widget : rootWidgets)
    {
        // The parent must let go of the widget before it is destroyed, or it would keep a dangling
        // pointer.
        if (GUI::ILightWidget* parentWidget = widget->GetParent())
            parentWidget->RemoveChild(widget.get());
        widget.reset();
    }
    rootWidgets.clear();
    closeCommands.clear();
    lightWidgets.clear();
    for (const std::string& path : fontFiles)
        CSkinFontFiles::Remove(path);
    fontFiles.clear();
}

void CGUISkinData::Disconnect()
{
    for (auto& command : disconnectCommands)
        command->Execute();
    disconnectCommands.clear();
    for (GUI::ILightWidget* widget : lightWidgets)
        if (GUI::ILightWidget* parentWidget = widget->GetParent())
            parentWidget->RemoveChild(widget);
    lightWidgets.clear();
    if (!rootWidgets.empty())
    {
        // Read before the loop hides and removes the widgets, because the parent is shown again
        // afterwards only if it was shown at this point.
        GUI::ILightWidget* firstParent = rootWidgets.front()->GetParent();
        const bool shown = firstParent && firstParent->IsShown();
        for (auto& widget : rootWidgets)
        {
            widget->Show(false);
            if (GUI::ILightWidget* parentWidget = widget->GetParent())
                parentWidget->RemoveChild(widget.get());
        }
        rootWidgets.clear();
        if (firstParent && shown)
            firstParent->Show(true);
    }
    LeaveCaptures();
    LeaveParent();
}

void CGUISkinData::LeaveCaptures()
{
    for (Core::IConstCapture* captured : captures)
    {
        captured->GetCaptureBeginEvent().RemoveListener(beginCommand);
        captured->GetCaptureEndEvent().RemoveListener(endCommand);
    }
    captures.clear();
}

void CGUISkinData::LeaveParent()
{
    // The null check makes a second Disconnect harmless, which matters because the destructor
    // always calls it.
    if (!parent)
        return;
    parent->GetLoadedChangedEvent().RemoveListener(parentLoadedCommand);
    parent->RemoveChild(this);
    parent = nullptr;
}

void CGUISkinData::RemoveChild(CGUISkinData* child)
{
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

bool CGUISkinData::IsLoaded() const
{
    return loaded && (!parent || parent->IsLoaded());
}

void CGUISkinData::SetLoaded(bool newLoaded)
{
    if (newLoaded == loaded)
        return;
    // Listeners hear about the effective state, not the flag. Setting the flag under an unloaded
    // parent gives false before and after, so nothing fires; the event comes when the parent
    // loads.
    const bool before = IsLoaded();
    loaded = newLoaded;
    if (IsLoaded() != before)
        loadedChangedEvent.Notify();
}

void CGUISkinData::OnParentLoadedChanged()
{
    // With its own flag off this skin is unloaded whatever the parent does, so only a skin with
    // the flag on has a change to pass on.
    if (loaded)
        loadedChangedEvent.Notify();
}

void CGUISkinData::BeginCapture()
{
    // With two captured objects the count goes 1, 2, 1, 0: begin fires at the first 1 and end at
    // 0.
    if (++captureCount == 1)
        captureBeginEvent.Notify();
}

void CGUISkinData::EndCapture()
{
    // A surplus end is ignored, so the count never goes negative and the next begin still fires
    // its event.
    if (captureCount == 0)
        return;
    if (--captureCount == 0)
        captureEndEvent.Notify();
}

} // namespace Velmo::AppEngine

/*
 * Shows a context menu modally and turns the choice into an item position. The choice arrives as a
 * WM_MENUCOMMAND in the owner's queue, which is fetched once tracking has ended.
 */
#include "Velmo/GUI/PopupMenu.h"

#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{
using namespace Win32;

CPopupMenu::CPopupMenu() : CMenuBase(nullptr)
{
    AttachNativeMenu(CreatePopupMenu());
}

int CPopupMenu::TrackPopup(HWND owner, const Core::C2DPoint& point)
{
    const Core::C2DPoint placed = GetPlacedPosition(point);
    TrackPopupMenu(GetNativeHandle(), TPM_RIGHTBUTTON, placed.x, placed.y, 0, owner, nullptr);
    MSG msg{};
    // An empty queue means nothing was chosen.
    if (!PeekMessageW(&msg, owner, WM_MENUCOMMAND, WM_MENUCOMMAND, PM_REMOVE))
        return -1;
    const int result = HandleMenuCommand(msg.wParam, msg.lParam);
    if (result != -1)
        return result;
    // PM_REMOVE took the message out of the queue, so a command this menu does not handle must be
    // passed on here.
    DispatchMessageW(&msg);
    return -1;
}

int CPopupMenu::PopupAt(IObject& object, const Core::C2DPoint& point)
{
    HWND owner = nullptr;
    if (auto* widget = dynamic_cast<IWidget*>(&object))
        owner = widget->GetNativeHandle();
    else if (auto* window = dynamic_cast<IWindow*>(&object))
        owner = window->GetNativeHandle();
    else
        owner = object.GetTopLevelWindow();
    return TrackPopup(owner, point);
}
} // namespace Velmo::GUI

#pragma once

#include "Velmo/Core/2DPoint.h"
#include "Velmo/GUI/MenuBase.h"

namespace Velmo::GUI
{
class IObject;

// A context menu shown at a point and tracked modally on the calling (GUI) thread.
class CPopupMenu : public CMenuBase
{
public:
    CPopupMenu();

    // Shows the menu at a logical screen point for `owner` and runs it until an item is chosen
    // or the menu is dismissed. The chosen item's position (its action has run and the
    // item-executed events have been notified), or -1: dismissed, or a WM_MENUCOMMAND for the
    // owner that is not this menu's (it is dispatched).
    virtual int TrackPopup(Win32::HWND owner, const Core::C2DPoint& point);
    // TrackPopup with the object's native window (its top-level window for a light widget).
    virtual int PopupAt(IObject& object, const Core::C2DPoint& point);
};
} // namespace Velmo::GUI

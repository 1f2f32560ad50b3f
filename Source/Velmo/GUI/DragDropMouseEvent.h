#pragma once

#include "Velmo/GUI/Win32Events.h"

namespace Velmo::GUI
{

// The mouse event targets receive during an OLE drag: the OLE key state (MK_* bits, MK_ALT
// 0x20 included) and the position in the widget's logical client coordinates. Its native part
// is an empty message of the widget's window.
class CDragDropMouseEvent : public virtual IMouseEvent
{
public:
    CDragDropMouseEvent(Win32::HWND window, Win32::DWORD keys, const Core::C2DPoint& position)
        : native(window, 0, 0, 0), keys(keys), position(position)
    {
    }

    INativeEvent* GetNativeEvent() const override { return native.GetNativeEvent(); }
    Core::C2DPoint GetPosition() const override { return position; }
    // 0 Alt, 1 Shift, 3 Control.
    bool IsModifierDown(int modifier) const override;
    // 0 left, 1 right, 2 middle, 3 either X button.
    bool IsButtonDown(int button) const override;
    bool IsAnyButtonDown() const override { return (keys & 0x73) != 0; }

private:
    CWin32NativeEvent native;
    Win32::DWORD keys;
    Core::C2DPoint position;
};

} // namespace Velmo::GUI

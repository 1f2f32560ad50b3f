#pragma once

#include "Velmo/GUI/Window.h"

namespace Velmo::GUI
{

// A top-level window whose look the creator picks with flags before Create:
// 0x01 closable, 0x02 minimize box, 0x04 maximize box, 0x08 no border,
// 0x10 system menu, 0x20 overlapped (else a pop-up), 0x40 tool window,
// 0x80 resizable.
class CGenericWindow : public CWindow
{
public:
    enum EFlags
    {
        kClosable = 0x01,
        kMinimizeBox = 0x02,
        kMaximizeBox = 0x04,
        kNoBorder = 0x08,
        kSystemMenu = 0x10,
        kOverlapped = 0x20,
        kToolWindow = 0x40,
        kResizable = 0x80
    };

    void SetCreationFlags(int value) { flags = value; }
    int GetCreationFlags() const { return flags; }

    bool Create(Win32::HWND parent) override;

private:
    int flags = 0;
};

} // namespace Velmo::GUI

#pragma once

#include "Velmo/GUI/Window.h"

namespace Velmo::GUI
{

// An ordinary captioned, resizable top-level window (the hosted plug-in
// editor window derives from it).
class CFrameWindow : public CWindow
{
public:
    bool Create(Win32::HWND parent) override;
};

} // namespace Velmo::GUI

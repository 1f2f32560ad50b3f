/*
 * Creates the window through CreateWithFrameClass, with zero for both remaining arguments.
 */
#include "Velmo/GUI/FrameWindow.h"

namespace Velmo::GUI
{

bool CFrameWindow::Create(Win32::HWND parent)
{
    return CreateWithFrameClass(parent, 0, 0);
}

} // namespace Velmo::GUI

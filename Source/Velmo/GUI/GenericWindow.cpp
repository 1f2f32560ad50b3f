/*
 * Hands the flags set before the call to the generic-class window creation.
 */
#include "Velmo/GUI/GenericWindow.h"

namespace Velmo::GUI
{

bool CGenericWindow::Create(Win32::HWND parent)
{
    return CreateWithGenericClass(parent, flags);
}

} // namespace Velmo::GUI

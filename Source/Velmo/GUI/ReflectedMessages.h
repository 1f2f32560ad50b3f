#pragma once

#include "Platform/Win32/Win32.h"

namespace Velmo::GUI
{
// A widget's window reflects a control's WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* messages to
// the control's own window as this base plus the message, so the control handles its own
// notifications.
constexpr Win32::UINT kReflectedMessageBase = 0xBC00;
} // namespace Velmo::GUI

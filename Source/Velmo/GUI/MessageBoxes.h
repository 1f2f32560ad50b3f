#pragma once

#include "Platform/Win32/Win32.h"

// Message boxes of the GUI, modal on the calling thread, UTF-8 in.
namespace Velmo::GUI::Dialogs
{
// The system message box with an error, information or warning icon and an OK button;
// the result of MessageBoxW.
int ShowErrorMessageBox(Win32::HWND owner, const char* text, const char* caption);
int ShowInformationMessageBox(Win32::HWND owner, const char* text, const char* caption);
int ShowWarningMessageBox(Win32::HWND owner, const char* text, const char* caption);
} // namespace Velmo::GUI::Dialogs

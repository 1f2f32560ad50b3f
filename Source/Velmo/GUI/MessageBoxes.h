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

// A box with up to four buttons of the caller's captions.
struct MessageBoxDescription
{
    Win32::HWND owner = nullptr;
    const char* text = nullptr;
    // Null for an empty caption.
    const char* caption = nullptr;
    const char* buttons[4] = {};
    int buttonCount = 0;
    // Seconds; used when above 0.
    int timeout = 0;
    // 1 information, 2 error, 3 warning, any other value no icon.
    int kind = 0;
};

// The custom message box with the description's buttons: the index (0 to 3) of the button
// pressed, or -1 (dismissed, timed out, or the box could not be shown).
int ShowMessageBox(const MessageBoxDescription& description);
} // namespace Velmo::GUI::Dialogs

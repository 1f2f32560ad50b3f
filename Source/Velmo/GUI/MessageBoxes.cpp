#include "Velmo/GUI/MessageBoxes.h"

#include "Platform/Win32/MessageBox.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
int ShowSystemMessageBox(Win32::HWND owner, const char* text, const char* caption, Win32::UINT icon)
{
    System::CUtf16Converter textConverter;
    System::CUtf16Converter captionConverter;
    const char16_t* wideText = textConverter.ToUtf16(text ? text : "");
    const char16_t* wideCaption = captionConverter.ToUtf16(caption ? caption : "");
    return Win32::MessageBoxW(owner, wideText, wideCaption, icon);
}
} // namespace

int ShowErrorMessageBox(Win32::HWND owner, const char* text, const char* caption)
{
    return ShowSystemMessageBox(owner, text, caption, Win32::MB_ICONERROR);
}

int ShowInformationMessageBox(Win32::HWND owner, const char* text, const char* caption)
{
    return ShowSystemMessageBox(owner, text, caption, Win32::MB_ICONINFORMATION);
}

int ShowWarningMessageBox(Win32::HWND owner, const char* text, const char* caption)
{
    return ShowSystemMessageBox(owner, text, caption, Win32::MB_ICONWARNING);
}
} // namespace Velmo::GUI::Dialogs

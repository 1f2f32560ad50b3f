/*
 * Shows modal boxes by two routes. The error, information and warning functions differ only in
 * their icon and share one helper that converts the texts and calls MessageBoxW. ShowMessageBox
 * instead packs its button captions into one newline-separated string for the custom box, then
 * turns the identifier that comes back into a button index.
 */
#include "Velmo/GUI/MessageBoxes.h"

#include "Platform/Win32/MessageBox.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/GUI/CustomMessageBox.h"
#include "Velmo/System/Utf16Converter.h"

#include <algorithm>
#include <string>

namespace Velmo::GUI::Dialogs
{
namespace
{
int ShowSystemMessageBox(Win32::HWND owner, const char* text, const char* caption, Win32::UINT icon)
{
    // Each text has its own converter, so converting the caption leaves the converted text alone
    // while both are in use.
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

int ShowMessageBox(const MessageBoxDescription& description)
{
    std::string joined;
    // Keeps the loop inside the four-entry buttons array; a negative count becomes 0.
    const int count = std::clamp(description.buttonCount, 0, 4);
    for (int i = 0; i < count; ++i)
    {
        std::string caption = description.buttons[i] ? description.buttons[i] : "";
        // A newline separates captions in the joined string, so one inside a caption would split
        // it in two and shift the indexes of the buttons after it.
        std::replace(caption.begin(), caption.end(), '\n', ' ');
        std::replace(caption.begin(), caption.end(), '\r', ' ');
        // Captions "Yes" and "No" become "Yes\nNo"; a null caption still gets its separator, which
        // keeps its place.
        joined += (i > 0 ? "\n" : "") + caption;
    }
    MessageBoxParams params;
    // All the captions share this one field of kBoxTextSize (260) bytes, terminator included.
    CoreUtilities::CopyWholeCharacters(joined.c_str(), params.customButtons, sizeof params.customButtons);
    if (description.timeout > 0)
        params.timeout = description.timeout;
    const Win32::UINT icon = description.kind == 1   ? Win32::MB_ICONINFORMATION
                             : description.kind == 2 ? Win32::MB_ICONERROR
                             : description.kind == 3 ? Win32::MB_ICONWARNING
                                                     : 0;
    const int result = ShowCustomMessageBox(description.owner, description.text ? description.text : "",
                                            description.caption ? description.caption : "",
                                            icon | kBoxNoResourceCaptions, &params);
    // Identifiers count up from 23, so 25 gives index 2. IDOK also gives 0, because with no
    // captions the style's button-set bits are 0, which is a lone OK button.
    switch (result)
    {
    case Win32::IDOK:
    case kBoxFirstCustomId: return 0;
    case kBoxFirstCustomId + 1: return 1;
    case kBoxFirstCustomId + 2: return 2;
    case kBoxFirstCustomId + 3: return 3;
    default: return -1;
    }
}
} // namespace Velmo::GUI::Dialogs

/*
 * Bridges UTF-8 callers to the wide common dialogs: each wrapper fills a wide record from the
 * caller's, runs the system call, then converts the results back into the caller's record or text.
 * Open and save share one routine and differ only in the system function handed to it. A failure
 * decided in that routine is kept per thread, so the extended error must be asked for on the same
 * thread, before the next file dialog resets it.
 */
#include "Velmo/GUI/Dialogs/CommonDialogsUtf8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
// The wide dialog gets room for the longest path the system can name, so that whether the
// chosen path fits is decided here, in the caller's bytes.
constexpr size_t kWideFileUnits = 32768;

// Zero means that the wrapper itself failed nothing, and the system's own error is the one to
// report.
thread_local Win32::DWORD t_utf8DialogError = 0;

Win32::BOOL FailUtf8Dialog(Win32::DWORD error)
{
    t_utf8DialogError = error;
    return Win32::FALSE;
}

// The filter block in UTF-16: every string of the UTF-8 block converted, the closing NUL kept.
std::u16string WidenFilterBlock(const char* block)
{
    // "A", "*.a" and the closing NUL become the same sequence in UTF-16. Each NUL is added by hand
    // because appending a C string stops before its terminator.
    std::u16string wide;
    System::CUtf16Converter converter;
    while (block && *block)
    {
        wide += converter.ToUtf16(block);
        wide += u'\0';
        block += std::strlen(block) + 1;
    }
    wide += u'\0';
    return wide;
}

// Bytes of the UTF-8 form of the first `units` units of `text`.
size_t Utf8Bytes(const char16_t* text, size_t units)
{
    // The copy puts a terminator after the prefix, where the conversion has to stop. For "C:/é/x"
    // the name starts at unit 5 but at byte 6, since "é" takes two bytes.
    std::u16string prefix(text, units);
    System::CUtf16Converter converter;
    return std::strlen(converter.ToUtf8(prefix.c_str()));
}

// Copies `text` with its terminator into a buffer of `size` bytes when it fits.
bool CopyIfFits(const char* text, char* buffer, size_t size)
{
    const size_t length = std::strlen(text);
    // On failure nothing is written, so the callers empty the buffer themselves.
    if (!buffer || length + 1 > size)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

Win32::BOOL RunUtf8FileDialog(OPENFILENAME& ofn, Win32::BOOL (*dialog)(Win32::OPENFILENAMEW*))
{
    // Cleared first, so that an earlier wrapper failure cannot hide the outcome of this call.
    t_utf8DialogError = 0;
    if (!ofn.lpstrFile || ofn.nMaxFile == 0)
        return FailUtf8Dialog(Win32::CDERR_INITIALIZATION);
    // The search stays within nMaxFile bytes. It has to come before the conversion below, which
    // reads up to the terminator.
    if (std::memchr(ofn.lpstrFile, 0, ofn.nMaxFile) == nullptr)
        return FailUtf8Dialog(Win32::FNERR_INVALIDFILENAME);

    // The record holds pointers to converted strings until the dialog returns, so each string has
    // its own converter, alive to the end of the function.
    System::CUtf16Converter fileConverter, initialDirConverter, titleConverter, extensionConverter;
    // UTF-8 text never needs more UTF-16 units than it has bytes, so with at least nMaxFile units
    // the field fits, and the zero fill terminates it.
    std::u16string wideFile(std::max<size_t>(kWideFileUnits, ofn.nMaxFile), u'\0');
    const std::u16string field = fileConverter.ToUtf16(ofn.lpstrFile);
    field.copy(wideFile.data(), field.size());
    std::u16string wideTitle(ofn.lpstrFileTitle ? std::max<size_t>(kWideFileUnits, ofn.nMaxFileTitle) : 0, u'\0');
    const std::u16string filters = WidenFilterBlock(ofn.lpstrFilter);

    Win32::OPENFILENAMEW wide{};
    wide.lStructSize = ofn.lStructSize;
    wide.hwndOwner = ofn.hwndOwner;
    wide.hInstance = ofn.hInstance;
    wide.lpstrFilter = ofn.lpstrFilter ? filters.c_str() : nullptr;
    wide.nFilterIndex = ofn.nFilterIndex;
    wide.lpstrFile = wideFile.data();
    wide.nMaxFile = Win32::DWORD(wideFile.size());
    wide.lpstrFileTitle = ofn.lpstrFileTitle ? wideTitle.data() : nullptr;
    wide.nMaxFileTitle = Win32::DWORD(wideTitle.size());
    wide.lpstrInitialDir = initialDirConverter.ToUtf16(ofn.lpstrInitialDir);
    wide.lpstrTitle = titleConverter.ToUtf16(ofn.lpstrTitle);
    wide.Flags = ofn.Flags;
    wide.lpstrDefExt = extensionConverter.ToUtf16(ofn.lpstrDefExt);
    wide.lCustData = ofn.lCustData;
    wide.lpfnHook = ofn.lpfnHook;

    const Win32::BOOL result = dialog(&wide);
    // Handed back even when the dialog was cancelled or failed.
    ofn.nFilterIndex = wide.nFilterIndex;
    if (!result)
        return Win32::FALSE;

    System::CUtf16Converter resultConverter;
    const char* chosen = resultConverter.ToUtf8(wide.lpstrFile);
    // Measured in bytes: a path of 300 "é" fits the wide buffer, but needs 601 bytes here and is
    // refused by a 520-byte one.
    const size_t needed = std::strlen(chosen) + 1;
    if (needed > ofn.nMaxFile)
    {
        // Like the wide call: the first two bytes tell the size the buffer would need.
        if (ofn.nMaxFile >= sizeof(Win32::WORD))
        {
            // The size field is 16 bits wide, so a larger need is reported as 65535 instead of
            // wrapping to a small number.
            const Win32::WORD size = Win32::WORD(std::min<size_t>(needed, 0xFFFF));
            std::memcpy(ofn.lpstrFile, &size, sizeof(size));
        }
        return FailUtf8Dialog(Win32::FNERR_BUFFERTOOSMALL);
    }
    // Copied out before resultConverter is used again for the file title; `chosen` is not read
    // after this.
    std::memcpy(ofn.lpstrFile, chosen, needed);
    ofn.nFileOffset = Win32::WORD(Utf8Bytes(wide.lpstrFile, wide.nFileOffset));
    ofn.nFileExtension = Win32::WORD(Utf8Bytes(wide.lpstrFile, wide.nFileExtension));
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0 &&
        !CopyIfFits(resultConverter.ToUtf8(wide.lpstrFileTitle), ofn.lpstrFileTitle, ofn.nMaxFileTitle))
        ofn.lpstrFileTitle[0] = '\0';
    return Win32::TRUE;
}
} // namespace

Win32::BOOL GetOpenFileNameUtf8(OPENFILENAME& ofn)
{
    return RunUtf8FileDialog(ofn, &Win32::GetOpenFileNameW);
}

Win32::BOOL GetSaveFileNameUtf8(OPENFILENAME& ofn)
{
    return RunUtf8FileDialog(ofn, &Win32::GetSaveFileNameW);
}

Win32::DWORD CommDlgExtendedErrorUtf8()
{
    // When the wrapper failed the call, the system dialog either never ran or succeeded, so its
    // own error would not explain the failure.
    return t_utf8DialogError != 0 ? t_utf8DialogError : Win32::CommDlgExtendedError();
}

Win32::PIDLIST_ABSOLUTE SHBrowseForFolderUtf8(BROWSEINFO& info)
{
    System::CUtf16Converter titleConverter;
    // SHBrowseForFolderW takes no buffer length and expects room for MAX_PATH characters.
    char16_t displayName[Win32::MAX_PATH] = {};
    Win32::BROWSEINFOW wide{};
    wide.hwndOwner = info.hwndOwner;
    wide.pidlRoot = info.pidlRoot;
    wide.pszDisplayName = displayName;
    wide.lpszTitle = titleConverter.ToUtf16(info.lpszTitle);
    wide.ulFlags = info.ulFlags;
    wide.lpfn = info.lpfn;
    wide.lParam = info.lParam;
    Win32::PIDLIST_ABSOLUTE list = Win32::SHBrowseForFolderW(&wide);
    info.iImage = wide.iImage;
    // A null list means that no folder was chosen; the caller's name buffer is then left as it
    // was. Otherwise the list is the caller's to free.
    if (list && info.pszDisplayName)
    {
        System::CUtf16Converter nameConverter;
        if (!CopyIfFits(nameConverter.ToUtf8(displayName), info.pszDisplayName, Win32::MAX_PATH))
            info.pszDisplayName[0] = '\0';
    }
    return list;
}

bool SHGetPathFromIDListUtf8(Win32::PCIDLIST_ABSOLUTE list, CText& path)
{
    char16_t widePath[Win32::MAX_PATH] = {};
    // Fails for items that are not part of the file system, such as virtual folders.
    if (!Win32::SHGetPathFromIDListW(list, widePath))
    {
        path = "";
        return false;
    }
    System::CUtf16Converter converter;
    path = converter.ToUtf8(widePath);
    return true;
}

Win32::HWND GetDialogOwnerWindow(IObject* owner)
{
    if (!owner)
        return nullptr;
    // Tried in this order, so an object that is both a widget and a window gives its widget
    // handle.
    if (auto* widget = dynamic_cast<IWidget*>(owner))
        return widget->GetNativeHandle();
    if (auto* window = dynamic_cast<IWindow*>(owner))
        return window->GetNativeHandle();
    return owner->GetTopLevelWindow();
}
} // namespace Velmo::GUI::Dialogs

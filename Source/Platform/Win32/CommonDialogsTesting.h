#pragma once

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"

#include <string>
#include <utility>
#include <vector>

// What the common dialogs last showed, decoded to UTF-8, for tests. A record is made when a
// dialog starts, before the answerer is first asked, so an answerer can read it.
namespace Velmo::Win32::Testing
{
struct FileDialogRecord
{
    ModalKind kind = ModalKind::FileOpenDialog;
    HWND owner = nullptr;
    DWORD structSize = 0;
    DWORD flags = 0;
    bool hasTitle = false;
    std::string title;
    // (description, pattern) pairs in order.
    std::vector<std::pair<std::string, std::string>> filters;
    DWORD filterIndex = 0;
    // The file field as the dialog opened.
    std::string fileField;
    bool hasInitialDirectory = false;
    std::string initialDirectory;
    bool hasDefaultExtension = false;
    std::string defaultExtension;
    // How many times the answerer was asked.
    int asked = 0;
};

struct FolderDialogRecord
{
    HWND owner = nullptr;
    // The picker's own window, which the callback was given.
    HWND dialog = nullptr;
    bool hasTitle = false;
    std::string title;
    UINT flags = 0;
    // The last BFFM_SETSELECTION path the callback sent, and with which message.
    bool selectionSet = false;
    UINT selectionMessage = 0;
    std::string selection;
    int asked = 0;
};

// Empty records (kind and counts at their defaults) before any dialog ran.
FileDialogRecord GetLastFileDialog();
FolderDialogRecord GetLastFolderDialog();
void ResetCommonDialogRecords();
} // namespace Velmo::Win32::Testing

#pragma once

#include <utility>
#include <vector>

#include "Velmo/Core/CharString.h"
#include "Velmo/GUI/Dialogs/CommonDialogsUtf8.h"

// The system's file open and save dialogs as objects: configured, shown once with Show, and
// deleted by the caller. Strings in and out are UTF-8; paths are native paths, '/' separated
// ('\' taken as a separator). Modal on the calling GUI thread. Not copyable.
namespace Velmo::GUI::Dialogs
{
class CFileDialog
{
public:
    CFileDialog() = default;
    virtual ~CFileDialog() = default;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // Appends a filter, for instance "Presets Files (*.preset)" with "*.preset"; a pair with a
    // null or empty part is ignored, since an empty string would end the dialog's filter list.
    void AddFileType(const char* description, const char* pattern);
    // Without the "*." of a pattern; added to a typed name without extension when not empty.
    void SetDefaultExtension(const char* extension);
    // True at construction.
    void SetFileMustExist(bool mustExist);
    // Null empties it; otherwise stored normalised, without trailing separator.
    void SetInitialDirectory(const char* path);
    // Null empties it; otherwise stored normalised.
    void SetFileName(const char* path);
    // Null empties it and brings back the system's default title.
    void SetTitle(const char* title);

    // Runs the dialog over the owner's window (none for null). True with `*path` a new UTF-8
    // string the caller frees with delete[]; false with `*path` null on cancel (silently), on
    // a file name longer than the dialog's buffer (logged), or on a dialog error (logged and
    // shown in an error box).
    bool Show(IObject* owner, char** path);

    // Bytes of the dialog's file field, terminator included.
    static constexpr int kFileBufferSize = 520;

protected:
    // Runs the system dialog on the filled record; its result.
    virtual bool RunSystemDialog(OPENFILENAME& ofn) = 0;

    // Set by the dialogs that open in the initial directory through the file field.
    int forceInitialDirectory = 0;

private:
    // Zero-based; the first filter is pre-selected.
    int selectedFilter = 0;
    Core::CCharString initialDirectory;
    Core::CCharString fileName;
    Core::CCharString title;
    Core::CCharString defaultExtension;
    bool hasTitle = false;
    bool fileMustExist = true;
    std::vector<std::pair<Core::CCharString, Core::CCharString>> filters;
};

// The open dialog (GetOpenFileNameW).
class CFileOpenDialog : public CFileDialog
{
public:
    CFileOpenDialog() { forceInitialDirectory = 1; }

protected:
    bool RunSystemDialog(OPENFILENAME& ofn) override;
};

// The save dialog (GetSaveFileNameW), which asks before replacing an existing file.
class CFileSaveDialog : public CFileDialog
{
public:
    CFileSaveDialog() { forceInitialDirectory = 1; }

protected:
    bool RunSystemDialog(OPENFILENAME& ofn) override;
};
} // namespace Velmo::GUI::Dialogs

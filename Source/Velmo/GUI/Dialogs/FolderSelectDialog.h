#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/GUI/Dialogs/CommonDialogsUtf8.h"

// The shell's folder picker as an object: configured, shown once with Show, and deleted by the
// caller. UTF-8 paths. Modal on the calling GUI thread; COM is initialised for the call. Not
// copyable.
namespace Velmo::GUI::Dialogs
{
class CFolderSelectDialog
{
public:
    CFolderSelectDialog() = default;
    virtual ~CFolderSelectDialog() = default;
    CFolderSelectDialog(const CFolderSelectDialog&) = delete;
    CFolderSelectDialog& operator=(const CFolderSelectDialog&) = delete;

    // Null empties it; otherwise stored normalised. The picker opens on it.
    void SetInitialFolder(const char* path);

    // Runs the picker over the owner's window (none for null). True with `*path` a new UTF-8
    // string the caller frees with delete[]; false with `*path` null, without message, on
    // cancel or when no file-system folder was chosen.
    bool Show(IObject* owner, char** path);

private:
    Core::CCharString initialFolder;
    Core::CCharString title;
    // Nothing sets a title yet: the picker shows the system's own.
    bool hasTitle = false;
};
} // namespace Velmo::GUI::Dialogs

#pragma once

#include "Platform/Win32/ModalAnswers.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The form of the file open, file save and folder dialogs, whoever plays the user: a captioned
// window (on the display when a presenter shows the windows), transient for its owner
// (disabled meanwhile), with the folder shown, a list of its entries (".." first, folders, then the files and bundles
// the chosen filter passes; hidden entries left out), the file name field, the filter list
// and OK/Cancel. The user browses with the list (a double click or Return enters a folder,
// Backspace goes up, typing finds an entry by its first letters), types a path into the field
// (absolute, "~" for the home folder, or relative to the folder shown; Return takes it, or
// enters it when it is a folder), Tab and Shift+Tab move between the parts, Escape or the
// close box cancels. The field is the layer's edit control (caret, selection, Home/End,
// clipboard keys); a proposed name starts selected. GUI thread only; not copyable.
namespace Velmo::Win32::Detail
{
class CFileDialogForm
{
public:
    enum class Kind
    {
        Open,
        Save,
        Folder,
    };

    struct Setup
    {
        Kind kind = Kind::Open;
        std::string title;
        // The folder shown first (relative ones from the working folder; empty: the working
        // folder) and the file field's text.
        std::string folder;
        std::string fileName;
        // (description, patterns separated by ';') pairs; index zero-based.
        std::vector<std::pair<std::string, std::string>> filters;
        size_t filterIndex = 0;
        // Shown below the fields: why the last answer was not taken.
        std::string problem;
    };

    CFileDialogForm();
    ~CFileDialogForm();
    CFileDialogForm(const CFileDialogForm&) = delete;
    CFileDialogForm& operator=(const CFileDialogForm&) = delete;

    // How a run ended: the answer, and whether the answerer gave it (rather than a person).
    struct Ending
    {
        ModalAnswer answer;
        bool byAnswerer = false;
    };

    // Runs until the user answers: Choose with an absolute path (the folder dialog's folder,
    // else the named file), or Cancel. Each time the thread runs out of messages `ask` is asked
    // (the modal answerer, else the unattended policy): Wait keeps the form running for a
    // person; Choose is typed into the file name field and taken with Return; Cancel presses
    // Escape; an answer's error ends the form with it. `setup` is left as the user left the
    // form (folder, field, filter), so a refused answer can show it again with a problem: after
    // a choice the window stays (disabled no longer, idle) until Run is called again or the
    // form goes.
    Ending Run(HWND owner, Setup& setup, const std::function<ModalAnswer()>& ask);

    // Whether `path` is a bundle: a folder that the dialogs take as one file, since its name
    // passes a filter pattern with an extension ("ZamComp.vst3" under "*.vst3"; "*" and "*.*"
    // name no kind of file). Listed, chosen and typed as a file.
    static bool IsBundle(const std::string& path, const std::vector<std::pair<std::string, std::string>>& filters);

    // What the form's window shows and does; its window procedure reaches it.
    struct State;

private:
    std::unique_ptr<State> state;
};
} // namespace Velmo::Win32::Detail

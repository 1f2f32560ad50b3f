#pragma once

#include "Platform/Win32/ModalMessages.h"
#include "Platform/Win32/Win32.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Modal elements of the window layer (pop-up menus, common dialogs, message boxes, the GUI's
// modal windows) ask here
// for their answer each time their loop runs out of messages. Tests install an answerer that
// plays the user; without one the unattended policy answers Cancel and logs the element's text,
// so a host without a user never hangs in a modal loop.
namespace Velmo::Win32
{
enum class ModalKind
{
    MessageBox,
    Menu,
    FileOpenDialog,
    FileSaveDialog,
    FolderDialog,
    ColorDialog,
    // A modal window of the GUI: its controls carry the answer out (RunModalWindow).
    Window,
};

struct ModalRequest
{
    ModalKind kind = ModalKind::MessageBox;
    // The element's own window (a dialog), else its owner; may be null.
    HWND window = nullptr;
    // What a user would read, UTF-8: a message box's caption and text, a menu's labels, a
    // dialog's title.
    std::string text;
};

struct ModalAnswer
{
    enum class Action
    {
        Wait,   // keep the element running: it pumps messages, waits, then asks again
        Choose, // the user chose what the fields below say
        Cancel, // the user dismissed the element
    };
    Action action = Action::Cancel;
    // Message box: the identifier of the button pressed.
    int choice = 0;
    // Menu: positions from the tracked menu down to the chosen item (sub-menus on the way).
    std::vector<int> menuPath;
    // File or folder dialog: the chosen path, UTF-8.
    std::string path;
    // Common dialog: a non-zero extended error makes the dialog fail with it.
    DWORD error = 0;
    // Colour dialog: the chosen colour (COLORREF).
    uint32_t colour = 0;
    // Set when no answerer was installed and the policy cancelled.
    bool unattended = false;
};

// The installed answerer's answer. Without one: Wait while a presenter shows the windows (the
// element runs on screen until a person answers it); otherwise Cancel with `unattended` set,
// after logging "Unattended <kind> cancelled: <text>".
ModalAnswer AskModalAnswer(const ModalRequest& request);
// Whether AskModalAnswer would cancel `request` unattended right now (no answerer, no presenter):
// then it has done so, logged line included, and true; else false, nothing asked or logged.
bool CancelIfUnattended(const ModalRequest& request);

// A person's key press for an on-screen form: WM_KEYDOWN posted to `target` (a window of the form,
// on the calling thread) as the display's input posts it. It meets the form's own key handling
// on its modal run, in order with keys a person typed before it.
void PostFormKey(HWND target, int virtualKey);
// Typing `text` (UTF-8) into `target`: a WM_CHAR per UTF-16 unit, posted as above.
void PostFormText(HWND target, const std::string& text);
// Escape typed where the keyboard is in `window` (else to the window itself), as above.
void PostFormEscape(HWND window);

// What carrying an answer out on a form came to (see AnswerOnForm).
enum class FormPlay
{
    Refused,   // the form offers no control that takes it (a disabled or missing button)
    Posted,    // its keys are posted: a form still running once they are handled refused them
    Continued, // keys for a first part are posted: play again once they are handled
    Done,      // carried out, and the form stays open (a button that keeps it): ask again at once
};

// One form's answers while its modal run lasts (see AnswerOnForm).
struct FormAnswers
{
    ModalAnswer answer;     // the last answer given (Cancel before any)
    bool played = false;    // the answer's keys are posted and the form has not ended since
    bool continued = false; // the play goes on once the posted keys are handled
    int round = 0;          // how often the answer was played (0: its first keys)
    bool refused = false;   // the run ended because the form refused the answer
};
using FormPlayer = std::function<FormPlay(const ModalAnswer& answer, int round)>;
// The idle step (ModalRun::idle) of an element that runs its on-screen form whoever plays the
// user. Out of messages, `ask` (the answerer, else the unattended policy) is asked: Wait keeps
// the form running; Choose and Cancel go to `play`, which posts the keys a person would press to
// carry the answer out on the form's own controls, in as many rounds as it needs (each after the
// keys before are handled, so that it sees where they took the form). When the form still runs
// once the last keys are handled, it refused the answer as it refuses a person's. False, which
// ends the run, on an unattended answer and on a refused one. An installed answerer's Wait
// bounds the run's wait for its next message (Testing::SetModalWaitLimit).
bool AnswerOnForm(const std::function<ModalAnswer()>& ask, FormAnswers& answers, const FormPlayer& play);
// As above, asking AskModalAnswer about `request`.
bool AnswerOnForm(const ModalRequest& request, FormAnswers& answers, const FormPlayer& play);

// The keyboard of a box of buttons (a message box, a custom dialog box), as a person's keys
// meet it: Tab and Shift+Tab move from the control the key was typed into to the next or previous
// keyboard control, the arrow keys do so among the push buttons, and Return in a push button
// goes to the button itself, which presses itself (Space does so in any button). Each key acts
// from the window it went to, whatever other threads' windows did to the focus meanwhile. True
// when the key was used so.
bool UseBoxKey(HWND box, const MSG& msg);
// Carries an answer out on such a box with a person's keys: Cancel is Escape; Choose tabs from
// the control with the keyboard (else the first) to the control with the chosen identifier and
// presses it with Return (a push button) or Space (another button). Refused when the box has
// no such control that the keyboard reaches (none, or hidden or disabled).
FormPlay PlayOnBox(HWND box, const ModalAnswer& answer);
// Posts the Tabs that move the keyboard from where it is in `window` (else from the window
// itself) to `control`, each to the control the one before left the keyboard in, as the dialog
// keyboard above and RunModalWindow's read them. False, posting nothing, when `control` is no
// keyboard control of the window (hidden, disabled, or not in it).
bool PostTabsTo(HWND window, HWND control);

// How RunModalWindow ended.
enum class ModalWindowEnd
{
    Finished,  // running() turned false
    Dismissed, // the window refused the answer given (logged), or the unattended policy cancelled
    Quit,      // a WM_QUIT arrived; it is posted again for the thread's own loop
};
// Runs the thread's messages for a modal window of the GUI until it finishes (RunModal, with
// the owner rule for the window's owner; a window still hidden is shown and activated once the
// owner is held): whenever the
// queue is empty and it still runs, the answerer is asked about `window` (kind Window, with
// `title`); a Wait waits for the next message unless the answer itself finished the window.
// The window's controls get the dialog keyboard, whoever plays the user: the keyboard starts in
// its first edit (else its first control) unless it is in the window already; Tab and Shift+Tab move between the visible, enabled tab stops, edits and
// buttons (also those inside plain child windows), and an edit reached so has its text selected; Return presses a focused push button; Return and Escape in other controls that do
// not want them go to the window as WM_KEYDOWN. With `disableOwner` false the window's owner
// goes on taking input meanwhile (a small edit window shown beside the control it edits).
// `unattended` (when given) tells whether the unattended policy dismissed the window. Whoever
// else answers has the answer carried out on the window's controls with a person's keys
// (AnswerOnForm): by `play` when given, else as on a box (PlayOnBox: Cancel is Escape typed where
// the keyboard is, which reaches the window as WM_KEYDOWN unless a control takes it; Choose
// presses the control with the chosen identifier, never 0, which every control made without an
// identifier has). A window still running once the keys are handled refused the answer: it is
// dismissed, and the refusal logged (LogModalLine).
ModalWindowEnd RunModalWindow(HWND window, const std::string& title, const std::function<bool()>& running,
                              bool disableOwner = true, bool* unattended = nullptr, const FormPlayer& play = nullptr);

// Where the unattended policy's lines go; null restores the default (standard error behind
// "Velmo: "). Returns the sink that was set before.
using ModalLogSink = void (*)(const char* line);
ModalLogSink SetModalLogSink(ModalLogSink sink);
// Hands a line of a modal element (a refused answer, say) to the same sink.
void LogModalLine(const char* line);
} // namespace Velmo::Win32

namespace Velmo::Win32::Testing
{
using ModalAnswerer = std::function<ModalAnswer(const ModalRequest&)>;
// Plays the user for every modal element of every thread; an empty function restores the
// unattended policy. Called on the thread that runs the modal element.
void SetModalAnswerer(ModalAnswerer answerer);
// While an answerer is installed, a form answered Wait (AnswerOnForm) waits this long at most
// for its next message; when none comes (a step that posted no keys) the element is dismissed
// and a line logged, rather than waiting for ever. Returns the limit set before (120 s at first).
DWORD SetModalWaitLimit(DWORD milliseconds);
} // namespace Velmo::Win32::Testing

#pragma once

#include "Platform/Win32/Win32.h"

// The system message box of the window layer: a window of its own, owned by the owner's
// top-level window, which is disabled until the box is answered with the mouse or keyboard
// (Return presses the focused button, Escape and the close box cancel, Tab and the arrows move
// between the buttons). A presenter shows it to a person; the modal answerer (ModalAnswers.h),
// asked with the caption, a line break and the text, answers through the same keys: its chosen
// button gets the keyboard and Return, its Cancel is Escape. Between answers that say Wait the
// box keeps the thread's other windows running, like the real box's own loop.
namespace Velmo::Win32
{
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
// The second or third button is the default one (on screen).
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The identifier of the button the user pressed. Dismissed (the answerer's Cancel, or the
// unattended policy): IDCANCEL for the sets with a Cancel button, IDOK for MB_OK, and 0, the
// result of a box that could not be shown, for the sets that cannot be dismissed. A chosen
// identifier that is not a button of the set also gives 0. A WM_QUIT taken while waiting is
// posted again and ends the box as dismissed.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The same box for UTF-8 texts (null reads as empty); invalid sequences are shown replaced.
int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT type);

struct MessageBoxOutcome
{
    int result = 0;          // as MessageBoxW's
    bool unattended = false; // nobody answered: the unattended policy dismissed the box
};
// MessageBoxUtf8's box, telling also whether anybody was there to answer it.
MessageBoxOutcome RunMessageBox(HWND owner, const char* text, const char* caption, UINT type);
} // namespace Velmo::Win32

#pragma once

#include "Platform/Win32/Win32.h"

// The system message box of the window layer. Nobody sits in front of this window system, so
// the box is played by the modal answerer (ModalAnswers.h), asked with the caption, a line
// break and the text; between answers that say Wait it keeps the thread's other windows
// running, like the real box's own loop.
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
} // namespace Velmo::Win32

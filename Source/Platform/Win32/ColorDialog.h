#pragma once

#include "Platform/Win32/Win32.h"

// The common colour chooser of the window layer: a captioned window titled "Color", transient
// for its owner, showing the colour and its red, green and blue fields (the layer's Edit field,
// each reached with its text selected) with OK and Cancel; each change the user makes reaches
// the hook as a pick does (below), OK takes the fields' colour. A presenter shows it to a
// person; the modal answerer (ModalAnswers.h), asked with kind ColorDialog, the chooser's own
// window and its title "Color", answers through the same keys: Choose types the answer's colour
// into the fields and presses Return, Cancel is Escape; the unattended policy dismisses the
// chooser at once. Between answers that say Wait the thread's other windows keep running, and
// the colours a user picks meanwhile (Testing::PickChooserColor) reach the hook as WM_COMMAND
// from the chooser's colour fields, which hold the current colour's components as decimal text. The owner (the top-level window of a child given as owner) is
// held by the owner rule of every modal run (CModalOwner) while the chooser is open. GUI thread
// only.
namespace Velmo::Win32
{
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLORW
{
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    // In with CC_RGBINIT: the colour the chooser starts with (black without). Out: the choice.
    COLORREF rgbResult;
    // Sixteen custom colours; may be null here.
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    // With CC_ENABLEHOOK: WM_INITDIALOG (lParam the record), then the chooser's WM_COMMAND.
    LPCCHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
};

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_ENABLEHOOK = 0x00000010;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

// The chooser's fields of the current colour's red, green and blue components.
constexpr int COLOR_RED = 706;
constexpr int COLOR_GREEN = 707;
constexpr int COLOR_BLUE = 708;

// TRUE with the chosen colour in rgbResult; FALSE when dismissed, or, logged through the modal
// log sink, for a malformed record.
BOOL ChooseColorW(CHOOSECOLORW* chooser);
} // namespace Velmo::Win32

namespace Velmo::Win32::Testing
{
// As a user's pick in the open chooser `dialog`: its fields take the colour and the change is
// posted to the chooser, whose hook sees it once the chooser runs its messages (an answerer
// returning Wait). False when `dialog` is no open chooser.
bool PickChooserColor(HWND dialog, COLORREF colour);

// What the last chooser showed, for tests; made when it starts.
struct ColorDialogRecord
{
    HWND owner = nullptr;
    HWND dialog = nullptr;
    DWORD flags = 0;
    // The colour it started with.
    COLORREF initial = 0;
    // How many times the answerer was asked.
    int asked = 0;
};
ColorDialogRecord GetLastColorDialog();
} // namespace Velmo::Win32::Testing

/*
 * Shows the system colour chooser and reports colours to a callback while the user is still
 * choosing. Show registers a run for the dialog, and the hook finds it again by window handle,
 * reads the colour from the number fields and reports changes. When the dialog ends, Show reports
 * the final colour, or the initial one if nothing was chosen, so that a live preview can be put
 * back.
 */
#include "Velmo/GUI/Dialogs/ColorDialog.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/Win32/ColorDialog.h"
#include "Platform/Win32/Dialogs.h"
#include "Velmo/GUI/Dialogs/CommonDialogsUtf8.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
// What the hook needs of a dialog being shown.
struct SChooserRun
{
    Win32::HWND dialog = nullptr;
    IColorDialogCallback* callback = nullptr;
    // The last colour reported, so that commands which change nothing cause no callback.
    RGB reported;
};

// The dialogs being shown on this thread, innermost last.
thread_local std::vector<SChooserRun*> t_runs;

bool SameColour(const RGB& a, const RGB& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// One component of the chooser's current colour; false when the field holds no byte.
bool ReadComponent(Win32::HWND dialog, int field, unsigned char& value)
{
    char text[16] = {};
    Win32::GetDlgItemTextA(dialog, field, text, sizeof(text));
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // Refuses an empty field, trailing characters and numbers such as 300, which occur while the
    // user types; value then stays untouched.
    if (end == text || *end != '\0' || number < 0 || number > 255)
        return false;
    value = static_cast<unsigned char>(number);
    return true;
}

Win32::UINT_PTR ChooserHook(Win32::HWND dialog, Win32::UINT message, Win32::WPARAM, Win32::LPARAM lParam)
{
    if (message == Win32::WM_INITDIALOG)
    {
        const auto* record = reinterpret_cast<const Win32::CHOOSECOLORW*>(lParam);
        // Until the handle is stored here, the run matches no dialog and its commands are ignored.
        if (record != nullptr)
            reinterpret_cast<SChooserRun*>(record->lCustData)->dialog = dialog;
        // Zero leaves the message to the chooser's own handling, here and below.
        return 0;
    }
    if (message != Win32::WM_COMMAND)
        return 0;
    for (SChooserRun* run : t_runs)
    {
        if (run->dialog != dialog)
            continue;
        RGB colour;
        if (ReadComponent(dialog, Win32::COLOR_RED, colour.red) && ReadComponent(dialog, Win32::COLOR_GREEN, colour.green) &&
            ReadComponent(dialog, Win32::COLOR_BLUE, colour.blue) && !SameColour(colour, run->reported))
        {
            // Stored before the callback, so a command arriving during it does not report the same
            // colour again.
            run->reported = colour;
            if (run->callback != nullptr)
                run->callback->OnColorChanged(colour);
        }
        // Leaving at once matters: a callback that opens another chooser changes t_runs, and the
        // loop's iterators may no longer be valid.
        break;
    }
    return 0;
}
} // namespace

void CColorDialog::SetInitialColour(const RGB* colour)
{
    hasInitialColour = colour != nullptr;
    initialColour = colour != nullptr ? *colour : RGB{};
}

bool CColorDialog::Show(IObject* owner, IColorDialogCallback* callback)
{
    // The custom colours a user keeps between dialogs of this thread, on the heap: a loaded
    // module's thread-locals share the host's small static TLS room.
    thread_local std::unique_ptr<std::array<Win32::COLORREF, 16>> customColours;
    // The new array is zeroed, so the sixteen custom colours start black.
    if (customColours == nullptr)
        customColours = std::make_unique<std::array<Win32::COLORREF, 16>>();

    SChooserRun run;
    run.callback = callback;
    // Starting from the initial colour keeps the chooser's own filling of the fields from being
    // reported once they show that colour.
    run.reported = hasInitialColour ? initialColour : RGB{};
    Win32::CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = GetDialogOwnerWindow(owner);
    chooser.lpCustColors = customColours->data();
    chooser.Flags = Win32::CC_FULLOPEN | Win32::CC_ANYCOLOR | Win32::CC_ENABLEHOOK;
    if (hasInitialColour)
    {
        chooser.Flags |= Win32::CC_RGBINIT;
        chooser.rgbResult = Win32::RGB(initialColour.red, initialColour.green, initialColour.blue);
    }
    chooser.lpfnHook = &ChooserHook;
    chooser.lCustData = reinterpret_cast<Win32::LPARAM>(&run);

    // The run lives on this stack frame, so it is listed only while the modal call below lasts.
    t_runs.push_back(&run);
    const Win32::DPI_AWARENESS_CONTEXT previous =
        SetThreadDpiAwareness(Win32::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // False covers both cancelling and a chooser that failed to open; the two are treated alike.
    const bool chosen = Win32::ChooseColorW(&chooser) != Win32::FALSE;
    SetThreadDpiAwareness(previous);
    t_runs.pop_back();

    if (chosen)
    {
        if (callback != nullptr)
            callback->OnColorChanged(RGB{Win32::GetRValue(chooser.rgbResult), Win32::GetGValue(chooser.rgbResult),
                                         Win32::GetBValue(chooser.rgbResult)});
        return true;
    }
    if (hasInitialColour && callback != nullptr)
        callback->OnColorChanged(initialColour);
    return false;
}
} // namespace Velmo::GUI::Dialogs

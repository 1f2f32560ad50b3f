/*
 * Adapts the framework's dialog interface to the window layer's own modal forms, translating each
 * form's outcome into the framework's dialog codes. It holds no state, so both calls depend on
 * their arguments alone.
 */
#include "Platform/X11/OnScreenDialogs.h"

#include "Platform/Win32/ChoiceForm.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/Win32.h"

namespace Velmo::Platform::X11
{
using namespace Velmo::Win32;

int COnScreenDialogs::ShowMessageBox(void* owner, const char* title, const char* text)
{
    // RunMessageBox takes the text before the title, the reverse of this method's own order.
    const MessageBoxOutcome outcome = RunMessageBox(static_cast<HWND>(owner), text, title, MB_OK | MB_ICONERROR);
    return outcome.unattended ? DialogUnavailable : DialogOk;
}

int COnScreenDialogs::ShowDropDownDialog(void* owner, const char* title, const char* prompt,
                                         const std::vector<std::string>& items, int& chosen)
{
    switch (RunChoiceForm(static_cast<HWND>(owner), title, prompt, items, chosen))
    {
    case ChoiceFormEnd::Confirmed: return DialogOk;
    case ChoiceFormEnd::Cancelled: return DialogCancel;
    // Any end other than a confirmation or a cancellation counts as nobody having answered.
    default: return DialogUnavailable;
    }
}
} // namespace Velmo::Platform::X11

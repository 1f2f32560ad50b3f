#pragma once

#include "Platform/Shell/Dialogs.h"

// The framework's message box and drop-down choice as windows of the window layer: the
// presenter installs them while it runs, for a person in front of the display; a test that
// plays the user (the modal answerer) answers the same windows. The owner's top-level window is
// disabled while one runs. Where nobody answers (no answerer and no presenter) they answer
// DialogUnavailable, as the headless provider does. GUI thread of the owner; not copyable.
namespace Velmo::Platform::X11
{
class COnScreenDialogs final : public IDialogProvider
{
public:
    COnScreenDialogs() = default;
    COnScreenDialogs(const COnScreenDialogs&) = delete;
    COnScreenDialogs& operator=(const COnScreenDialogs&) = delete;

    // An error box with OK: DialogOk once answered (OK, Escape or its close box).
    int ShowMessageBox(void* owner, const char* title, const char* text) override;
    // The window layer's choice form (ChoiceForm.h): DialogOk with `chosen` once confirmed.
    int ShowDropDownDialog(void* owner, const char* title, const char* prompt, const std::vector<std::string>& items,
                           int& chosen) override;
};
} // namespace Velmo::Platform::X11

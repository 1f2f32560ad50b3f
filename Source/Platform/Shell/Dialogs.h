#pragma once

#include <string>
#include <vector>

// The modal dialogs the framework asks the user through: a message box and a drop-down
// choice. A host with a user interface installs its provider; without one (headless runs,
// tests) the built-in provider answers DialogUnavailable at once, so that callers log what
// they would have shown and take the cancel path. Set the provider before dialogs can be
// asked for; asking is then thread-safe as far as the provider is.
namespace Velmo::Platform
{
constexpr int DialogUnavailable = -1;
constexpr int DialogCancel = 0;
constexpr int DialogOk = 1;

class IDialogProvider
{
public:
    // `owner`: the owner window, or null for the default owner.
    virtual int ShowMessageBox(void* owner, const char* title, const char* text) = 0;
    // On DialogOk, `chosen` holds the index of the picked item (-1: none).
    virtual int ShowDropDownDialog(void* owner, const char* title, const char* prompt,
                                   const std::vector<std::string>& items, int& chosen) = 0;
    virtual ~IDialogProvider() = default;
};

// Not owned; null restores the built-in headless provider.
void SetDialogProvider(IDialogProvider* provider);
// Whether a provider other than the headless one is installed.
bool HasDialogProvider();
IDialogProvider& GetDialogProvider();
} // namespace Velmo::Platform

/*
 * Keeps the installed dialog provider in an atomic pointer and falls back to a built-in one that
 * shows nothing while the pointer is null.
 */
#include "Platform/Shell/Dialogs.h"

#include <atomic>

namespace Velmo::Platform
{

namespace
{
class CHeadlessDialogs : public IDialogProvider
{
public:
    int ShowMessageBox(void*, const char*, const char*) override { return DialogUnavailable; }
    int ShowDropDownDialog(void*, const char*, const char*, const std::vector<std::string>&, int& chosen) override
    {
        chosen = -1;
        return DialogUnavailable;
    }
};

CHeadlessDialogs headless;
std::atomic<IDialogProvider*> current{nullptr};
} // namespace

void SetDialogProvider(IDialogProvider* provider)
{
    current.store(provider);
}

bool HasDialogProvider()
{
    return current.load() != nullptr;
}

IDialogProvider& GetDialogProvider()
{
    // Loaded once, so a reset between the test and the use cannot yield a null reference.
    IDialogProvider* provider = current.load();
    return provider ? *provider : headless;
}

} // namespace Velmo::Platform

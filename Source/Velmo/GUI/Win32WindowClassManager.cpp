/*
 * Keeps the name and instance of each class it registers successfully, so that destruction undoes
 * exactly those registrations.
 */
#include "Velmo/GUI/Win32WindowClassManager.h"

#include "Velmo/Core/Lock.h"

namespace Velmo::GUI
{
using namespace Win32;

CWin32WindowClassManager::~CWin32WindowClassManager()
{
    Core::CLockScope guard(lock);
    for (const auto& [name, instance] : classes)
        UnregisterClassW(name.c_str(), instance);
    classes.clear();
}

CWin32WindowClassManager& CWin32WindowClassManager::Instance()
{
    static CWin32WindowClassManager manager;
    return manager;
}

bool CWin32WindowClassManager::Register(const WNDCLASSEXW& windowClass)
{
    // A refused class returns before anything is recorded, so the destructor does not try to
    // unregister a class that this call did not create.
    if (!RegisterClassExW(&windowClass))
        return false;
    Core::CLockScope guard(lock);
    classes.emplace(std::u16string(windowClass.lpszClassName), windowClass.hInstance);
    return true;
}

int CWin32WindowClassManager::GetRecordCount()
{
    Core::CLockScope guard(lock);
    return static_cast<int>(classes.size());
}

} // namespace Velmo::GUI

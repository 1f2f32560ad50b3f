#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/System/CriticalSection.h"

#include <boost/unordered_map.hpp>
#include <string>

namespace Velmo::GUI
{

// Registers the framework's window classes and unregisters them all when the
// module goes (the process singleton is destroyed at unload). Windows may be
// made on several threads, so the records are guarded by a lock. Not copyable.
class CWin32WindowClassManager
{
public:
    CWin32WindowClassManager() = default;
    CWin32WindowClassManager(const CWin32WindowClassManager&) = delete;
    CWin32WindowClassManager& operator=(const CWin32WindowClassManager&) = delete;
    // Unregisters every recorded class.
    ~CWin32WindowClassManager();

    static CWin32WindowClassManager& Instance();

    // RegisterClassExW; false (nothing recorded) when that fails, for instance
    // for a class that exists already. Callers create their windows with the
    // class name whatever the answer.
    bool Register(const Win32::WNDCLASSEXW& windowClass);
    // Classes recorded so far.
    int GetRecordCount();

private:
    System::CCriticalSection lock;
    boost::unordered_map<std::u16string, Win32::HINSTANCE> classes;
};

} // namespace Velmo::GUI

#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/System/CriticalSection.h"

#include <boost/unordered_map.hpp>

namespace Velmo::Graphics
{
struct SharedHandleRecord;

// The process's fonts shared by description: one GDI handle per distinct
// description, counted by its users. Thread-safe (one lock per call).
class CFontManager
{
public:
    CFontManager();
    virtual ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // The handle of the description (made on first request), one more share of it.
    virtual Win32::HFONT AcquireFont(const IFontDescription& description);
    // One share less of the description's handle; the last one deletes it.
    virtual void ReleaseFont(const IFontDescription& description);

    // The one manager of the process, made on first use and kept to the end.
    static CFontManager* GetInstance();

private:
    struct Hash
    {
        size_t operator()(const CFontDescription& d) const { return static_cast<size_t>(FontDescriptionHash(d)); }
    };
    struct Equal
    {
        bool operator()(const CFontDescription& a, const CFontDescription& b) const
        {
            return FontDescriptionEquals(a, b);
        }
    };

    System::CCriticalSection m_lock;
    boost::unordered_map<CFontDescription, SharedHandleRecord*, Hash, Equal> m_fonts;
};
} // namespace Velmo::Graphics

#include "Velmo/Graphics/FontManager.h"

#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/SharedHandleRecord.h"

#include <mutex>

namespace Velmo::Graphics
{
namespace
{
class CLockGuard
{
public:
    explicit CLockGuard(System::CCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CLockGuard() { m_lock.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    System::CCriticalSection& m_lock;
};
} // namespace

CFontManager::CFontManager()
{
    m_fonts.max_load_factor(1.0f);
}

// Records still shared stay: their holders may still be alive.
CFontManager::~CFontManager() = default;

Win32::HFONT CFontManager::AcquireFont(const IFontDescription& description)
{
    CLockGuard lock(m_lock);
    CFontDescription key(description);
    auto found = m_fonts.find(key);
    if (found != m_fonts.end())
    {
        found->second->AddShare();
        return static_cast<Win32::HFONT>(found->second->handle);
    }
    CFont font(description);
    Win32::HFONT handle = font.Detach();
    m_fonts.emplace(key, SharedHandleRecord::Create(handle));
    return handle;
}

void CFontManager::ReleaseFont(const IFontDescription& description)
{
    CLockGuard lock(m_lock);
    auto found = m_fonts.find(CFontDescription(description));
    if (found == m_fonts.end())
        return;
    SharedHandleRecord* record = found->second;
    if (record->GetShareCount() == 1)
        m_fonts.erase(found);
    record->Release();
}

// Never destroyed: fonts held by other statics may give their handles back
// during exit, and the handles still shared then stay valid.
CFontManager* CFontManager::GetInstance()
{
    static CFontManager* manager = new CFontManager;
    return manager;
}
} // namespace Velmo::Graphics

/*
 * Caches cursors by path for the whole process and lets each proxy release its own pictures before
 * asking the shared manager to purge. One lock covers the cursor map and the purge and collect
 * calls.
 */
#include "Velmo/GUI/ResourcesManager.h"

#include "Velmo/Core/Lock.h"
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/CursorFile.h"

namespace Velmo::GUI
{

CResourcesManager::~CResourcesManager()
{
    Purge(true);
}

IResourcesManager& CResourcesManager::GetInstance()
{
    static CResourcesManager instance;
    return instance;
}

ICursor* CResourcesManager::LoadCursor(const char* path)
{
    Core::CLockScope locked(m_lock);
    if (!path || !*path)
        return nullptr;
    const auto found = m_cursors.find(path);
    if (found != m_cursors.end())
        return found->second->Clone();
    Win32::HCURSOR handle = LoadCursorFile(path);
    // A failed load is not cached, so a later call tries the file again.
    if (!handle)
        return nullptr;
    auto* cursor = new CCursor(handle);
    // The cache keeps a clone and the caller owns the original, so emptying the cache never
    // deletes a caller's cursor object.
    m_cursors.emplace(path, std::unique_ptr<ICursor>(cursor->Clone()));
    return cursor;
}

// The caller must hold m_lock.
void CResourcesManager::ClearCursors()
{
    m_cursors.clear();
}

void CResourcesManager::Purge(bool all)
{
    Core::CLockScope locked(m_lock);
    m_graphics.Purge(all);
    ClearCursors();
}

void CResourcesManager::Collect()
{
    Core::CLockScope locked(m_lock);
    m_graphics.Collect();
    ClearCursors();
}

CResourcesManagerProxy::CResourcesManagerProxy(IResourcesManager& shared)
    : m_shared(shared), m_graphics(shared.GetGraphicResourcesManager())
{
}

CResourcesManagerProxy::~CResourcesManagerProxy()
{
    m_graphics.Purge(true);
    m_shared.Purge(false);
}

void CResourcesManagerProxy::Purge(bool all)
{
    m_graphics.Purge(all);
    // Passes false whatever `all` is, since other editors share that manager.
    m_shared.Purge(false);
}

void CResourcesManagerProxy::Collect()
{
    m_graphics.Collect();
    m_shared.Purge(false);
}

} // namespace Velmo::GUI

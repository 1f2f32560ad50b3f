/*
 * Gives one editor bitmaps that belong to the shared manager, counting the editor's own users
 * apart from everyone else's. On a cache miss the base class calls a loader here, which asks
 * m_shared for the bitmap. Wrapped results carry an item shared by all proxies made from them
 * through Share(), and the last proxy to go gives the shared manager's bitmap back. Purge and
 * Collect empty the editor's caches before they call the shared manager, under both locks.
 */
#include "Velmo/Graphics/GraphicResourcesManagerProxy.h"

#include <cstring>
#include <utility>

namespace Velmo::Graphics
{

CSharedBitmapProxy::CSharedBitmapProxy(ISharedBitmap* bitmap) : m_item(new SharedBitmapItem{{}, bitmap, 1}) {}

CSharedBitmapProxy::~CSharedBitmapProxy()
{
    // Listeners hear the lowered count while the item still exists, since changeEvent is part of
    // the item deleted below.
    --m_item->shareCount;
    m_item->changeEvent.Notify();
    if (m_item->shareCount == 0)
    {
        delete m_item->bitmap;
        delete m_item;
    }
}

ISharedBitmap* CSharedBitmapProxy::Share()
{
    // The private constructor does not count, so the new user is added here.
    ++m_item->shareCount;
    m_item->changeEvent.Notify();
    return new CSharedBitmapProxy(m_item);
}

ISharedBitmap* CSharedBitmapProxy::Share() const
{
    return const_cast<CSharedBitmapProxy*>(this)->Share();
}

namespace
{

// Null stays null, so a failed load is cached as an entry without bitmap instead of a proxy around
// nothing.
ISharedBitmap* Wrap(ISharedBitmap* bitmap)
{
    return bitmap ? new CSharedBitmapProxy(bitmap) : nullptr;
}

} // namespace

CGraphicResourcesManagerProxy::~CGraphicResourcesManagerProxy()
{
    // Called here because the base destructor can no longer reach this class's Purge, which also
    // purges m_shared.
    Purge(true);
}

ISharedBitmap* CGraphicResourcesManagerProxy::LoadMonochromeBitmap(const ResourceKey& key)
{
    return Wrap(m_shared.GetMonochromeBitmap(key.path.c_str(), key.scale));
}

ISharedBitmap* CGraphicResourcesManagerProxy::LoadAlphaBitmap(const ResourceKey& key)
{
    // The key must end in ":alpha", which the shared manager's call does not take: "a.png:alpha"
    // becomes "a.png".
    const std::string path = key.path.substr(0, key.path.size() - std::strlen(":alpha"));
    return m_shared.GetAlphaBitmap(path.c_str(), key.scale);
}

CGraphicResourcesManagerBase::BitmapEntry CGraphicResourcesManagerProxy::LoadBitmap(const ResourceKey& key)
{
    bool hasAlpha = false;
    ISharedBitmap* bitmap = m_shared.GetBitmap(key.path.c_str(), key.scale, &hasAlpha);
    return {Wrap(bitmap), hasAlpha};
}

ISharedBitmap* CGraphicResourcesManagerProxy::LoadMaskedBitmap(const char* path, const char* maskPath,
                                                               bool* maskMissing, double scale, bool* hasAlpha)
{
    *maskMissing = false;
    return Wrap(m_shared.GetMaskedBitmap(path, maskPath, scale, hasAlpha));
}

ISharedBitmap* CGraphicResourcesManagerProxy::ScaledBitmap(const char* path, double scale, bool fromMaskCache)
{
    return Wrap(m_shared.GetScaledBitmap(path, scale, fromMaskCache));
}

ISharedBitmap* CGraphicResourcesManagerProxy::GetScaledBitmap(const char* path, double scale, bool fromMaskCache)
{
    return ScaledBitmap(path, scale, fromMaskCache);
}

// Own lock first, then the shared one: the same order as a lookup whose loader
// asks the shared manager, so two threads can never hold them crosswise.
void CGraphicResourcesManagerProxy::Purge(bool all)
{
    Lock();
    m_shared.Lock();
    CGraphicResourcesManagerBase::Purge(all);
    // Always false, even when all is true: other editors may still use what the shared manager
    // holds.
    m_shared.Purge(false);
    m_shared.Unlock();
    Unlock();
}

void CGraphicResourcesManagerProxy::Collect()
{
    Lock();
    m_shared.Lock();
    CGraphicResourcesManagerBase::Collect();
    m_shared.Purge(false);
    m_shared.Unlock();
    Unlock();
}

} // namespace Velmo::Graphics

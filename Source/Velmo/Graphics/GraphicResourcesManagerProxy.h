#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/GraphicResourcesManagerBase.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace Velmo::Graphics
{

// One editor's view of a bitmap of the process-wide manager: the wrapped share
// plus a count of the editor's own users, so that closing the editor releases
// exactly what it held. GUI thread only.
class CSharedBitmapProxy : public virtual ISharedBitmap, public virtual IBitmap
{
public:
    struct SharedBitmapItem
    {
        Core::CEventProvider changeEvent;
        ISharedBitmap* bitmap; // one share of the process-wide manager's bitmap
        int32_t shareCount;
    };

    // Takes bitmap into a new item.
    explicit CSharedBitmapProxy(ISharedBitmap* bitmap);
    ~CSharedBitmapProxy() override;
    CSharedBitmapProxy(const CSharedBitmapProxy&) = delete;
    CSharedBitmapProxy& operator=(const CSharedBitmapProxy&) = delete;

    Win32::HBITMAP GetHBITMAP() const override { return m_item->bitmap->GetHBITMAP(); }
    Core::C2DSize GetSize() const override { return m_item->bitmap->GetSize(); }
    int GetBitsPerPixel() const override { return m_item->bitmap->GetBitsPerPixel(); }
    const void* GetBits() const override { return std::as_const(*m_item->bitmap).GetBits(); }
    void* GetBits() override { return m_item->bitmap->GetBits(); }
    IDrawSurface* CreateDrawSurface() const override { return std::as_const(*m_item->bitmap).CreateDrawSurface(); }
    IDrawSurface* CreateDrawSurface() override { return m_item->bitmap->CreateDrawSurface(); }
    void Clear() override { m_item->bitmap->Clear(); }
    ISharedImage* CreateImage() override { return m_item->bitmap->CreateImage(); }
    IRGBPixelAccess* CreatePixelAccess() const override
    {
        return std::as_const(*m_item->bitmap).CreatePixelAccess();
    }
    IRGBPixelAccess* CreatePixelAccess() override { return m_item->bitmap->CreatePixelAccess(); }

    ISharedBitmap* Share() override;
    ISharedBitmap* Share() const override;
    // The users inside this editor.
    int GetShareCount() const override { return m_item->shareCount; }

private:
    explicit CSharedBitmapProxy(SharedBitmapItem* item) : m_item(item) {}

    SharedBitmapItem* m_item;
};

// An editor's manager: its own caches of proxies over the process-wide manager's
// bitmaps. Lock order: this proxy's lock, then the shared manager's.
class CGraphicResourcesManagerProxy : public CGraphicResourcesManagerBase
{
public:
    explicit CGraphicResourcesManagerProxy(IGraphicResourcesManager& shared) : m_shared(shared) {}
    // Releases everything this editor held and lets the shared manager drop it.
    ~CGraphicResourcesManagerProxy() override;

    ISharedBitmap* GetScaledBitmap(const char* path, double scale, bool fromMaskCache) override;
    void Purge(bool all) override;
    void Collect() override;

protected:
    ISharedBitmap* LoadMonochromeBitmap(const ResourceKey& key) override;
    ISharedBitmap* LoadAlphaBitmap(const ResourceKey& key) override;
    BitmapEntry LoadBitmap(const ResourceKey& key) override;
    ISharedBitmap* LoadMaskedBitmap(const char* path, const char* maskPath, bool* maskMissing, double scale,
                                    bool* hasAlpha) override;
    ISharedBitmap* ScaledBitmap(const char* path, double scale, bool fromMaskCache) override;

private:
    IGraphicResourcesManager& m_shared;
};

} // namespace Velmo::Graphics

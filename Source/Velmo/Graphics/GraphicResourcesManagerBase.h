#pragma once

#include "Velmo/Core/RefCountItem.h"
#include "Velmo/Graphics/GraphicResourcesManager.h"
#include "Velmo/Graphics/SVGImage.h"
#include "Velmo/System/CriticalSection.h"

#include <string>
#include <unordered_map>

namespace Velmo::Graphics
{

// The caches and lookups shared by the process-wide manager and the editors'
// proxies; derived classes say how a missing entry is loaded. Failed loads are
// cached as entries without bitmap until Purge(true). Not copyable.
class CGraphicResourcesManagerBase : public virtual IGraphicResourcesManager
{
public:
    CGraphicResourcesManagerBase() = default;
    CGraphicResourcesManagerBase(const CGraphicResourcesManagerBase&) = delete;
    CGraphicResourcesManagerBase& operator=(const CGraphicResourcesManagerBase&) = delete;
    ~CGraphicResourcesManagerBase() override;

    void Lock() override { m_lock.Lock(); }
    void Unlock() override { m_lock.Unlock(); }

    ISharedBitmap* GetMonochromeBitmap(const char* path, double scale) override;
    ISharedBitmap* GetAlphaBitmap(const char* path, double scale) override;
    ISharedBitmap* GetBitmap(const char* path, double scale, bool* hasAlpha) override;
    ISharedBitmap* GetMaskedBitmap(const char* path, const char* maskPath, double scale, bool* hasAlpha) override;
    ISharedImageResource* GetMonochromeResource(const char* path, double scale) override;
    ISharedImageResource* GetAlphaResource(const char* path, double scale) override;
    ISharedImageResource* GetImageResource(const char* path, double scale) override;
    ISharedImageResource* GetMaskedImageResource(const char* path, const char* maskPath, double scale) override;
    ISharedBitmap* GetScaledBitmap(const char* path, double scale, bool fromMaskCache) override
    {
        return ScaledBitmap(path, scale, fromMaskCache);
    }
    void Purge(bool all) override;
    void Collect() override;
    void SetCacheLimit(int64_t bytes) override;

    // The bytes of every cached bitmap (width x height x depth / 8).
    int64_t GetByteTotal() const { return m_byteTotal; }

    // The SVG image of the path, one reference for the caller; null when it fails.
    SVGImageItem* GetSVGImage(const char* path);

protected:
    struct BitmapEntry
    {
        ISharedBitmap* bitmap;
        bool hasAlpha;
    };

    virtual ISharedBitmap* LoadMonochromeBitmap(const ResourceKey& key) = 0;
    virtual ISharedBitmap* LoadAlphaBitmap(const ResourceKey& key) = 0;
    virtual BitmapEntry LoadBitmap(const ResourceKey& key) = 0;
    virtual ISharedBitmap* LoadMaskedBitmap(const char* path, const char* maskPath, bool* maskMissing, double scale,
                                            bool* hasAlpha) = 0;
    virtual IConstSVGImage* LoadSVGImage(const char* path);
    virtual ISharedBitmap* ScaledBitmap(const char* path, double scale, bool fromMaskCache) = 0;

    using Cache = std::unordered_map<ResourceKey, BitmapEntry, ResourceKeyHash>;

    // Inserts a share of bitmap (may be null) and counts its bytes.
    void Insert(Cache& cache, const ResourceKey& key, ISharedBitmap* bitmap, bool hasAlpha);
    Cache m_maskCache;
    Cache m_bitmapCache;

private:
    ISharedBitmap* Lookup(Cache& cache, const ResourceKey& key, bool* hasAlpha, int kind, const char* path,
                          const char* maskPath, double scale);
    void PurgeCache(Cache& cache, bool all);

    std::unordered_map<std::string, SVGImageItem*> m_svgCache;
    int64_t m_byteTotal = 0;
    int64_t m_cacheLimit = 0;
    System::CCriticalSection m_lock;
};

// The process-wide manager's loaders: picture files (PNG, SVG rasterised at the
// key's scale, other formats), scaled copies made from the scale-1 entry, masks
// derived from the pictures.
class CGraphicResourcesManager : public CGraphicResourcesManagerBase
{
public:
    ~CGraphicResourcesManager() override { Purge(true); }

protected:
    ISharedBitmap* LoadMonochromeBitmap(const ResourceKey& key) override;
    ISharedBitmap* LoadAlphaBitmap(const ResourceKey& key) override;
    BitmapEntry LoadBitmap(const ResourceKey& key) override;
    ISharedBitmap* LoadMaskedBitmap(const char* path, const char* maskPath, bool* maskMissing, double scale,
                                    bool* hasAlpha) override;
    ISharedBitmap* ScaledBitmap(const char* path, double scale, bool fromMaskCache) override;
};

// The bytes a bitmap takes (width x height x depth / 8), 0 for null.
int64_t BitmapBytes(const ISharedBitmap* bitmap);
// Whether the path's extension (from its last '.') is exactly ".svg".
bool IsSVGPath(const char* path);

} // namespace Velmo::Graphics

/*
 * Loads pictures on demand and caches them by path and scale, so that repeated requests share one
 * bitmap. The Get methods build a key and call Lookup, which returns a share of a cached entry or
 * runs the loader for the requested kind and stores the result. The loaders call back into the Get
 * methods for the pictures they build on, so a mask or a scaled copy also leaves its source in the
 * cache; this nesting needs the lock to be recursive. Parsed SVG images have their own
 * reference-counted cache. m_byteTotal follows the bitmaps entering and leaving both bitmap
 * caches, and Collect compares it with the limit.
 */
#include "Velmo/Graphics/GraphicResourcesManagerBase.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/ImageFiles.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SVGRasterizer.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedBitmapResource.h"
#include "Velmo/Graphics/SharedSVGResource.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace Velmo::Graphics
{

namespace
{

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t Fnv1a(const void* data, size_t size)
{
    uint64_t hash = kFnvOffset;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * kFnvPrime;
    return hash;
}

// Tells Lookup which loader to run on a miss; kMasked is handled by its default branch.
enum ELookup
{
    kMonochrome,
    kAlpha,
    kPicture,
    kMasked,
};

} // namespace

static bool IsEmpty(const char* text)
{
    return !text || !*text;
}

uint64_t HashResourceKey(const ResourceKey& key)
{
    const uint64_t hashPath = Fnv1a(key.path.data(), key.path.size());
    double scale = key.scale;
    // Keys with scales 0.0 and -0.0 compare equal although their bytes differ, so they must be
    // brought to the same bytes before hashing.
    if (scale == 0.0 || std::isnan(scale))
        scale = 0.0; // minus zero and NaN hash as plus zero
    const uint64_t hashScale = Fnv1a(&scale, sizeof(scale));
    // The shifts and the constant make the mix depend on which hash is which; with a plain XOR,
    // two equal hashes would cancel to zero.
    return hashPath ^ (hashScale + 0x9e3779b9ull + (hashPath << 6) + (hashPath >> 2));
}

int64_t BitmapBytes(const ISharedBitmap* bitmap)
{
    if (!bitmap)
        return 0;
    const Core::C2DSize size = bitmap->GetSize();
    // Widening the first factor keeps the whole product in 64 bits. A 100 x 50 bitmap at 32 bits
    // counts as 20000 bytes; row padding is not included.
    return int64_t(size.width) * size.height * bitmap->GetBitsPerPixel() / 8;
}

// The comparison is case-sensitive and looks at the last dot only: "a.svg" matches, "a.SVG" and
// "a.svg.png" do not.
bool IsSVGPath(const char* path)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return dot && std::strcmp(dot, ".svg") == 0;
}

// Gives up only the cache's own shares and references; those handed out belong to their holders.
CGraphicResourcesManagerBase::~CGraphicResourcesManagerBase()
{
    PurgeCache(m_maskCache, true);
    PurgeCache(m_bitmapCache, true);
    for (auto& entry : m_svgCache)
        entry.second->Release();
}

void CGraphicResourcesManagerBase::Insert(Cache& cache, const ResourceKey& key, ISharedBitmap* bitmap, bool hasAlpha)
{
    // Emplaces an empty entry first, so that a key already present keeps its bitmap and is not
    // counted twice. The share is taken only after a real insertion; the caller keeps its own.
    auto inserted = cache.emplace(key, BitmapEntry{nullptr, hasAlpha});
    if (!inserted.second)
        return;
    inserted.first->second.bitmap = bitmap ? bitmap->Share() : nullptr;
    m_byteTotal += BitmapBytes(bitmap);
}

ISharedBitmap* CGraphicResourcesManagerBase::Lookup(Cache& cache, const ResourceKey& key, bool* hasAlpha, int kind,
                                                    const char* path, const char* maskPath, double scale)
{
    const auto found = cache.find(key);
    if (found != cache.end())
    {
        if (hasAlpha)
            *hasAlpha = found->second.hasAlpha;
        // A null bitmap in a found entry is a remembered failure: the request fails again without
        // touching the file.
        return found->second.bitmap ? found->second.bitmap->Share() : nullptr;
    }
    ISharedBitmap* result = nullptr;
    bool alpha = false;
    bool maskMissing = false;
    // The loaders may insert into this same cache through nested requests, so `found` must not be
    // used from here on.
    switch (kind)
    {
    case kMonochrome:
        result = LoadMonochromeBitmap(key);
        break;
    case kAlpha:
        result = LoadAlphaBitmap(key);
        break;
    case kPicture:
    {
        const BitmapEntry loaded = LoadBitmap(key);
        result = loaded.bitmap;
        alpha = loaded.hasAlpha;
        break;
    }
    default:
        result = LoadMaskedBitmap(path, maskPath, &maskMissing, scale, &alpha);
        break;
    }
    // A missing mask is tried again on the next request.
    if (!maskMissing)
        Insert(cache, key, result, alpha);
    if (hasAlpha)
        *hasAlpha = alpha;
    // This is the loader's own share, handed to the caller; Insert has taken a separate one for
    // the cache.
    return result;
}

ISharedBitmap* CGraphicResourcesManagerBase::GetMonochromeBitmap(const char* path, double scale)
{
    Core::CLockScope locked(m_lock);
    if (IsEmpty(path))
        return nullptr;
    return Lookup(m_maskCache, ResourceKey{path, scale}, nullptr, kMonochrome, path, nullptr, scale);
}

ISharedBitmap* CGraphicResourcesManagerBase::GetAlphaBitmap(const char* path, double scale)
{
    Core::CLockScope locked(m_lock);
    if (IsEmpty(path))
        return nullptr;
    // The 1-bit mask and the alpha mask of a picture live in the same cache, and the suffix keeps
    // their keys apart. LoadAlphaBitmap strips it again, so both places must change together.
    return Lookup(m_maskCache, ResourceKey{std::string(path) + ":alpha", scale}, nullptr, kAlpha, path, nullptr,
                  scale);
}

ISharedBitmap* CGraphicResourcesManagerBase::GetBitmap(const char* path, double scale, bool* hasAlpha)
{
    Core::CLockScope locked(m_lock);
    if (hasAlpha)
        *hasAlpha = false;
    if (IsEmpty(path))
        return nullptr;
    return Lookup(m_bitmapCache, ResourceKey{path, scale}, hasAlpha, kPicture, path, nullptr, scale);
}

ISharedBitmap* CGraphicResourcesManagerBase::GetMaskedBitmap(const char* path, const char* maskPath, double scale,
                                                             bool* hasAlpha)
{
    // Without a mask the request is an ordinary picture and shares the cache entry of the plain
    // path.
    if (IsEmpty(maskPath))
        return GetBitmap(path, scale, hasAlpha);
    Core::CLockScope locked(m_lock);
    if (IsEmpty(path))
        return nullptr;
    // The joined key, such as "a.png<+>m.png", keeps the combined picture apart from the plain
    // "a.png" in the same cache.
    return Lookup(m_bitmapCache, ResourceKey{std::string(path) + "<+>" + maskPath, scale}, hasAlpha, kMasked, path,
                  maskPath, scale);
}

ISharedImageResource* CGraphicResourcesManagerBase::GetMonochromeResource(const char* path, double scale)
{
    // Enlarged SVGs are rasterised at the target size to stay sharp, and everything else starts
    // from the scale-1 bitmap. An SVG at scale 2 gives b = 2 and s = 1, a PNG at 2 gives b = 1 and
    // s = 2, and an SVG at 0.5 gives b = 1 and s = 0.5. The product b * s is the requested scale
    // in each case.
    const bool svgScaled = IsSVGPath(path) && scale > 1.0;
    const double b = svgScaled ? scale : 1.0, s = svgScaled ? 1.0 : scale;
    ISharedBitmap* bitmap = GetMonochromeBitmap(path, b);
    if (!bitmap)
        return nullptr;
    auto* resource = new CSharedBitmapResource(bitmap, s, false, this, path);
    resource->SetSVGFactor(b);
    // Makes later rescaling look in m_maskCache, where this bitmap's key is stored, instead of
    // m_bitmapCache.
    resource->SetFromMaskCache(true);
    return resource;
}

ISharedImageResource* CGraphicResourcesManagerBase::GetAlphaResource(const char* path, double scale)
{
    const bool svgScaled = IsSVGPath(path) && scale > 1.0;
    const double b = svgScaled ? scale : 1.0, s = svgScaled ? 1.0 : scale;
    ISharedBitmap* bitmap = GetAlphaBitmap(path, b);
    if (!bitmap)
        return nullptr;
    // Rescaled copies are looked up under the alpha mask's own key.
    auto* resource = new CSharedBitmapResource(bitmap, s, false, this, std::string(path) + ":alpha");
    resource->SetSVGFactor(b);
    resource->SetFromMaskCache(true);
    return resource;
}

ISharedImageResource* CGraphicResourcesManagerBase::GetImageResource(const char* path, double scale)
{
    if (IsSVGPath(path))
    {
        SVGImageItem* item = GetSVGImage(path);
        if (!item)
            return nullptr;
        auto* resource = new CSharedSVGResource(item, scale, this, path);
        item->Release(); // the resource holds its own reference
        return resource;
    }
    bool hasAlpha = false;
    // The bitmap is requested at scale 1 and the resource is given the scale, so resources of
    // different sizes share one original.
    ISharedBitmap* bitmap = GetBitmap(path, 1.0, &hasAlpha);
    if (!bitmap)
        return nullptr;
    return new CSharedBitmapResource(bitmap, scale, hasAlpha, this, path);
}

ISharedImageResource* CGraphicResourcesManagerBase::GetMaskedImageResource(const char* path, const char* maskPath,
                                                                           double scale)
{
    if (IsEmpty(maskPath))
        return GetImageResource(path, scale);
    const bool svgScaled = IsSVGPath(path) && scale > 1.0;
    const double b = svgScaled ? scale : 1.0, s = svgScaled ? 1.0 : scale;
    bool hasAlpha = false;
    ISharedBitmap* bitmap = GetMaskedBitmap(path, maskPath, b, &hasAlpha);
    if (!bitmap)
        return nullptr;
    // The resource carries the joined key as its path, since the combined picture is cached under
    // that key and not under `path`.
    auto* resource = new CSharedBitmapResource(bitmap, s, hasAlpha, this, std::string(path) + "<+>" + maskPath);
    resource->SetSVGFactor(b);
    return resource;
}

IConstSVGImage* CGraphicResourcesManagerBase::LoadSVGImage(const char* path)
{
    return LoadSVGImageFile(path);
}

// Returns a reference that the caller must release, on a hit as well as after a load.
SVGImageItem* CGraphicResourcesManagerBase::GetSVGImage(const char* path)
{
    if (IsEmpty(path))
        return nullptr;
    const auto found = m_svgCache.find(path);
    if (found != m_svgCache.end())
    {
        found->second->AddRef();
        return found->second;
    }
    const IConstSVGImage* image = LoadSVGImage(path);
    // A failed load leaves no entry here, so the next call tries the file again.
    if (!image)
        return nullptr;
    auto* item = new SVGImageItem(image);
    item->AddRef(); // the cache's reference
    m_svgCache.emplace(path, item);
    return item;
}

void CGraphicResourcesManagerBase::PurgeCache(Cache& cache, bool all)
{
    for (auto it = cache.begin(); it != cache.end();)
    {
        ISharedBitmap* bitmap = it->second.bitmap;
        // A share count of 1 means that only the cache holds the bitmap. Entries with a null
        // bitmap, the remembered failures, go only when `all` is set.
        if (all || (bitmap && bitmap->GetShareCount() == 1))
        {
            // The size must be read before the bitmap is deleted.
            m_byteTotal -= BitmapBytes(bitmap);
            delete bitmap;
            it = cache.erase(it);
        }
        else
            ++it;
    }
}

void CGraphicResourcesManagerBase::Purge(bool all)
{
    Core::CLockScope locked(m_lock);
    PurgeCache(m_maskCache, all);
    PurgeCache(m_bitmapCache, all);
    if (all)
        m_byteTotal = 0;
    for (auto it = m_svgCache.begin(); it != m_svgCache.end();)
    {
        // One remaining reference is the cache's own, so no resource or caller uses the image any
        // more.
        if (all || it->second->GetRefCount() == 1)
        {
            it->second->Release();
            it = m_svgCache.erase(it);
        }
        else
            ++it;
    }
}

// May leave the total above the limit, because bitmaps still shared elsewhere are kept. Purge
// takes the lock a second time on the same thread.
void CGraphicResourcesManagerBase::Collect()
{
    Core::CLockScope locked(m_lock);
    if (m_byteTotal > m_cacheLimit)
        Purge(false);
}

void CGraphicResourcesManagerBase::SetCacheLimit(int64_t bytes)
{
    Core::CLockScope locked(m_lock);
    m_cacheLimit = bytes;
}

} // namespace Velmo::Graphics

namespace Velmo::Graphics
{

CGraphicResourcesManagerBase::BitmapEntry CGraphicResourcesManager::LoadBitmap(const ResourceKey& key)
{
    bool hasAlpha = false;
    if (IsSVGPath(key.path.c_str()))
    {
        SVGImageItem* item = GetSVGImage(key.path.c_str());
        if (!item)
            return {nullptr, false};
        // Each scale is rasterised from the vector image itself, not scaled from another bitmap.
        Win32::HBITMAP handle = RasterizeSVGImage(item->GetValue(), key.scale, &hasAlpha);
        item->Release();
        return {handle ? new CSharedBitmap(handle) : nullptr, handle && hasAlpha};
    }
    if (key.scale != 1.0)
    {
        // Fetching the original through GetBitmap caches it at scale 1, so the file is read once
        // for several sizes. The unique_ptr gives back this method's share, not the cache's.
        std::unique_ptr<ISharedBitmap> original(GetBitmap(key.path.c_str(), 1.0, &hasAlpha));
        return {original ? ScalePicture(*original, key.scale) : nullptr, hasAlpha};
    }
    Win32::HBITMAP handle = LoadImageFile(key.path.c_str(), &hasAlpha);
    return {handle ? new CSharedBitmap(handle) : nullptr, handle && hasAlpha};
}

// Draws the picture onto a new 1-bit bitmap of the same size. The mask has its own pixels, so the
// picture's share can be given back on return.
ISharedBitmap* CGraphicResourcesManager::LoadMonochromeBitmap(const ResourceKey& key)
{
    std::unique_ptr<ISharedBitmap> picture(GetBitmap(key.path.c_str(), key.scale, nullptr));
    if (!picture)
        return nullptr;
    auto* mask = new CDIBBitmap(picture->GetSize(), 1);
    DrawBitmapOnto(*picture, *mask);
    return mask;
}

ISharedBitmap* CGraphicResourcesManager::LoadAlphaBitmap(const ResourceKey& key)
{
    // The key carries ":alpha"; the picture is asked by its own path.
    const std::string path = key.path.substr(0, key.path.size() - std::strlen(":alpha"));
    bool hasAlpha = false;
    std::unique_ptr<ISharedBitmap> picture(GetBitmap(path.c_str(), key.scale, &hasAlpha));
    // An opaque picture yields null, and Lookup remembers that as the answer for this key.
    return picture && hasAlpha ? ExtractAlphaMask(*picture) : nullptr;
}

ISharedBitmap* CGraphicResourcesManager::LoadMaskedBitmap(const char* path, const char* maskPath, bool* maskMissing,
                                                          double scale, bool* hasAlpha)
{
    *maskMissing = false;
    bool flag = false;
    ISharedBitmap* picture = GetBitmap(path, scale, &flag);
    // Here maskMissing stays false, so the failure of the picture itself is cached under the
    // joined key, unlike a missing mask.
    if (!picture)
        return nullptr;
    std::unique_ptr<ISharedBitmap> mask(GetBitmap(maskPath, scale, nullptr));
    ISharedBitmap* result = picture;
    if (mask)
    {
        result = CombineWithMask(*picture, *mask);
        delete picture;
        // The alpha now comes from the mask, whatever the picture had before.
        flag = true;
    }
    else
    {
        // The failed mask load is not remembered either, so a mask file that
        // appears later is found.
        const auto failed = m_bitmapCache.find(ResourceKey{maskPath, scale});
        // Only an entry without a bitmap is erased directly; it counted zero bytes, so m_byteTotal
        // stays right.
        if (failed != m_bitmapCache.end() && !failed->second.bitmap)
            m_bitmapCache.erase(failed);
        *maskMissing = true;
    }
    *hasAlpha = flag;
    // When the mask is missing, this is the plain picture with its own alpha flag, usable for now
    // but not cached under the joined key.
    return result;
}

ISharedBitmap* CGraphicResourcesManager::ScaledBitmap(const char* path, double scale, bool fromMaskCache)
{
    if (IsEmpty(path))
        return nullptr;
    // An SVG picture is rasterised anew at the wanted scale; masks are scaled from their bitmap
    // even when they came from an SVG.
    if (!fromMaskCache && IsSVGPath(path))
        return GetBitmap(path, scale, nullptr);
    Cache& cache = fromMaskCache ? m_maskCache : m_bitmapCache;
    const auto found = cache.find(ResourceKey{path, scale});
    // At scale 1 the entry looked up is the original itself, so a miss has nothing to scale from
    // and ends in null.
    if (found != cache.end() || scale == 1.0)
        return found != cache.end() && found->second.bitmap ? found->second.bitmap->Share() : nullptr;
    const auto original = cache.find(ResourceKey{path, 1.0});
    if (original == cache.end() || !original->second.bitmap)
        return nullptr;
    ISharedBitmap* scaled = ScalePicture(*original->second.bitmap, scale);
    // The copy inherits the original's alpha flag. Insert takes the cache's share, and the one
    // returned below belongs to the caller.
    Insert(cache, ResourceKey{path, scale}, scaled, original->second.hasAlpha);
    return scaled;
}

} // namespace Velmo::Graphics

#pragma once

#include "Velmo/Core/Lock.h"

#include <cstdint>
#include <string>

namespace Velmo::Graphics
{

class ISharedBitmap;
class ISharedImageResource;

// Cache key of a picture: the path (bytes as given, no normalisation) and the scale.
struct ResourceKey
{
    std::string path;
    double scale = 1.0;

    bool operator==(const ResourceKey& other) const { return path == other.path && scale == other.scale; }
};

// 64-bit FNV-1a of the path combined with that of the scale's eight bytes (minus
// zero and NaN hashed as plus zero).
uint64_t HashResourceKey(const ResourceKey& key);

struct ResourceKeyHash
{
    size_t operator()(const ResourceKey& key) const { return size_t(HashResourceKey(key)); }
};

// Pictures by path and scale, loaded once and shared: bitmaps, masks and the
// drawable resources made from them. Every object returned is new and owned by
// the caller (a further share of the cached bitmap). Lock()/Unlock() take the
// manager's recursive lock. Lock order: a proxy's lock before the shared
// manager's, never the other way.
class IGraphicResourcesManager : public virtual Core::ILock
{
public:
    // 1-bit mask of the pixels the picture covers.
    virtual ISharedBitmap* GetMonochromeBitmap(const char* path, double scale) = 0;
    // 8-bit alpha of a picture that has alpha; null for opaque ones.
    virtual ISharedBitmap* GetAlphaBitmap(const char* path, double scale) = 0;
    virtual ISharedBitmap* GetBitmap(const char* path, double scale, bool* hasAlpha) = 0;
    // The picture with its alpha from the mask file's brightness.
    virtual ISharedBitmap* GetMaskedBitmap(const char* path, const char* maskPath, double scale,
                                           bool* hasAlpha) = 0;
    virtual ISharedImageResource* GetMonochromeResource(const char* path, double scale) = 0;
    virtual ISharedImageResource* GetAlphaResource(const char* path, double scale) = 0;
    virtual ISharedImageResource* GetImageResource(const char* path, double scale) = 0;
    virtual ISharedImageResource* GetMaskedImageResource(const char* path, const char* maskPath, double scale) = 0;
    // A scaled copy made from the cached scale-1 entry; never reads files.
    virtual ISharedBitmap* GetScaledBitmap(const char* path, double scale, bool fromMaskCache) = 0;
    // all: empties every cache; otherwise drops the entries nobody else holds.
    virtual void Purge(bool all) = 0;
    // Purge(false) when the cached bytes exceed the limit.
    virtual void Collect() = 0;
    virtual void SetCacheLimit(int64_t bytes) = 0;
};

} // namespace Velmo::Graphics

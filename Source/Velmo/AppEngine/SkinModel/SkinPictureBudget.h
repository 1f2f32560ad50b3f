#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "Velmo/Graphics/GraphicResourcesManager.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

class CSkinMemoryBudget;

// The picture source of one skin: it hands every request on to the shared manager, but first
// makes sure the file is a regular file (a FIFO or device would block the decoder) and charges
// the skin's memory budget with the decoded size its header announces (once per path and
// scale). A picture refused is logged as an error into the skin's load log and not loaded.
//
// Thread rules: those of the manager it wraps (the skin's GUI thread). Not copyable.
class CSkinPictureBudget : public Graphics::IGraphicResourcesManager
{
public:
    // Nothing is owned; all must outlive this object. `log` may be null.
    CSkinPictureBudget(Graphics::IGraphicResourcesManager& shared, CSkinMemoryBudget& budget, Core::IMessageLog* log);
    CSkinPictureBudget(const CSkinPictureBudget&) = delete;
    CSkinPictureBudget& operator=(const CSkinPictureBudget&) = delete;

    // The bytes a picture file decodes to at `scale`, from its header: PNG and BMP give their
    // size; other files (SVG) count their file size. -1 when the file cannot be read.
    static int64_t DecodedBytes(const char* path, double scale);

    void Lock() override { shared.Lock(); }
    void Unlock() override { shared.Unlock(); }
    Graphics::ISharedBitmap* GetMonochromeBitmap(const char* path, double scale) override;
    Graphics::ISharedBitmap* GetAlphaBitmap(const char* path, double scale) override;
    Graphics::ISharedBitmap* GetBitmap(const char* path, double scale, bool* hasAlpha) override;
    Graphics::ISharedBitmap* GetMaskedBitmap(const char* path, const char* maskPath, double scale,
                                             bool* hasAlpha) override;
    Graphics::ISharedImageResource* GetMonochromeResource(const char* path, double scale) override;
    Graphics::ISharedImageResource* GetAlphaResource(const char* path, double scale) override;
    Graphics::ISharedImageResource* GetImageResource(const char* path, double scale) override;
    Graphics::ISharedImageResource* GetMaskedImageResource(const char* path, const char* maskPath,
                                                           double scale) override;
    Graphics::ISharedBitmap* GetScaledBitmap(const char* path, double scale, bool fromMaskCache) override;
    void Purge(bool all) override { shared.Purge(all); }
    void Collect() override { shared.Collect(); }
    void SetCacheLimit(int64_t bytes) override { shared.SetCacheLimit(bytes); }

private:
    // True when the picture may be loaded (charged now or before).
    bool Admit(const char* path, double scale);

    Graphics::IGraphicResourcesManager& shared;
    CSkinMemoryBudget& budget;
    Core::IMessageLog* log;
    unsigned generation;
    std::unordered_map<Graphics::ResourceKey, bool, Graphics::ResourceKeyHash> admitted;
};

} // namespace Velmo::AppEngine

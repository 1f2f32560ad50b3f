// cairo surfaces over device contexts, and the shadow surfaces of bitmaps
// whose depth cairo cannot draw.
#include "Platform/Win32/GdiCairo.h"
#include "Platform/Win32/GdiInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
const cairo_user_data_key_t kDCKey{};
const cairo_user_data_key_t kShadowKey{};
const cairo_user_data_key_t kBackingKey{};

struct ShadowRegistry
{
    std::mutex mutex;
    std::unordered_set<Shadow*> shadows;
};

ShadowRegistry& Shadows()
{
    static ShadowRegistry* registry = new ShadowRegistry;
    return *registry;
}

void WriteBack(Shadow& shadow)
{
    GdiDC* dc = FindDC(shadow.dc);
    GdiBitmap* bitmap = dc ? FindBitmap(dc->state.bitmap) : nullptr;
    if (!bitmap || bitmap->width != shadow.width || bitmap->height != shadow.height)
        return;
    cairo_surface_flush(shadow.surface);
    StorePixels(*bitmap, shadow.pixels);
}

void DestroyShadow(void* data)
{
    auto* shadow = static_cast<Shadow*>(data);
    if (GdiDC* dc = FindDC(shadow->dc))
    {
        WriteBack(*shadow);
        if (dc->shadow == shadow)
            dc->shadow = nullptr;
    }
    {
        ShadowRegistry& registry = Shadows();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.shadows.erase(shadow);
    }
    std::free(shadow->pixels);
    delete shadow;
}

void ReleaseBacking(void* data)
{
    cairo_surface_destroy(static_cast<cairo_surface_t*>(data));
}

cairo_surface_t* Marked(cairo_surface_t* surface, HDC hdc)
{
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_set_user_data(surface, &kDCKey, hdc, nullptr);
    return surface;
}

// A view of a window DC's surface whose pixel (0, 0) is the DC's.
cairo_surface_t* CreateWindowSurface(GdiDC& dc)
{
    cairo_surface_t* backing = dc.surface;
    if (!backing || cairo_surface_get_type(backing) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    cairo_surface_flush(backing);
    const cairo_format_t format = cairo_image_surface_get_format(backing);
    const int stride = cairo_image_surface_get_stride(backing);
    const int width = cairo_image_surface_get_width(backing), height = cairo_image_surface_get_height(backing);
    // The view starts at the first pixel inside the backing store; a DC origin
    // left of or above it becomes a device offset.
    const int x = std::clamp<int>(dc.origin.x, 0, width), y = std::clamp<int>(dc.origin.y, 0, height);
    unsigned char* data = cairo_image_surface_get_data(backing) + static_cast<ptrdiff_t>(y) * stride + x * 4;
    cairo_surface_t* view = cairo_image_surface_create_for_data(data, format, width - x, height - y, stride);
    if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(view);
        return nullptr;
    }
    cairo_surface_set_user_data(view, &kBackingKey, cairo_surface_reference(backing), ReleaseBacking);
    if (dc.origin.x < 0 || dc.origin.y < 0)
        cairo_surface_set_device_offset(view, std::min<int>(dc.origin.x, 0), std::min<int>(dc.origin.y, 0));
    return Marked(view, dc.handle);
}

cairo_surface_t* CreateShadowSurface(GdiDC& dc, GdiBitmap& bitmap)
{
    if (dc.shadow)
        return cairo_surface_reference(dc.shadow->surface);
    auto* shadow = new Shadow;
    shadow->width = bitmap.width;
    shadow->height = bitmap.height;
    shadow->dc = dc.handle;
    shadow->threadId = GetCurrentThreadId();
    const size_t bytes = size_t(bitmap.width) * bitmap.height * 4;
    shadow->pixels = static_cast<uint32_t*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
    if (!shadow->pixels)
    {
        delete shadow;
        return nullptr;
    }
    LoadPixels(bitmap, shadow->pixels);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(shadow->pixels),
                                                                   CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height,
                                                                   bitmap.width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        std::free(shadow->pixels);
        delete shadow;
        return nullptr;
    }
    shadow->surface = surface;
    {
        ShadowRegistry& registry = Shadows();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.shadows.insert(shadow);
    }
    cairo_surface_set_user_data(surface, &kShadowKey, shadow, DestroyShadow);
    dc.shadow = shadow;
    return Marked(surface, dc.handle);
}
} // namespace

void FlushShadow(GdiDC& dc)
{
    if (dc.shadow)
        WriteBack(*dc.shadow);
}

void DetachShadow(GdiDC& dc)
{
    if (!dc.shadow)
        return;
    WriteBack(*dc.shadow);
    dc.shadow->dc = nullptr;
    dc.shadow = nullptr;
}
} // namespace Detail

using namespace Detail;

cairo_surface_t* CreateCairoSurfaceForDC(HDC hdc)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return nullptr;
    if (!dc->memory)
        return CreateWindowSurface(*dc);
    GdiBitmap* bitmap = FindBitmap(dc->state.bitmap);
    if (!bitmap)
        return nullptr;
    if (bitmap->bitsPerPixel == 32 && !dc->shadow)
        return Marked(cairo_image_surface_create_for_data(bitmap->bits, CAIRO_FORMAT_ARGB32, bitmap->width,
                                                          bitmap->height, bitmap->stride),
                      hdc);
    return CreateShadowSurface(*dc, *bitmap);
}

void GdiFlushBitmap(HBITMAP handle)
{
    if (GdiBitmap* bitmap = FindBitmap(handle))
        if (GdiDC* dc = FindDC(bitmap->selectedIn))
            FlushShadow(*dc);
}

cairo_surface_t* CreateCairoSurfaceCopyOfBitmap(HBITMAP handle)
{
    GdiBitmap* bitmap = FindBitmap(handle);
    if (!bitmap)
        return nullptr;
    if (GdiDC* dc = FindDC(bitmap->selectedIn))
        FlushShadow(*dc);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap->width, bitmap->height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_surface_flush(copy);
    std::vector<uint32_t> pixels(size_t(bitmap->width) * bitmap->height);
    LoadPixels(*bitmap, pixels.data());
    unsigned char* data = cairo_image_surface_get_data(copy);
    const int stride = cairo_image_surface_get_stride(copy);
    for (int y = 0; y < bitmap->height; ++y)
        std::memcpy(data + size_t(y) * stride, pixels.data() + size_t(y) * bitmap->width, size_t(bitmap->width) * 4);
    cairo_surface_mark_dirty(copy);
    return copy;
}

HDC GetCairoSurfaceDC(cairo_surface_t* surface)
{
    return surface ? static_cast<HDC>(cairo_surface_get_user_data(surface, &kDCKey)) : nullptr;
}

BOOL GdiFlush()
{
    // Only the calling thread's shadows: the others may be drawn or ended right now.
    ShadowRegistry& registry = Shadows();
    std::vector<Shadow*> own;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (Shadow* shadow : registry.shadows)
            if (shadow->threadId == GetCurrentThreadId())
                own.push_back(shadow);
    }
    for (Shadow* shadow : own)
        if (shadow->dc)
            WriteBack(*shadow);
    return TRUE;
}
} // namespace Velmo::Win32

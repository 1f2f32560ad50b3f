// cairo surfaces over device contexts, and the shadow surfaces of bitmaps
// whose depth cairo cannot draw.
#include "Platform/Win32/GdiCairo.h"
#include "Platform/Win32/GdiInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
// cairo tells user data apart by the address of the key, so the keys need no contents. kDCKey
// carries a plain handle; the other two come with a destroy function, which ties the life of a
// shadow or of a backing store reference to the surface it hangs on.
const cairo_user_data_key_t kDCKey{};
const cairo_user_data_key_t kShadowKey{};
const cairo_user_data_key_t kBackingKey{};

bool IsEmptyRect(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Stores only the loaded box. The shadow's memory starts uninitialised, so storing anything beyond
// that box would put garbage into the bitmap. The bitmap is looked up through the DC each time;
// when the DC is gone or holds a bitmap of another size, nothing is written.
void WriteBack(Shadow& shadow)
{
    GdiDC* dc = FindDC(shadow.dc);
    GdiBitmap* bitmap = dc ? FindBitmap(dc->state.bitmap) : nullptr;
    if (!bitmap || bitmap->width != shadow.width || bitmap->height != shadow.height)
        return;
    cairo_surface_flush(shadow.surface);
    if (!IsEmptyRect(shadow.loaded))
        StorePixels(*bitmap, shadow.pixels, &shadow.loaded);
}

// Grows the loaded box of a shadow to cover `wanted`, converting in only what it did not hold.
void Load(Shadow& shadow, const GdiBitmap& bitmap, const RECT& wanted)
{
    // Clamped to the shadow: {-5, 0, 50, 20} on a 40 x 30 shadow becomes {0, 0, 40, 20}.
    const RECT want{std::max<LONG>(wanted.left, 0), std::max<LONG>(wanted.top, 0),
                    std::min<LONG>(wanted.right, shadow.width), std::min<LONG>(wanted.bottom, shadow.height)};
    if (IsEmptyRect(want))
        return;
    const RECT& had = shadow.loaded;
    if (!IsEmptyRect(had) && want.left >= had.left && want.top >= had.top && want.right <= had.right &&
        want.bottom <= had.bottom)
        return;
    // The loaded box stays one rectangle in which each pixel is valid, so it grows to the bounds
    // of both. With {0, 0, 10, 10} held and {20, 0, 30, 10} wanted it becomes {0, 0, 30, 10}, and
    // the gap from 10 to 20 is converted too.
    const RECT grown = IsEmptyRect(had) ? want
                                        : RECT{std::min(had.left, want.left), std::min(had.top, want.top),
                                               std::max(had.right, want.right), std::max(had.bottom, want.bottom)};
    const cairo_rectangle_int_t box{grown.left, grown.top, grown.right - grown.left, grown.bottom - grown.top};
    cairo_region_t* missing = cairo_region_create_rectangle(&box);
    if (!IsEmptyRect(had))
    {
        const cairo_rectangle_int_t held{had.left, had.top, had.right - had.left, had.bottom - had.top};
        // Held pixels may carry cairo drawing that the bitmap has not received yet; converting
        // them in again would lose it.
        cairo_region_subtract_rectangle(missing, &held);
    }
    // Pixel memory is changed behind cairo's back below: flush before it, mark dirty after it.
    cairo_surface_flush(shadow.surface);
    for (int i = 0, n = cairo_region_num_rectangles(missing); i < n; ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(missing, i, &r);
        const RECT part{r.x, r.y, r.x + r.width, r.y + r.height};
        LoadPixels(bitmap, shadow.pixels, &part);
    }
    cairo_region_destroy(missing);
    cairo_surface_mark_dirty(shadow.surface);
    shadow.loaded = grown;
}

// What the DC may draw into: the extents of its clip, all of the bitmap without one.
RECT DrawableBox(const GdiDC& dc, const GdiBitmap& bitmap)
{
    // The region returned is ours to destroy. An empty clip gives an empty box, for which Load
    // converts nothing.
    cairo_region_t* clip = EffectiveClip(dc);
    if (!clip)
        return RECT{0, 0, bitmap.width, bitmap.height};
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(clip, &extents);
    cairo_region_destroy(clip);
    return RECT{extents.x, extents.y, extents.x + extents.width, extents.y + extents.height};
}

// Runs when the last reference to the shadow's surface goes, and is then the last chance to bring
// its drawing into the bitmap, so the write comes before the free. After DetachShadow the shadow
// names no DC and only the memory is released.
void DestroyShadow(void* data)
{
    auto* shadow = static_cast<Shadow*>(data);
    if (GdiDC* dc = FindDC(shadow->dc))
    {
        WriteBack(*shadow);
        if (dc->shadow == shadow)
            dc->shadow = nullptr;
    }
    std::free(shadow->pixels);
    delete shadow;
}

void ReleaseBacking(void* data)
{
    cairo_surface_destroy(static_cast<cairo_surface_t*>(data));
}

// Takes over the caller's reference. cairo reports failure through an error surface rather than
// null; that is destroyed here, so callers see a usable surface or null.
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
    // With a stride of 400 and the origin at (10, 5) the view starts 5 * 400 + 10 * 4 = 2040 bytes
    // in, and is 10 columns and 5 rows smaller than the backing store.
    unsigned char* data = cairo_image_surface_get_data(backing) + static_cast<ptrdiff_t>(y) * stride + x * 4;
    cairo_surface_t* view = cairo_image_surface_create_for_data(data, format, width - x, height - y, stride);
    if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(view);
        return nullptr;
    }
    // The view only borrows the pixels, so it holds a reference that keeps the backing store alive
    // until the view is destroyed.
    cairo_surface_set_user_data(view, &kBackingKey, cairo_surface_reference(backing), ReleaseBacking);
    // With origin.x = -3 the view starts at column 0 and the offset is -3: drawing at x = 3 lands
    // in the first column.
    if (dc.origin.x < 0 || dc.origin.y < 0)
        cairo_surface_set_device_offset(view, std::min<int>(dc.origin.x, 0), std::min<int>(dc.origin.y, 0));
    return Marked(view, dc.handle);
}

// A DC has at most one shadow at a time. A further call shares its surface under a new reference,
// first loading what the present clip adds.
cairo_surface_t* CreateShadowSurface(GdiDC& dc, GdiBitmap& bitmap)
{
    if (dc.shadow)
    {
        Load(*dc.shadow, bitmap, DrawableBox(dc, bitmap));
        return cairo_surface_reference(dc.shadow->surface);
    }
    auto* shadow = new Shadow;
    shadow->width = bitmap.width;
    shadow->height = bitmap.height;
    shadow->dc = dc.handle;
    const size_t bytes = size_t(bitmap.width) * bitmap.height * 4;
    // aligned_alloc wants a size that is a multiple of the alignment: 3 x 3 pixels take 36 bytes,
    // rounded up to 48.
    shadow->pixels = static_cast<uint32_t*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
    if (!shadow->pixels)
    {
        delete shadow;
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(shadow->pixels),
                                                                   CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height,
                                                                   bitmap.width * 4);
    // The shadow is not attached to the surface yet, so its memory is freed by hand here.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        std::free(shadow->pixels);
        delete shadow;
        return nullptr;
    }
    shadow->surface = surface;
    // From here on the surface owns the shadow; dc.shadow is a plain pointer that DestroyShadow or
    // DetachShadow clears.
    cairo_surface_set_user_data(surface, &kShadowKey, shadow, DestroyShadow);
    dc.shadow = shadow;
    // Only what the DC can draw into now is converted: a paint clipped to its update area
    // costs that area, not the bitmap.
    Load(*shadow, bitmap, DrawableBox(dc, bitmap));
    return Marked(surface, dc.handle);
}
} // namespace

// Brings the bitmap's own bits up to date while the shadow stays in use.
void FlushShadow(GdiDC& dc)
{
    if (dc.shadow)
        WriteBack(*dc.shadow);
}

// For drawing that may reach beyond the clip the surface was made under: pixels outside the loaded
// box are not written back.
void LoadShadowArea(GdiDC& dc, const RECT& area)
{
    if (!dc.shadow)
        return;
    if (GdiBitmap* bitmap = FindBitmap(dc.state.bitmap))
        Load(*dc.shadow, *bitmap, area);
}

// The write must come first, since WriteBack finds the bitmap through shadow->dc. The surface may
// outlive this, but later drawing on it no longer reaches the bitmap.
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

// The caller owns the reference returned; null on failure. Drawing through a shadow reaches the
// bitmap only when it is flushed, detached or destroyed.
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
    // This surface borrows the bitmap's bits, so they must stay valid for as long as it is used.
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

// The copy has its own pixels, so later changes to the bitmap don't show in it. The caller
// destroys it.
cairo_surface_t* CreateCairoSurfaceCopyOfBitmap(HBITMAP handle)
{
    GdiBitmap* bitmap = FindBitmap(handle);
    if (!bitmap)
        return nullptr;
    // Drawing still waiting in a shadow has to be in the bitmap before its pixels are read.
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
    // Copied row by row, as cairo chooses the stride of its surface while `pixels` is packed
    // without padding.
    for (int y = 0; y < bitmap->height; ++y)
        std::memcpy(data + size_t(y) * stride, pixels.data() + size_t(y) * bitmap->width, size_t(bitmap->width) * 4);
    cairo_surface_mark_dirty(copy);
    return copy;
}

// Answers for surfaces that went through Marked, null for others such as bitmap copies. The handle
// is a bare tag: it stays on the surface after DetachShadow.
HDC GetCairoSurfaceDC(cairo_surface_t* surface)
{
    return surface ? static_cast<HDC>(cairo_surface_get_user_data(surface, &kDCKey)) : nullptr;
}

} // namespace Velmo::Win32

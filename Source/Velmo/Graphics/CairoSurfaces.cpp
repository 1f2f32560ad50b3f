/*
 * Builds cairo surfaces and contexts over GDI device contexts and bitmaps, and carries clip and
 * origin between the two. Pixel memory of 1 or 32 bits is drawn into directly through an image
 * surface; the other routes mostly go through a DC. A memory DC made here travels with its surface
 * as user data and is freed with it, while a caller's DC is only noted under a key so that
 * GetContextDC can find it again. Image surfaces borrow their pixels, so the bitmap must outlive
 * them.
 */
#include "Velmo/Graphics/CairoSurfaces.h"

#include "Platform/Win32/GdiCairo.h"
#include "Velmo/Graphics/BitmapInterface.h"
#include "Velmo/Graphics/GDIHelpers.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Velmo::Graphics
{
namespace
{
// The DC that shares a surface's pixels (owned elsewhere).
const cairo_user_data_key_t kDeviceContextKey{};
// Memory DCs that surfaces over bitmaps keep, one key per creation path.
const cairo_user_data_key_t kDrawingImageDCKey{};
// Cairo tells user data keys apart by address, not by content, so each must stay a separate
// variable.
const cairo_user_data_key_t kDrawingDCSurfaceKey{};
const cairo_user_data_key_t kReadingDCSurfaceKey{};
const cairo_user_data_key_t kHandleDCSurfaceKey{};

// Pairs a memory DC with the object its bitmap displaced, which has to be selected back before the
// DC is deleted.
struct BitmapDCHolder
{
    Win32::HDC dc;
    Win32::HGDIOBJ previous;
};

// Has the signature of a cairo destroy callback, so the DC lives as long as the surface it is
// attached to; CreateDCSurface also calls it directly on failure.
void DestroyBitmapDCHolder(void* data)
{
    auto* holder = static_cast<BitmapDCHolder*>(data);
    // Putting the old object back frees the bitmap, which GDI lets only one DC hold at a time.
    if (holder->previous)
        Win32::SelectObject(holder->dc, holder->previous);
    Win32::DeleteDC(holder->dc);
    delete holder;
}

// A memory DC with the bitmap selected, or null when the bitmap cannot be selected.
BitmapDCHolder* MakeHolder(Win32::HBITMAP bitmap)
{
    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    Win32::HGDIOBJ previous = Win32::SelectObject(dc, bitmap);
    if (!previous)
    {
        Win32::DeleteDC(dc);
        return nullptr;
    }
    return new BitmapDCHolder{dc, previous};
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int Round(double value)
{
    return static_cast<int>(std::lround(value));
}

// An image surface over 1- or 32-bit pixel memory, or null for other depths.
cairo_surface_t* CreateImageSurface(void* bits, int depth, const Core::C2DSize& size)
{
    if (!bits || (depth != 1 && depth != 32) || size.width <= 0 || size.height <= 0)
        return nullptr;
    const cairo_format_t format = depth == 1 ? CAIRO_FORMAT_A1 : CAIRO_FORMAT_ARGB32;
    // Cairo uses the memory in place and does not copy it. Its stride pads rows to 4 bytes as DIB
    // rows are: 10 pixels take 4 bytes at 1 bit and 40 at 32 bits.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(bits), format, size.width, size.height,
        cairo_format_stride_for_width(format, size.width));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// A surface over a DC with the bitmap selected, the DC kept under `key`.
cairo_surface_t* CreateDCSurface(Win32::HBITMAP bitmap, const cairo_user_data_key_t* key)
{
    BitmapDCHolder* holder = MakeHolder(bitmap);
    if (!holder)
        return nullptr;
    cairo_surface_t* surface = Win32::CreateCairoSurfaceForDC(holder->dc);
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        // The surface goes before the holder because it still refers to the holder's DC.
        if (surface)
            cairo_surface_destroy(surface);
        DestroyBitmapDCHolder(holder);
        return nullptr;
    }
    // From here the surface owns the holder, and destroying the surface deletes the DC.
    cairo_surface_set_user_data(surface, key, holder, DestroyBitmapDCHolder);
    return surface;
}

// A surface made over a DC reports that DC itself; an image surface has none, so the one noted
// under the key is used, or null if none was noted.
Win32::HDC SurfaceDC(cairo_surface_t* surface)
{
    if (!surface)
        return nullptr;
    if (Win32::HDC hdc = Win32::GetCairoSurfaceDC(surface))
        return hdc;
    return static_cast<Win32::HDC>(cairo_surface_get_user_data(surface, &kDeviceContextKey));
}

// The context's matrix times its target's device transform.
cairo_matrix_t DeviceMatrix(cairo_t* context)
{
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    if (cairo_surface_t* target = cairo_get_target(context))
    {
        double sx = 1, sy = 1, ox = 0, oy = 0;
        cairo_surface_get_device_scale(target, &sx, &sy);
        cairo_surface_get_device_offset(target, &ox, &oy);
        cairo_matrix_t device;
        cairo_matrix_init(&device, sx, 0, 0, sy, ox, oy);
        // The context's matrix applies first, then the device transform: x scale 2 and offset 5 on
        // a target with scale 2 and offset 10 give scale 4 and offset 5 * 2 + 10 = 20.
        cairo_matrix_multiply(&matrix, &matrix, &device);
    }
    return matrix;
}
} // namespace

void EnsureCairoInitialised()
{
    // cairo's own locks need no set-up on this platform; fontconfig's
    // configuration is loaded once here rather than by the first text drawn.
    // Nothing is reset at exit: fonts and surfaces may outlive any exit hook.
    static const bool initialised = FcInit() != FcFalse;
    (void)initialised;
}

// Tries the pixels of a selected DIB section first and falls back to a surface over the DC. On
// success the DC's viewport origin is left at 0,0, since the context's translation now carries it;
// the later failure paths put it back.
cairo_t* CreateCairoContextForDC(Win32::HDC hdc)
{
    if (!hdc)
        return nullptr;
    EnsureCairoInitialised();
    cairo_t* context = nullptr;
    if (Win32::HBITMAP dib = GetSelectedDIBSection(hdc))
    {
        if (cairo_surface_t* surface = CreateImageSurface(GetBitmapBits(dib), GetBitmapBitsPerPixel(dib),
                                                          GetBitmapSize(dib)))
        {
            // No destroy callback, because the DC stays the caller's.
            cairo_surface_set_user_data(surface, &kDeviceContextKey, hdc, nullptr);
            context = cairo_create(surface);
            // The context holds its own reference to the surface, so the creation reference can
            // go.
            cairo_surface_destroy(surface);
            if (cairo_status(context) != CAIRO_STATUS_SUCCESS)
            {
                cairo_destroy(context);
                // A null context sends the code on to the DC route below instead of failing.
                context = nullptr;
            }
        }
    }
    Win32::POINT old{0, 0};
    // Zeroes the origin and keeps the old one, so that it is not applied both by GDI and by the
    // translation below.
    Win32::SetViewportOrgEx(hdc, 0, 0, &old);
    if (!context)
    {
        cairo_surface_t* surface = Win32::CreateCairoSurfaceForDC(hdc);
        if (!surface)
        {
            Win32::SetViewportOrgEx(hdc, old.x, old.y, nullptr);
            return nullptr;
        }
        context = cairo_create(surface);
        cairo_surface_destroy(surface);
        if (cairo_status(context) != CAIRO_STATUS_SUCCESS)
        {
            cairo_destroy(context);
            Win32::SetViewportOrgEx(hdc, old.x, old.y, nullptr);
            return nullptr;
        }
    }
    // The clip must come before the translation: region rectangles are in device pixels and match
    // user space only while the matrix is untouched. With an old origin of 30,20, user point 0,0
    // then lands on pixel 30,20.
    ClipContextToDCClip(hdc, context);
    cairo_translate(context, old.x, old.y);
    return context;
}

cairo_surface_t* CreateCairoSurfaceForBitmapDrawing(const IBitmap& bitmap)
{
    EnsureCairoInitialised();
    Win32::HBITMAP handle = bitmap.GetHBITMAP();
    if (cairo_surface_t* surface = CreateImageSurface(const_cast<void*>(bitmap.GetBits()), bitmap.GetBitsPerPixel(),
                                                      bitmap.GetSize()))
    {
        // The DC is an extra here: if the bitmap cannot be selected, the surface still draws and
        // just has no DC to offer.
        if (handle)
            if (BitmapDCHolder* holder = MakeHolder(handle))
            {
                cairo_surface_set_user_data(surface, &kDrawingImageDCKey, holder, DestroyBitmapDCHolder);
                cairo_surface_set_user_data(surface, &kDeviceContextKey, holder->dc, nullptr);
            }
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        return surface;
    }
    return handle ? CreateDCSurface(handle, &kDrawingDCSurfaceKey) : nullptr;
}

// For reading, tries the pixels in place, then a DC, then a copy. Unlike the drawing variant it
// attaches no DC to an image surface, which leaves the bitmap free to be selected elsewhere.
cairo_surface_t* CreateCairoSurfaceForBitmap(const IBitmap& bitmap)
{
    EnsureCairoInitialised();
    if (cairo_surface_t* surface = CreateImageSurface(const_cast<void*>(bitmap.GetBits()), bitmap.GetBitsPerPixel(),
                                                      bitmap.GetSize()))
        return surface;
    Win32::HBITMAP handle = bitmap.GetHBITMAP();
    if (!handle)
        return nullptr;
    if (cairo_surface_t* surface = CreateDCSurface(handle, &kReadingDCSurfaceKey))
        return surface;
    // A bitmap lives in one DC at a time: one that another DC holds (another
    // pattern over it, say) is read from a copy of its pixels.
    return Win32::CreateCairoSurfaceCopyOfBitmap(handle);
}

cairo_surface_t* CreateCairoSurfaceForHBITMAP(Win32::HBITMAP bitmap)
{
    if (!bitmap)
        return nullptr;
    EnsureCairoInitialised();
    // A bitmap with reachable bits takes the image route only, so a depth other than 1 or 32
    // yields null here, not a DC surface.
    if (void* bits = GetBitmapBits(bitmap))
        return CreateImageSurface(bits, GetBitmapBitsPerPixel(bitmap), GetBitmapSize(bitmap));
    if (GetBitmapSize(bitmap).width <= 0)
        return nullptr;
    return CreateDCSurface(bitmap, &kHandleDCSurfaceKey);
}

bool SaveBitmapAsPNG(const IBitmap& bitmap, const char* path)
{
    if (!path)
        return false;
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap);
    if (!surface)
        return false;
    const bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

Win32::HDC GetContextDC(cairo_t* context)
{
    return context ? SurfaceDC(cairo_get_target(context)) : nullptr;
}

// Replaces the DC's clip with the context's, turned from user space into device pixels. Only scale
// and viewport origin are applied, so the context's translation counts only if the origin already
// includes it, as after OffsetViewportToContext.
void SelectContextClipIntoDC(cairo_t* context, Win32::HDC hdc)
{
    if (!context || !hdc)
        return;
    std::vector<cairo_rectangle_t> rectangles;
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(context);
    if (list && list->status == CAIRO_STATUS_SUCCESS)
        rectangles.assign(list->rectangles, list->rectangles + list->num_rectangles);
    else
    {
        // A clip that cannot be given as rectangles is widened to its bounding box; if that box is
        // empty, the DC's clip stays as it was.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(context, &x1, &y1, &x2, &y2);
        if (x2 - x1 == 0 || y2 - y1 == 0)
        {
            if (list)
                cairo_rectangle_list_destroy(list);
            return;
        }
        rectangles.push_back(cairo_rectangle_t{x1, y1, x2 - x1, y2 - y1});
    }
    if (list)
        cairo_rectangle_list_destroy(list);
    const cairo_matrix_t m = DeviceMatrix(context);
    Win32::POINT origin{0, 0};
    Win32::GetViewportOrgEx(hdc, &origin);
    // A clip of no rectangles (everything clipped away) leaves GDI nothing to draw into.
    Win32::HRGN clip = Win32::CreateRectRgn(0, 0, 0, 0);
    for (const cairo_rectangle_t& r : rectangles)
    {
        // Clip regions ignore the viewport origin, so it is added by hand. Edges are rounded
        // instead of widths, so neighbours still meet: origin 10, x 2.5, width 3 and scale 2 give
        // left 15 and right 21.
        Win32::HRGN part = Win32::CreateRectRgn(origin.x + Round(r.x * m.xx), origin.y + Round(r.y * m.yy),
                                                origin.x + Round((r.x + r.width) * m.xx),
                                                origin.y + Round((r.y + r.height) * m.yy));
        Win32::CombineRgn(clip, clip, part, Win32::RGN_OR);
        Win32::DeleteObject(part);
    }
    Win32::SelectClipRgn(hdc, clip);
    // SelectClipRgn works on a copy, so the region is still ours to delete.
    Win32::DeleteObject(clip);
}

// Moves the DC's origin by the context's device translation, relative to where it already is, so
// calling it twice shifts twice.
void OffsetViewportToContext(cairo_t* context, Win32::HDC hdc)
{
    if (!context || !hdc)
        return;
    const cairo_matrix_t m = DeviceMatrix(context);
    Win32::OffsetViewportOrgEx(hdc, Round(m.x0), Round(m.y0), nullptr);
}

void ClipContextToRegion(Win32::HRGN region, cairo_t* context)
{
    // With no buffer the call returns the size needed, or 0 on failure, which the size check
    // catches.
    const Win32::DWORD bytes = Win32::GetRegionData(region, 0, nullptr);
    if (!context || bytes < sizeof(Win32::RGNDATAHEADER))
        return;
    std::vector<char> buffer(bytes);
    auto* data = reinterpret_cast<Win32::RGNDATA*>(buffer.data());
    // A region without rectangles adds no clip here; ClipContextToDCClip handles that case itself.
    if (Win32::GetRegionData(region, bytes, data) != bytes || data->rdh.nCount == 0)
        return;
    const auto* rects = reinterpret_cast<const Win32::RECT*>(buffer.data() + sizeof(Win32::RGNDATAHEADER));
    cairo_new_path(context);
    for (Win32::DWORD i = 0; i < data->rdh.nCount; ++i)
        cairo_rectangle(context, rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                        rects[i].bottom - rects[i].top);
    // All rectangles form one path, so the clip is their union intersected with the existing clip;
    // clipping one by one would leave only their overlap.
    cairo_clip(context);
}

void ClipContextToDCClip(Win32::HDC hdc, cairo_t* context)
{
    Win32::HRGN region = Win32::CreateRectRgn(0, 0, 0, 0);
    // Only 1 means the DC has a clip region; 0 means none and -1 an error, and both leave the
    // context unclipped.
    if (Win32::GetClipRgn(hdc, region) == 1)
    {
        if (IsRegionEmpty(region))
        {
            // A DC clipped to nothing draws nothing.
            cairo_new_path(context);
            // Clipping to an empty path shuts out all later drawing.
            cairo_clip(context);
        }
        else
            ClipContextToRegion(region, context);
    }
    Win32::DeleteObject(region);
}
} // namespace Velmo::Graphics

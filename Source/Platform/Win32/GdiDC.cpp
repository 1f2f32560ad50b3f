// Device contexts: memory DCs and DCs over cairo surfaces, object selection,
// saved states, viewport origin, clipping, and the pixel operations (fills,
// blits, single pixels).
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
// Null stands for "no clip" throughout and passes through unchanged. Otherwise the result is a new
// region that the caller destroys.
cairo_region_t* CopyRegion(const cairo_region_t* region)
{
    return region ? cairo_region_copy(region) : nullptr;
}

// Right and bottom are exclusive. Rectangles that miss or merely touch give 0,0,0,0 rather than an
// inverted box: 0..10 and 10..20 share no column, so the result is empty. Callers can then test it
// with IsEmpty and skip the work.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top)
        return RECT{0, 0, 0, 0};
    return r;
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// COLORREF keeps red in the low byte, while the pixels here keep blue there, so the channels swap
// ends: RGB(0x12, 0x34, 0x56) is stored as 0x00563412 and becomes 0xFF123456. The alpha byte is
// forced to full.
uint32_t Opaque(COLORREF color)
{
    return 0xFF000000u | (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
}

// The inverse of Opaque; the alpha byte is dropped, so 0xFF123456 gives RGB(0x12, 0x34, 0x56).
COLORREF ToColorRef(uint32_t pixel)
{
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The DC's drawing area in its device coordinates.
RECT Bounds(const GdiDC& dc)
{
    // DCs over a surface place device point 0,0 at `origin` on the surface. With a 100 pixel wide
    // surface and origin.x 10, the device columns run from -10 to 90. Surfaces that are not image
    // surfaces have no pixels to reach here and give an empty area.
    if (!dc.memory)
    {
        if (!dc.surface || cairo_surface_get_type(dc.surface) != CAIRO_SURFACE_TYPE_IMAGE)
            return RECT{0, 0, 0, 0};
        const int w = cairo_image_surface_get_width(dc.surface), h = cairo_image_surface_get_height(dc.surface);
        return RECT{-dc.origin.x, -dc.origin.y, w - dc.origin.x, h - dc.origin.y};
    }
    const GdiBitmap* bitmap = FindBitmap(dc.state.bitmap);
    return bitmap ? RECT{0, 0, bitmap->width, bitmap->height} : RECT{0, 0, 0, 0};
}

// Calls `action` with each part of a device rectangle that the DC may draw into.
template <typename Action>
void ForEachDrawable(const GdiDC& dc, const RECT& rect, Action&& action)
{
    // Bounding first keeps the callers' direct pixel access inside the memory, even when the clip
    // region reaches beyond the bitmap or surface.
    const RECT bounded = Intersect(rect, Bounds(dc));
    if (IsEmpty(bounded))
        return;
    cairo_region_t* clip = EffectiveClip(dc);
    if (!clip)
    {
        action(bounded);
        return;
    }
    // The rectangles of a cairo region do not overlap, so a pixel is visited once. Operations such
    // as SRCINVERT and DSTINVERT depend on that, since a second pass would undo the first.
    for (int i = 0, n = cairo_region_num_rectangles(clip); i < n; ++i)
    {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(clip, i, &c);
        const RECT part = Intersect(bounded, RECT{c.x, c.y, c.x + c.width, c.y + c.height});
        if (!IsEmpty(part))
            action(part);
    }
    cairo_region_destroy(clip);
}

// Tests one device pixel by running ForEachDrawable over a 1 by 1 rectangle, so it follows the
// same bounds and clip as the fills and blits. GetPixel and SetPixel rely on it before they index
// into a row.
bool InDrawable(const GdiDC& dc, int x, int y)
{
    bool inside = false;
    ForEachDrawable(dc, RECT{x, y, x + 1, y + 1}, [&](const RECT&) { inside = true; });
    return inside;
}

// A DC brush has no colour of its own: it takes the colour held in the state of the DC it draws
// into, so the same brush can paint differently in two DCs.
COLORREF BrushColor(const GdiDC& dc, const GdiBrush& brush)
{
    return brush.dcBrush ? dc.state.dcBrushColor : brush.color;
}

// Releases the current bitmap. The shadow is detached first, while the state still names the
// bitmap it belongs to. The claim is cleared when it names this DC, so a bitmap held by another DC
// keeps its holder. The state's handle stays as it was; SelectBitmap replaces it afterwards.
void Deselect(GdiDC& dc)
{
    DetachShadow(dc);
    if (GdiBitmap* bitmap = FindBitmap(dc.state.bitmap))
        if (bitmap->selectedIn == dc.handle)
            bitmap->selectedIn = nullptr;
}

// Selects a bitmap into a memory DC; false when another DC holds it.
bool SelectBitmap(GdiDC& dc, HBITMAP handle)
{
    GdiBitmap* bitmap = FindBitmap(handle);
    if (!bitmap || !dc.memory)
        return false;
    // Stock bitmaps are exempt from the one-DC rule and carry no claim, so many memory DCs can
    // start out with the same one.
    if (!bitmap->stock && bitmap->selectedIn && bitmap->selectedIn != dc.handle)
        return false;
    // Selecting the current bitmap again changes nothing and leaves its shadow in place.
    if (handle == dc.state.bitmap)
        return true;
    // The checks that can fail come before this point, so a refused selection leaves the old
    // bitmap selected and its shadow attached.
    Deselect(dc);
    if (!bitmap->stock)
        bitmap->selectedIn = dc.handle;
    dc.state.bitmap = handle;
    return true;
}

// Classifies the combined system and own clip by its number of rectangles: none is NULLREGION, one
// is SIMPLEREGION, more is COMPLEXREGION. An unclipped DC counts as a single rectangle.
int ClipType(const GdiDC& dc)
{
    cairo_region_t* clip = EffectiveClip(dc);
    if (!clip)
        return SIMPLEREGION;
    const int count = cairo_region_num_rectangles(clip);
    cairo_region_destroy(clip);
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Takes ownership of `clip` and frees the previous one; null removes the DC's own clip. Pass a
// fresh region, not the one already stored, as that one is destroyed before the new pointer is
// set.
void SetOwnClip(GdiDC& dc, cairo_region_t* clip)
{
    if (dc.state.clip)
        cairo_region_destroy(dc.state.clip);
    dc.state.clip = clip;
}

// The DC's own clip or, without one, everything it can draw into.
cairo_region_t* OwnClipOrBounds(const GdiDC& dc)
{
    if (dc.state.clip)
        return cairo_region_copy(dc.state.clip);
    const RECT b = Bounds(dc);
    const cairo_rectangle_int_t r{b.left, b.top, b.right - b.left, b.bottom - b.top};
    return cairo_region_create_rectangle(&r);
}

// Works on whole pixels. The bitwise operations touch the low 24 bits and force alpha to full,
// because inverting or XORing the alpha byte would make the pixel transparent: NOTSRCCOPY turns
// 0xFF00FF00 into 0xFFFF00FF. SRCCOPY and PATCOPY pass their pixel through with the alpha it has.
uint32_t ApplyRop(DWORD rop, uint32_t source, uint32_t target, uint32_t pattern)
{
    switch (rop)
    {
    case SRCCOPY:
        return source;
    case SRCPAINT:
        return 0xFF000000u | ((source | target) & 0xFFFFFF);
    case SRCAND:
        return 0xFF000000u | ((source & target) & 0xFFFFFF);
    case SRCINVERT:
        return 0xFF000000u | ((source ^ target) & 0xFFFFFF);
    case NOTSRCCOPY:
        return 0xFF000000u | (~source & 0xFFFFFF);
    case DSTINVERT:
        return 0xFF000000u | (~target & 0xFFFFFF);
    case PATCOPY:
        return pattern;
    case BLACKNESS:
        return 0xFF000000u;
    case WHITENESS:
        return 0xFFFFFFFFu;
    default:
        return target;
    }
}

// Operations for which this is false may be called with a null source DC. A code that ApplyRop
// does not handle would count as using a source, so Blit checks IsKnownRop beforehand.
bool UsesSource(DWORD rop)
{
    return rop != DSTINVERT && rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS;
}

// This list, the cases of ApplyRop and UsesSource have to change together: a code added here alone
// would reach ApplyRop's default case and leave the target as it is.
bool IsKnownRop(DWORD rop)
{
    switch (rop)
    {
    case SRCCOPY:
    case SRCPAINT:
    case SRCAND:
    case SRCINVERT:
    case NOTSRCCOPY:
    case DSTINVERT:
    case PATCOPY:
    case BLACKNESS:
    case WHITENESS:
        return true;
    default:
        return false;
    }
}

// The memory a DC draws into (null for none): DCs over the same memory may overlap.
const void* MemoryOf(const GdiDC& dc)
{
    // Drawing goes to the shadow's pixels when there is one, so these count as the DC's memory,
    // not the bitmap's bits. Two DCs without readable memory compare as equal in Blit, which then
    // merely takes the copying path.
    if (!dc.memory)
        return dc.surface && cairo_surface_get_type(dc.surface) == CAIRO_SURFACE_TYPE_IMAGE
                   ? cairo_image_surface_get_data(dc.surface)
                   : nullptr;
    if (dc.shadow)
        return dc.shadow->pixels;
    const GdiBitmap* bitmap = FindBitmap(dc.state.bitmap);
    return bitmap ? bitmap->bits : nullptr;
}

// The blits: target and source rectangles in logical coordinates; the source
// is sampled at the nearest pixel when the sizes differ. Source pixels outside
// the source DC leave the target alone.
BOOL Blit(HDC targetHandle, int x, int y, int width, int height, HDC sourceHandle, int sourceX, int sourceY,
          int sourceWidth, int sourceHeight, DWORD rop)
{
    GdiDC* target = FindDC(targetHandle);
    if (!target || width < 0 || height < 0 || !IsKnownRop(rop))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const bool needsSource = UsesSource(rop);
    GdiDC* source = needsSource ? FindDC(sourceHandle) : nullptr;
    if (needsSource && (!source || sourceWidth <= 0 || sourceHeight <= 0))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (width == 0 || height == 0)
        return TRUE;
    uint32_t pattern = 0xFF000000u;
    if (rop == PATCOPY)
    {
        const GdiBrush* brush = FindBrush(target->state.brush);
        // A hollow brush paints nothing, which counts as success.
        if (!brush || brush->hollow)
            return TRUE;
        pattern = Opaque(BrushColor(*target, *brush));
    }

    // From here on the target is in device coordinates: logical x 5 with a viewport origin of 20
    // starts at column 25.
    const int left = x + target->state.viewport.x, top = y + target->state.viewport.y;
    const RECT targetRect{left, top, left + width, top + height};
    RECT sourceRect{};
    RECT readable{};
    // Held outside the branch below because `sourceView` points into memory this object may own,
    // such as a converted copy, and has to stay valid through the drawing loop.
    std::unique_ptr<DCPixels> sourcePixels;
    // A source in the same memory as the target is copied first, so that overlapping blits read what was there.
    std::vector<uint32_t> sourceCopy;
    // Both branches below fill this view and its offset, so the loop can address source pixels by
    // device coordinates whether they come from a copy or straight from the DC.
    PixelView sourceView;
    POINT sourceOffset{0, 0};
    if (source)
    {
        sourceRect = RECT{sourceX + source->state.viewport.x, sourceY + source->state.viewport.y,
                          sourceX + source->state.viewport.x + sourceWidth,
                          sourceY + source->state.viewport.y + sourceHeight};
        // The part of the source that exists. The source DC's clip is not applied; its bounds
        // alone limit reading.
        readable = Intersect(sourceRect, Bounds(*source));
        if (IsEmpty(readable))
            return TRUE;
        if (source == target || MemoryOf(*source) == MemoryOf(*target))
        {
            DCPixels pixels(*source, false, &readable);
            if (!pixels.IsValid())
                return FALSE;
            const int w = readable.right - readable.left, h = readable.bottom - readable.top;
            sourceCopy.resize(size_t(w) * h);
            for (int row = 0; row < h; ++row)
                std::memcpy(&sourceCopy[size_t(row) * w],
                            pixels.view.Row(readable.top + row + pixels.offset.y) + readable.left + pixels.offset.x,
                            size_t(w) * 4);
            // The copy holds just the readable box, packed without padding, and the offset moves
            // device coordinates to its corner: with readable.left 30, device column 30 is column
            // 0 of the copy.
            sourceView = PixelView{sourceCopy.data(), w, w, h};
            sourceOffset = POINT{-readable.left, -readable.top};
        }
        else
        {
            sourcePixels = std::make_unique<DCPixels>(*source, false, &readable);
            if (!sourcePixels->IsValid())
                return FALSE;
            sourceView = sourcePixels->view;
            sourceOffset = sourcePixels->offset;
        }
    }

    // Opened over the target rectangle before clipping. For a converted bitmap that whole part is
    // loaded and later stored back, so pixels skipped by the clip or for want of a source go back
    // as they were loaded.
    DCPixels pixels(*target, true, &targetRect);
    if (!pixels.IsValid())
        return FALSE;
    // With equal sizes and SRCCOPY, rows can be copied in runs. Other operations need the target
    // pixel or a computed source column and take the loop per pixel.
    const bool straightCopy = rop == SRCCOPY && sourceWidth == width && sourceHeight == height;
    ForEachDrawable(*target, targetRect, [&](const RECT& part) {
        for (int py = part.top; py < part.bottom; ++py)
        {
            uint32_t* row = pixels.view.Row(py + pixels.offset.y) + pixels.offset.x;
            // Scaling rounds down to the nearest earlier source row: stretching 2 rows to 4 reads
            // rows 0, 0, 1, 1. The product is formed in 64 bits since two large sizes can exceed
            // an int.
            const int sy = source ? sourceRect.top + static_cast<int>(int64_t(py - top) * sourceHeight / height) : 0;
            if (source && (sy < readable.top || sy >= readable.bottom))
                continue;
            const uint32_t* sourceRow = source ? sourceView.Row(sy + sourceOffset.y) + sourceOffset.x : nullptr;
            if (straightCopy)
            {
                // Same size: one run of the row whose source is readable.
                const int dx = sourceRect.left - left;
                // Target column px reads source column px + dx. With target left 10 and source
                // left -2, dx is -12; the source is readable from column 0, so the copy starts at
                // target column 12 and columns 10 and 11 stay untouched.
                const int from = std::max<int>(part.left, readable.left - dx);
                const int to = std::min<int>(part.right, readable.right - dx);
                if (to > from)
                    std::memcpy(row + from, sourceRow + from + dx, size_t(to - from) * 4);
                continue;
            }
            for (int px = part.left; px < part.right; ++px)
            {
                uint32_t sourcePixel = 0;
                if (source)
                {
                    const int sx = sourceRect.left + static_cast<int>(int64_t(px - left) * sourceWidth / width);
                    // The column is skipped rather than treated as black, so the target keeps its
                    // pixel.
                    if (sx < readable.left || sx >= readable.right)
                        continue;
                    sourcePixel = sourceRow[sx];
                }
                row[px] = ApplyRop(rop, sourcePixel, row[px], pattern);
            }
        }
    });
    return TRUE;
}
} // namespace

// Delegates to the default constructor first, because the assignment tests and frees the existing
// `clip` and needs it to hold a defined value.
DCState::DCState(const DCState& other) : DCState()
{
    *this = other;
}

// Gives the copy its own clip region, so a current state and the saved ones can each destroy
// theirs. The members are assigned by hand: a field added to DCState must be added here too, or
// SaveDC and RestoreDC would lose it.
DCState& DCState::operator=(const DCState& other)
{
    if (this == &other)
        return *this;
    cairo_region_t* clipCopy = CopyRegion(other.clip);
    if (clip)
        cairo_region_destroy(clip);
    viewport = other.viewport;
    clip = clipCopy;
    bitmap = other.bitmap;
    brush = other.brush;
    pen = other.pen;
    font = other.font;
    textColor = other.textColor;
    bkColor = other.bkColor;
    dcBrushColor = other.dcBrushColor;
    dcPenColor = other.dcPenColor;
    bkMode = other.bkMode;
    return *this;
}

DCState::~DCState()
{
    if (clip)
        cairo_region_destroy(clip);
}

// Frees the system clip and drops the surface reference taken by CreateDCForSurface. The clips of
// the current and saved states are freed by the DCState destructor.
GdiDC::~GdiDC()
{
    if (systemClip)
        cairo_region_destroy(systemClip);
    if (surface)
        cairo_surface_destroy(surface);
}

// Combines the clip given when the DC was made with the one selected into it. Null means
// unclipped, while an empty region means nothing may be drawn, so the two must not be confused. A
// non-null result is a new region that the caller destroys or passes on.
cairo_region_t* EffectiveClip(const GdiDC& dc)
{
    if (!dc.systemClip && !dc.state.clip)
        return nullptr;
    if (!dc.systemClip)
        return cairo_region_copy(dc.state.clip);
    cairo_region_t* clip = cairo_region_copy(dc.systemClip);
    if (dc.state.clip)
        cairo_region_intersect(clip, dc.state.clip);
    return clip;
}

// Opens the DC's pixels as 32-bit rows by one of four routes: the surface itself, the shadow, a
// 32-bit bitmap's own memory, or a converted copy. Row and column are found by adding `offset` to
// device coordinates. The early returns leave the view unfilled, so callers test IsValid before
// using it.
DCPixels::DCPixels(GdiDC& dc, bool write, const RECT* area) : m_dc(dc), m_write(write)
{
    if (!dc.memory)
    {
        if (!dc.surface || cairo_surface_get_type(dc.surface) != CAIRO_SURFACE_TYPE_IMAGE)
            return;
        const cairo_format_t format = cairo_image_surface_get_format(dc.surface);
        // Both accepted formats use 32 bits per pixel, which the cast to uint32_t and the stride
        // division below depend on.
        if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
            return;
        // Cairo requires a flush before its surface memory is accessed directly, so that pending
        // drawing is in the pixels. The destructor does the matching mark_dirty after a write.
        cairo_surface_flush(dc.surface);
        m_surface = dc.surface;
        view.first = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(dc.surface));
        view.stride = cairo_image_surface_get_stride(dc.surface) / 4;
        view.width = cairo_image_surface_get_width(dc.surface);
        view.height = cairo_image_surface_get_height(dc.surface);
        // Matches Bounds: device column -10 with origin.x 10 is surface column 0.
        offset = dc.origin;
        return;
    }
    if (dc.shadow)
    {
        // The shadow holds only what was drawable so far: bring in what this operation reads
        // (a read may look anywhere in `area`, a write only where the DC may draw).
        RECT needed = area ? *area : Bounds(dc);
        if (write)
            if (cairo_region_t* clip = EffectiveClip(dc))
            {
                cairo_rectangle_int_t extents;
                cairo_region_get_extents(clip, &extents);
                cairo_region_destroy(clip);
                needed = Intersect(needed, RECT{extents.x, extents.y, extents.x + extents.width,
                                                extents.y + extents.height});
            }
        // Must come before the view is taken below, because loading a further area may change the
        // shadow that the view describes.
        LoadShadowArea(dc, needed);
        m_surface = dc.shadow->surface;
        cairo_surface_flush(m_surface);
        view = PixelView{dc.shadow->pixels, dc.shadow->width, dc.shadow->width, dc.shadow->height};
        return;
    }
    GdiBitmap* bitmap = FindBitmap(dc.state.bitmap);
    if (!bitmap)
        return;
    if (bitmap->bitsPerPixel == 32)
    {
        const ptrdiff_t stride = bitmap->stride / 4;
        view.first = reinterpret_cast<uint32_t*>(bitmap->Row(0));
        // The view runs from the top row down in either layout. In a bottom-up bitmap the next row
        // lies at a lower address, hence the negative stride: a row of 16 bytes gives -4 pixels.
        view.stride = bitmap->topDown ? stride : -stride;
        view.width = bitmap->width;
        view.height = bitmap->height;
        return;
    }
    // Only the area is converted (and written back); the rest of the copy is never read.
    m_area = area ? Intersect(*area, RECT{0, 0, bitmap->width, bitmap->height})
                  : RECT{0, 0, bitmap->width, bitmap->height};
    // Sized for the full bitmap so that bitmap coordinates index it directly and the offset stays
    // zero. The memory is left uninitialised; pixels outside `m_area` hold no meaningful value.
    m_converted.reset(new uint32_t[size_t(bitmap->width) * bitmap->height]);
    LoadPixels(*bitmap, m_converted.get(), &m_area);
    m_convertedBitmap = bitmap;
    view = PixelView{m_converted.get(), bitmap->width, bitmap->width, bitmap->height};
}

// Finishes a write: a surface is marked dirty so cairo notices the changed pixels, and a converted
// copy is stored back over the opened area. For bitmaps of other depths without a shadow the
// result therefore reaches the bitmap here, so the object has to end before the bitmap is read by
// another route.
DCPixels::~DCPixels()
{
    if (!m_write)
        return;
    if (m_surface)
        cairo_surface_mark_dirty(m_surface);
    if (m_convertedBitmap)
        StorePixels(*m_convertedBitmap, m_converted.get(), &m_area);
}
} // namespace Detail

using namespace Detail;

// The reference DC is checked but nothing is taken from it. The new DC starts with the stock
// bitmap, so a caller has to select a bitmap of its own to get a separate drawing area.
HDC CreateCompatibleDC(HDC reference)
{
    if (reference && !FindDC(reference))
        return Fail(ERROR_INVALID_PARAMETER, HDC(nullptr));
    auto dc = std::make_unique<GdiDC>();
    dc->memory = true;
    dc->state.bitmap = StockBitmap();
    dc->state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc->state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc->state.font = GetStockObject(SYSTEM_FONT);
    return static_cast<HDC>(AddObject(std::move(dc)));
}

// Adds its own reference to the surface, so the caller's stays the caller's. The clip is copied,
// which lets the caller delete the region afterwards; a handle that is not a region leaves the DC
// without a system clip. That clip lies outside DCState, so SaveDC, RestoreDC and SelectClipRgn do
// not change it.
HDC CreateDCForSurface(cairo_surface_t* surface, POINT origin, HRGN clip, HWND window)
{
    if (!surface)
        return nullptr;
    auto dc = std::make_unique<GdiDC>();
    dc->memory = false;
    dc->window = window;
    dc->surface = cairo_surface_reference(surface);
    dc->origin = origin;
    if (GdiRegion* region = FindRegion(clip))
        dc->systemClip = cairo_region_copy(region->region);
    dc->state.bitmap = StockBitmap();
    dc->state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc->state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc->state.font = GetStockObject(SYSTEM_FONT);
    return static_cast<HDC>(AddObject(std::move(dc)));
}

HWND GetDCWindow(HDC hdc)
{
    GdiDC* dc = FindDC(hdc);
    return dc ? dc->window : nullptr;
}

HWND WindowFromDC(HDC hdc)
{
    return GetDCWindow(hdc);
}

// Writes back and releases the current bitmap, then clears claims that bitmaps in saved states
// still have on this DC, so that they can be selected elsewhere.
BOOL DeleteDC(HDC hdc)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Deselect(*dc);
    for (const DCState& state : dc->saved)
        if (GdiBitmap* bitmap = FindBitmap(state.bitmap))
            if (bitmap->selectedIn == hdc)
                bitmap->selectedIn = nullptr;
    // Comes last because the steps above still read the DC and its saved states.
    RemoveObject(hdc);
    return TRUE;
}

// Returns the object replaced, with two exceptions: a region is copied into the clip and yields
// the region type as a number in a handle, and a bitmap that cannot be selected yields null.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    GdiDC* dc = FindDC(hdc);
    GdiObject* found = FindObject(object);
    if (!dc || !found)
        return nullptr;
    switch (found->kind)
    {
    case GdiKind::Bitmap:
    {
        HGDIOBJ previous = dc->state.bitmap;
        return SelectBitmap(*dc, static_cast<HBITMAP>(object)) ? previous : nullptr;
    }
    case GdiKind::Brush:
        return std::exchange(dc->state.brush, static_cast<HBRUSH>(object));
    case GdiKind::Pen:
        return std::exchange(dc->state.pen, static_cast<HPEN>(object));
    case GdiKind::Font:
        return std::exchange(dc->state.font, object);
    case GdiKind::Region:
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(object))));
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return nullptr;
    switch (type)
    {
    case OBJ_BITMAP:
        return dc->state.bitmap;
    case OBJ_BRUSH:
        return dc->state.brush;
    case OBJ_PEN:
        return dc->state.pen;
    case OBJ_FONT:
        return dc->state.font;
    default:
        return nullptr;
    }
}

// The level returned is the depth after saving, so the first save gives 1 and a failure gives 0.
// The clip is copied with the state.
int SaveDC(HDC hdc)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedLevel)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc || savedLevel == 0)
        return FALSE;
    const int count = static_cast<int>(dc->saved.size());
    // Negative levels count back from the newest: with three saved, -1 is level 3 and -3 is level
    // 1, while -4 becomes 0 and is refused below.
    const int level = savedLevel < 0 ? count + 1 + savedLevel : savedLevel;
    if (level < 1 || level > count)
        return FALSE;
    // Copied out before the resize, which destroys this level and the ones above it. Restoring
    // level 2 of 3 leaves level 1 saved.
    DCState state = dc->saved[level - 1];
    dc->saved.resize(level - 1);
    const HBITMAP bitmap = state.bitmap;
    // The current bitmap is kept through the assignment so that SelectBitmap sees what is really
    // selected and can detach its shadow and claim. Assigning the saved handle directly would skip
    // both.
    state.bitmap = dc->state.bitmap;
    dc->state = state;
    // The saved bitmap may have been deleted or selected into another DC since; the stock bitmap
    // then takes its place, so the DC does not draw into one it no longer holds.
    if (bitmap != dc->state.bitmap && !SelectBitmap(*dc, bitmap))
        SelectBitmap(*dc, StockBitmap());
    return TRUE;
}

// The viewport origin is added to logical coordinates when a call draws. Clip regions are stored
// in device coordinates, so moving the origin does not move an existing clip.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.viewport;
    dc->state.viewport = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* origin)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->state.viewport;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* previous)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.viewport;
    dc->state.viewport.x += dx;
    dc->state.viewport.y += dy;
    return TRUE;
}

// Returns 1 with the region replaced by the effective clip, 0 without touching it when the DC is
// unclipped, and -1 for a bad handle.
int GetClipRgn(HDC hdc, HRGN region)
{
    GdiDC* dc = FindDC(hdc);
    GdiRegion* target = FindRegion(region);
    if (!dc || !target)
        return -1;
    cairo_region_t* clip = EffectiveClip(*dc);
    if (!clip)
        return 0;
    cairo_region_destroy(target->region);
    // Ownership of the region made by EffectiveClip passes to the region object, so it is not
    // destroyed here.
    target->region = clip;
    return 1;
}

int SelectClipRgn(HDC hdc, HRGN region)
{
    return ExtSelectClipRgn(hdc, region, RGN_COPY);
}

// Changes the DC's own clip; the region is taken in device coordinates and copied. The returned
// type describes that clip combined with the system clip.
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return ERROR;
    GdiRegion* source = FindRegion(region);
    if (!source)
    {
        // A null region with RGN_COPY removes the own clip. A handle that is not null but names no
        // region is an error, so it does not silently lift the clipping.
        if (mode != RGN_COPY || region)
            return ERROR;
        SetOwnClip(*dc, nullptr);
        return ClipType(*dc);
    }
    if (mode == RGN_COPY)
    {
        SetOwnClip(*dc, cairo_region_copy(source->region));
        return ClipType(*dc);
    }
    // Without an own clip the operation starts from the whole drawing area: subtracting columns 0
    // to 50 from an unclipped 100 pixel wide bitmap leaves columns 50 to 100.
    cairo_region_t* clip = OwnClipOrBounds(*dc);
    switch (mode)
    {
    case RGN_AND:
        cairo_region_intersect(clip, source->region);
        break;
    case RGN_OR:
        cairo_region_union(clip, source->region);
        break;
    case RGN_XOR:
        cairo_region_xor(clip, source->region);
        break;
    case RGN_DIFF:
        cairo_region_subtract(clip, source->region);
        break;
    default:
        cairo_region_destroy(clip);
        return ERROR;
    }
    SetOwnClip(*dc, clip);
    return ClipType(*dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return ERROR;
    // The rectangle comes in logical coordinates and is moved to device ones: left 0 with a
    // viewport origin of 10 becomes 10.
    HRGN rect = CreateRectRgn(left + dc->state.viewport.x, top + dc->state.viewport.y, right + dc->state.viewport.x,
                              bottom + dc->state.viewport.y);
    // Without an own clip the rectangle becomes the clip, and the intersection below leaves it as
    // it is.
    cairo_region_t* clip = dc->state.clip ? cairo_region_copy(dc->state.clip)
                                          : cairo_region_copy(FindRegion(rect)->region);
    cairo_region_intersect(clip, FindRegion(rect)->region);
    DeleteObject(rect);
    SetOwnClip(*dc, clip);
    return ClipType(*dc);
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    GdiDC* dc = FindDC(hdc);
    // The top byte is cleared, so a stored colour cannot equal CLR_INVALID and the returned old
    // colour is distinct from a failure.
    return dc ? std::exchange(dc->state.textColor, color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetTextColor(HDC hdc)
{
    GdiDC* dc = FindDC(hdc);
    return dc ? dc->state.textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    GdiDC* dc = FindDC(hdc);
    return dc ? std::exchange(dc->state.bkColor, color & 0xFFFFFF) : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->state.bkMode, mode);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brushHandle)
{
    GdiDC* dc = FindDC(hdc);
    GdiBrush* brush = FindBrush(brushHandle);
    if (!dc || !rect || !brush)
        return 0;
    // Nothing is painted, yet 1 is returned, as 0 is reserved for failure.
    if (brush->hollow)
        return 1;
    const uint32_t color = Opaque(BrushColor(*dc, *brush));
    RECT device = *rect;
    OffsetRect(&device, dc->state.viewport.x, dc->state.viewport.y);
    // Opened with the moved rectangle, so that a shadow or converted bitmap is prepared for the
    // same pixels that the fill below visits.
    DCPixels pixels(*dc, true, &device);
    if (!pixels.IsValid())
        return 0;
    ForEachDrawable(*dc, device, [&](const RECT& part) {
        // One row is filled, the others copied from it (memcpy is the faster loop).
        const size_t count = part.right - part.left;
        const uint32_t* first = pixels.view.Row(part.top + pixels.offset.y) + pixels.offset.x + part.left;
        std::fill_n(const_cast<uint32_t*>(first), count, color);
        for (int y = part.top + 1; y < part.bottom; ++y)
            std::memcpy(pixels.view.Row(y + pixels.offset.y) + pixels.offset.x + part.left, first, count * 4);
    });
    return 1;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    return Blit(target, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

// Reports CLR_INVALID outside the bounds and also for pixels that the clip hides, even though they
// exist in the bitmap.
COLORREF GetPixel(HDC hdc, int x, int y)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return CLR_INVALID;
    x += dc->state.viewport.x;
    y += dc->state.viewport.y;
    if (!InDrawable(*dc, x, y))
        return CLR_INVALID;
    const RECT pixel{x, y, x + 1, y + 1};
    DCPixels pixels(*dc, false, &pixel);
    if (!pixels.IsValid())
        return CLR_INVALID;
    return ToColorRef(pixels.view.Row(y + pixels.offset.y)[x + pixels.offset.x]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    GdiDC* dc = FindDC(hdc);
    if (!dc)
        return CLR_INVALID;
    x += dc->state.viewport.x;
    y += dc->state.viewport.y;
    if (!InDrawable(*dc, x, y))
        return CLR_INVALID;
    const RECT pixel{x, y, x + 1, y + 1};
    {
        // The inner scope ends this object before the pixel is read again below. Its destructor
        // stores a converted pixel into the bitmap, and without that step the second read would
        // return the old colour.
        DCPixels pixels(*dc, true, &pixel);
        if (!pixels.IsValid())
            return CLR_INVALID;
        pixels.view.Row(y + pixels.offset.y)[x + pixels.offset.x] = Opaque(color);
    }
    // The colour the pixel took (the nearest palette entry for palette bitmaps).
    DCPixels pixels(*dc, false, &pixel);
    return ToColorRef(pixels.view.Row(y + pixels.offset.y)[x + pixels.offset.x]);
}
} // namespace Velmo::Win32

// Regions over cairo regions: sets of non-overlapping rectangles, banded as
// GDI keeps them.
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <cstring>

namespace Velmo::Win32
{
using namespace Detail;

namespace
{
// Builds, combines and reports regions held as cairo regions inside GDI objects. Corners are put
// in order before a region is made, handles are resolved to objects on each call, and the results
// are translated back from cairo's x, y, width and height to GDI's edges. Calls that change or
// measure a region answer with its type, taken from the number of rectangles cairo holds.
// CombineRgn replaces the cairo region of an existing target, so the target handle must be created
// first.
cairo_rectangle_int_t Normalised(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    return cairo_rectangle_int_t{left, top, right - left, bottom - top};
}

// No rectangles is NULLREGION, one is SIMPLEREGION, more is COMPLEXREGION; an L shape needs two
// and is therefore complex.
int RegionType(const cairo_region_t* region)
{
    const int count = cairo_region_num_rectangles(region);
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    const cairo_rectangle_int_t rect = Normalised(left, top, right, bottom);
    // A rectangle without area becomes an empty region, so RegionType reports NULLREGION for it.
    cairo_region_t* region = rect.width > 0 && rect.height > 0 ? cairo_region_create_rectangle(&rect)
                                                               : cairo_region_create();
    return static_cast<HRGN>(AddObject(std::make_unique<GdiRegion>(region)));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// Needs an existing target, and ignores `source2` for RGN_COPY. ERROR leaves the target as it was.
int CombineRgn(HRGN target, HRGN source1, HRGN source2, int mode)
{
    GdiRegion* result = FindRegion(target);
    GdiRegion* first = FindRegion(source1);
    GdiRegion* second = mode == RGN_COPY ? nullptr : FindRegion(source2);
    if (!result || !first || (mode != RGN_COPY && !second) || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    // Works on a copy, so the target may also be one of the sources and neither source is altered.
    // For RGN_DIFF the order counts: the second is taken out of the first.
    cairo_region_t* combined = cairo_region_copy(first->region);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    switch (mode)
    {
    case RGN_AND:
        status = cairo_region_intersect(combined, second->region);
        break;
    case RGN_OR:
        status = cairo_region_union(combined, second->region);
        break;
    case RGN_XOR:
        status = cairo_region_xor(combined, second->region);
        break;
    case RGN_DIFF:
        status = cairo_region_subtract(combined, second->region);
        break;
    default:
        break;
    }
    // Cairo reports running out of memory through a status, and a failed copy yields a region in
    // an error state, so both are checked before the target is touched.
    if (status != CAIRO_STATUS_SUCCESS || cairo_region_status(combined) != CAIRO_STATUS_SUCCESS)
    {
        cairo_region_destroy(combined);
        return ERROR;
    }
    // The old region goes only once the new one is known to be good.
    cairo_region_destroy(result->region);
    result->region = combined;
    return RegionType(combined);
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    GdiRegion* target = FindRegion(region);
    if (!target)
        return ERROR;
    cairo_region_translate(target->region, dx, dy);
    return RegionType(target->region);
}

int GetRgnBox(HRGN region, LPRECT rect)
{
    GdiRegion* source = FindRegion(region);
    if (!source || !rect)
        return ERROR;
    // An empty region reports a box of zeros. Otherwise {x 5, y 5, width 10, height 20} becomes
    // the edges {5, 5, 15, 25}.
    cairo_rectangle_int_t box{0, 0, 0, 0};
    if (!cairo_region_is_empty(source->region))
        cairo_region_get_extents(source->region, &box);
    *rect = RECT{box.x, box.y, box.x + box.width, box.y + box.height};
    return RegionType(source->region);
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data)
{
    GdiRegion* source = FindRegion(region);
    if (!source)
        return 0;
    const int count = cairo_region_num_rectangles(source->region);
    const DWORD needed = sizeof(RGNDATAHEADER) + DWORD(count) * sizeof(RECT);
    // With no buffer or a size of 0 this is a query for the size. Two rectangles need the 32-byte
    // header plus 2 * 16 bytes, 64 in all; a smaller non-zero size gives 0 and writes nothing.
    if (!data || size == 0)
        return needed;
    if (size < needed)
        return 0;
    RGNDATAHEADER header{};
    header.dwSize = sizeof(RGNDATAHEADER);
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(count);
    header.nRgnSize = DWORD(count) * sizeof(RECT);
    GetRgnBox(region, &header.rcBound);
    std::memcpy(&data->rdh, &header, sizeof header);
    auto* out = reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER);
    // Rectangles follow the header directly, in cairo's order.
    for (int i = 0; i < count; ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(source->region, i, &r);
        const RECT rect{r.x, r.y, r.x + r.width, r.y + r.height};
        std::memcpy(out + i * sizeof(RECT), &rect, sizeof rect);
    }
    return needed;
}
} // namespace Velmo::Win32

// Backing stores, paint and window DCs, WM_PRINT and the read-back of window
// pixels of the in-process window system.
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/GdiTesting.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
// A RECT holds edges while cairo wants a position and a size: {10,20,50,80} becomes 10, 20, 40,
// 60.
cairo_rectangle_int_t ToCairo(const RECT& r)
{
    return cairo_rectangle_int_t{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The top-level ancestor of a window; process mutex held.
Window* RootLocked(Window& window)
{
    // If a parent handle no longer leads to a window, the last one reached serves as the root.
    Window* root = &window;
    while (root->parent)
    {
        Window* parent = FindWindowLocked(root->parent);
        if (!parent)
            break;
        root = parent;
    }
    return root;
}

// The root's backing store at its current client size (made or resized on
// demand, keeping what it showed); process mutex held.
cairo_surface_t* BackingLocked(Window& root)
{
    const RECT client = ClientRectLocked(root);
    // At least one pixel each way, so a window with an empty client area still has a surface to
    // draw on.
    const int width = std::max<int>(1, client.right);
    const int height = std::max<int>(1, client.bottom);
    if (root.backing && cairo_image_surface_get_width(root.backing) == width &&
        cairo_image_surface_get_height(root.backing) == height)
        return root.backing;
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (root.backing)
    {
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, root.backing, 0, 0);
        // SOURCE copies colour and alpha unblended. The area beyond the old surface becomes
        // transparent, and what no longer fits is cut off.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(root.backing);
    }
    // The root owns the surface. A later call at another size destroys it, so the returned pointer
    // shouldn't be kept beyond the lock.
    root.backing = fresh;
    return fresh;
}

// The visible client area of a window in its own client coordinates (a new
// region); process mutex held.
cairo_region_t* VisibleRegionLocked(Window& window)
{
    // Starts with the whole client area and only takes away from it. The caller owns the returned
    // region.
    const RECT client = ClientRectLocked(window);
    const cairo_rectangle_int_t whole = ToCairo(client);
    cairo_region_t* visible = cairo_region_create_rectangle(&whole);
    const POINT origin = ClientOriginLocked(window);
    // Ancestors' client areas bound it; siblings above cut it with WS_CLIPSIBLINGS.
    for (Window* w = &window; w->parent;)
    {
        Window* parent = FindWindowLocked(w->parent);
        if (!parent)
            break;
        const POINT parentOrigin = ClientOriginLocked(*parent);
        RECT parentClient = ClientRectLocked(*parent);
        // Moves the parent's client area into the window's coordinates. With the parent's origin
        // at (100,100), the window's at (130,120) and a parent client area of 200x150 this gives
        // {-30,-20,170,130}.
        parentClient = RECT{parentClient.left + parentOrigin.x - origin.x, parentClient.top + parentOrigin.y - origin.y,
                            parentClient.right + parentOrigin.x - origin.x, parentClient.bottom + parentOrigin.y - origin.y};
        const cairo_rectangle_int_t bound = ToCairo(parentClient);
        cairo_region_intersect_rectangle(visible, &bound);
        // Tested for the window and again for each ancestor on the way up, so whatever covers an
        // ancestor cuts this window too if that ancestor has WS_CLIPSIBLINGS.
        if (w->style & WS_CLIPSIBLINGS)
        {
            for (HWND siblingHandle : parent->children)
            {
                // Children are listed from the top down, so those before the window itself cover
                // it and those after it lie behind.
                if (siblingHandle == w->handle)
                    break;
                const Window* sibling = FindWindowLocked(siblingHandle);
                if (!sibling || !(sibling->style & WS_VISIBLE))
                    continue;
                const RECT r{sibling->rect.left + parentOrigin.x - origin.x, sibling->rect.top + parentOrigin.y - origin.y,
                             sibling->rect.right + parentOrigin.x - origin.x,
                             sibling->rect.bottom + parentOrigin.y - origin.y};
                const cairo_rectangle_int_t cut = ToCairo(r);
                cairo_region_subtract_rectangle(visible, &cut);
            }
        }
        w = parent;
    }
    if (window.style & WS_CLIPCHILDREN)
        for (HWND childHandle : window.children)
        {
            const Window* child = FindWindowLocked(childHandle);
            if (!child || !(child->style & WS_VISIBLE))
                continue;
            // A child's `rect` is already in this window's client coordinates, so no shift is
            // needed.
            const cairo_rectangle_int_t cut = ToCairo(child->rect);
            cairo_region_subtract_rectangle(visible, &cut);
        }
    return visible;
}

// A DC over the window's part of its root's backing store, clipped to its
// visible area and, when given, to `limit` (client coordinates).
HDC WindowDC(HWND hwnd, const cairo_region_t* limit)
{
    // Takes the process mutex itself, so it must not be called with that mutex held. `limit` stays
    // with the caller, who may destroy it afterwards.
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Window* window = FindWindowOrFailLocked(hwnd);
    if (!window || window->messageOnly)
        return nullptr;
    Window* root = RootLocked(*window);
    cairo_surface_t* backing = BackingLocked(*root);
    const POINT origin = ClientOriginLocked(*window);
    const POINT rootOrigin = ClientOriginLocked(*root);
    cairo_region_t* clip = VisibleRegionLocked(*window);
    if (limit)
        cairo_region_intersect(clip, limit);
    const HRGN region = static_cast<HRGN>(AddObject(std::make_unique<GdiRegion>(clip)));
    // The surface covers the root's client area, so the DC's origin is the distance between the
    // two client origins: (107,140) for the root and (130,180) for the window give (23,40).
    const HDC hdc = CreateDCForSurface(backing, POINT{origin.x - rootOrigin.x, origin.y - rootOrigin.y}, region, hwnd);
    // The region object was only needed to hand the clip to the DC, so its handle is given up
    // right away.
    DeleteObject(region);
    return hdc;
}

cairo_region_t* UpdateRegionLocked(const Window& window)
{
    // The union merges overlapping entries of the update list, so the rectangle count in
    // GetUpdateRgn doesn't depend on how often an area was invalidated. The caller destroys the
    // region.
    cairo_region_t* region = cairo_region_create();
    for (const RECT& r : window.update)
    {
        const cairo_rectangle_int_t rect = ToCairo(r);
        cairo_region_union_rectangle(region, &rect);
    }
    return region;
}
} // namespace

std::vector<RECT> RegionRectangles(void* handle)
{
    std::vector<RECT> result;
    // An unknown handle gives an empty list, which makes RedrawWindow touch nothing.
    GdiRegion* region = FindRegion(handle);
    if (!region)
        return result;
    for (int i = 0; i < cairo_region_num_rectangles(region->region); ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region->region, i, &r);
        result.push_back(RECT{r.x, r.y, r.x + r.width, r.y + r.height});
    }
    return result;
}

void DefaultPaint(HWND hwnd)
{
    PAINTSTRUCT paint;
    // The pair draws nothing of its own, but BeginPaint empties the update list. Without that,
    // FindPaintWindowLocked would keep choosing this window.
    if (BeginPaint(hwnd, &paint))
        EndPaint(hwnd, &paint);
}

// Prints a window into the DC given in `wParam`: background, client area, then children, each part
// only if its flag is set. Children receive WM_PRINT with the same flags, so the default handling
// recurses through the tree.
LRESULT DefaultPrint(HWND hwnd, WPARAM wParam, LPARAM flags)
{
    const HDC hdc = reinterpret_cast<HDC>(wParam);
    if (!hdc || ((flags & PRF_CHECKVISIBLE) && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE)))
        return 0;
    if (flags & PRF_ERASEBKGND)
        SendMessageW(hwnd, WM_ERASEBKGND, wParam, 0);
    if (flags & PRF_CLIENT)
        SendMessageW(hwnd, WM_PRINTCLIENT, wParam, flags);
    if (!(flags & PRF_CHILDREN))
        return 0;
    // Children from the bottom of the z-order up, each at its place and clipped to its client area.
    std::vector<HWND> children;
    // GW_HWNDNEXT walks from top to bottom, and inserting at the front turns that around, so upper
    // children are drawn over lower ones.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.insert(children.begin(), child);
    for (HWND child : children)
    {
        // A child with WS_VISIBLE prints even while its parent is hidden.
        if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        // The child's client origin goes through the screen into the client coordinates of `hwnd`.
        POINT origin{0, 0};
        ClientToScreen(child, &origin);
        ScreenToClient(hwnd, &origin);
        RECT client{};
        GetClientRect(child, &client);
        // Restoring after each child undoes its origin shift and clip; otherwise they would add up
        // from one child to the next.
        const int saved = SaveDC(hdc);
        // The origin has to move first, because the clip rectangle is given in the child's own
        // coordinates.
        OffsetViewportOrgEx(hdc, origin.x, origin.y, nullptr);
        IntersectClipRect(hdc, 0, 0, client.right, client.bottom);
        SendMessageW(child, WM_PRINT, wParam, flags);
        RestoreDC(hdc, saved);
    }
    return 0;
}
} // namespace Detail

using namespace Detail;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint)
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    cairo_region_t* update = nullptr;
    bool erase = false;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        Window* window = FindThreadWindowLocked(hwnd, GetCurrentThreadId());
        if (!window)
            return nullptr;
        // The update region and the erase request are read before ValidateLocked clears both.
        // Validating here and not in EndPaint means that areas invalidated during painting remain
        // for the next WM_PAINT. Children keep their own update lists.
        update = UpdateRegionLocked(*window);
        erase = window->eraseOnPaint;
        ValidateLocked(*window, nullptr, false);
    }
    // Called after the block above because WindowDC locks the process mutex again. The clip is the
    // update region cut down to the visible part, while `rcPaint` is the bounding box of the
    // update region alone.
    const HDC hdc = WindowDC(hwnd, update);
    cairo_rectangle_int_t bounds;
    cairo_region_get_extents(update, &bounds);
    cairo_region_destroy(update);
    if (!hdc)
        return nullptr;
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    paint->rcPaint = RECT{bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height};
    paint->fErase = TRUE;
    // A nonzero answer to WM_ERASEBKGND means the background has been erased, so `fErase` becomes
    // FALSE. The message goes out with the paint DC, so erasing is clipped to the update region as
    // well.
    if (erase)
        paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    DeleteDC(paint->hdc);
    // The DC was clipped to the update region, so nothing outside rcPaint changed.
    if (IsRectEmpty(&paint->rcPaint))
        PresentPainted(hwnd);
    else
        PresentPainted(hwnd, &paint->rcPaint);
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    // Without a window there is no backing store to draw into, so the caller gets a memory DC.
    if (!hwnd)
        return CreateCompatibleDC(nullptr);
    return WindowDC(hwnd, nullptr);
}

int ReleaseDC(HWND hwnd, HDC hdc)
{
    const int result = DeleteDC(hdc) ? 1 : 0;
    // What was drawn through the DC isn't recorded, so the whole window is presented and not just
    // a part as in EndPaint.
    if (result && hwnd)
        PresentPainted(hwnd);
    return result;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL)
{
    GdiRegion* target = FindRegion(region);
    if (!target)
        return Fail(ERROR_INVALID_PARAMETER, ERROR);
    cairo_region_t* update = nullptr;
    if (!WithWindow(hwnd, false, [&](Window& window) {
            update = UpdateRegionLocked(window);
            return true;
        }))
        return ERROR;
    // The old region is dropped only once the window lookup has succeeded, so on failure the
    // caller's region keeps its contents. The handle remains the same; the new region now belongs
    // to it.
    cairo_region_destroy(target->region);
    target->region = update;
    const int count = cairo_region_num_rectangles(update);
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags)
{
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        // Only windows with WS_EX_LAYERED accept attributes. Without LWA_ALPHA the stored alpha
        // stays as it was.
        if (!(window.exStyle & WS_EX_LAYERED))
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
        if (flags & LWA_ALPHA)
            window.layeredAlpha = alpha;
        return TRUE;
    });
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        if (key)
            *key = 0;
        if (alpha)
            *alpha = window.layeredAlpha;
        if (flags)
            *flags = LWA_ALPHA;
        return TRUE;
    });
}

namespace Testing
{
std::vector<uint32_t> ReadWindowPixels(HWND hwnd, int* width, int* height)
{
    RECT client{};
    if (!GetClientRect(hwnd, &client))
        return {};
    // The size is written before the DC is requested, so it can be filled in even when the
    // returned vector is empty.
    if (width)
        *width = client.right;
    if (height)
        *height = client.bottom;
    const HDC hdc = WindowDC(hwnd, nullptr);
    if (!hdc)
        return {};
    // Pixels of the whole client area, also where siblings or children cover it.
    SelectClipRgn(hdc, nullptr);
    std::vector<uint32_t> pixels = ReadDCPixels(hdc, client);
    DeleteDC(hdc);
    return pixels;
}

bool WriteWindowPNG(HWND hwnd, const char* path)
{
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> pixels = ReadWindowPixels(hwnd, &width, &height);
    // An empty vector covers both a failed lookup and a client area without pixels; no file is
    // written then.
    return !pixels.empty() && WritePixelsPNG(pixels, width, height, path);
}
} // namespace Testing

namespace DisplayBridge
{
// `area` is both input and output: it comes in as the wanted part in client coordinates and leaves
// cut to the client area, matching the pixels returned. {-10,0,50,40} in a 200x100 client area
// becomes {0,0,50,40}. Without overlap the result is empty.
std::vector<uint32_t> ReadClientAreaPixels(HWND hwnd, RECT& area)
{
    RECT client{};
    if (!GetClientRect(hwnd, &client) || !IntersectRect(&area, &area, &client))
        return {};
    const HDC hdc = WindowDC(hwnd, nullptr);
    if (!hdc)
        return {};
    // As ReadWindowPixels: also where siblings or children cover it.
    SelectClipRgn(hdc, nullptr);
    std::vector<uint32_t> pixels = Testing::ReadDCPixels(hdc, area);
    DeleteDC(hdc);
    return pixels;
}
} // namespace DisplayBridge

} // namespace Velmo::Win32

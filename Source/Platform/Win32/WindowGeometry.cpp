// Window rectangles, frames, z-order, visibility, enabling, parents, texts and
// update regions of the in-process window system.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <cmath>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
int ScaleForDpi(int value, UINT dpi)
{
    return static_cast<int>(std::lround(value * static_cast<double>(dpi) / 96.0));
}

// Zero and negative extents both count as empty, so an inverted rectangle is treated like one
// without area.
bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that don't overlap would give inverted edges here; they are normalised to all
    // zeros so callers get one form of "nothing".
    return IsEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

RECT Offset(RECT r, LONG dx, LONG dy)
{
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool Contains(const RECT& r, POINT p)
{
    // The right and bottom edges are exclusive, so a point on the seam of two adjacent rectangles
    // belongs to just one of them.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The parts of `r` outside `cut` (at most four rectangles).
void Subtract(const RECT& r, const RECT& cut, std::vector<RECT>& out)
{
    // Full-width strips above and below the overlap come first, then the pieces left and right of
    // it at the overlap's height, so the results don't overlap. {0,0,100,100} minus {20,30,60,70}
    // gives {0,0,100,30}, {0,70,100,100}, {0,30,20,70} and {60,30,100,70}.
    const RECT common = Intersect(r, cut);
    if (IsEmpty(common))
    {
        out.push_back(r);
        return;
    }
    if (r.top < common.top)
        out.push_back(RECT{r.left, r.top, r.right, common.top});
    if (common.bottom < r.bottom)
        out.push_back(RECT{r.left, common.bottom, r.right, r.bottom});
    if (r.left < common.left)
        out.push_back(RECT{r.left, common.top, common.left, common.bottom});
    if (common.right < r.right)
        out.push_back(RECT{common.right, common.top, r.right, common.bottom});
}

// Window rectangle in screen coordinates; process mutex held.
RECT ScreenRectLocked(const Window& window)
{
    // A child's `rect` is relative to its parent's client area, so the parent's client origin is
    // added. ClientOriginLocked calls back here for the parent, and this recursion climbs to a
    // window without a parent, whose `rect` is already in screen coordinates.
    if (window.parent)
        if (const Window* parent = FindWindowLocked(window.parent))
        {
            const POINT origin = ClientOriginLocked(*parent);
            return Offset(window.rect, origin.x, origin.y);
        }
    return window.rect;
}

// Number of parent links above the window, 0 for a top-level one. FindPaintWindowLocked uses it to
// put parents before their children.
int DepthLocked(const Window& window)
{
    int depth = 0;
    for (const Window* w = &window; w && w->parent; w = FindWindowLocked(w->parent))
        ++depth;
    return depth;
}

// The window's rectangle in its parent's client coordinates, and the parent to
// invalidate there (null for a top-level window).
Window* ParentLocked(const Window& window)
{
    return window.parent ? FindWindowLocked(window.parent) : nullptr;
}
} // namespace

// Widths of the non-client edges, stored in a RECT as left, top, right and bottom thickness and
// not as coordinates. Caption and menu add to the top only. With WS_THICKFRAME and WS_CAPTION
// (which includes WS_BORDER) at 144 DPI the border is 6 + 1 = 7 and the top 7 + 33 = 40, giving
// {7,40,7,7}.
RECT FrameFor(DWORD style, DWORD exStyle, bool menu, UINT dpi)
{
    int border = 0;
    if (style & WS_THICKFRAME)
        border += ScaleForDpi(4, dpi);
    if (style & WS_BORDER)
        border += 1;
    int top = border;
    // WS_CAPTION spans two style bits, one of them WS_BORDER, so both must be set; testing for
    // nonzero would give a plain bordered window a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += ScaleForDpi(22, dpi);
    if (menu && !(style & WS_CHILD))
        top += ScaleForDpi(20, dpi);
    return RECT{border, top, border, border};
}

// The client area in its own coordinates, so left and top are 0 and right and bottom are its size.
// A window smaller than its frame gets 0 and not a negative extent. A 200x100 window with the
// frame {7,40,7,7} has a client area of 186x53.
RECT ClientRectLocked(const Window& window)
{
    const RECT frame = FrameFor(window.style, window.exStyle, window.menu != nullptr, WindowDpiLocked(window));
    const LONG width = std::max<LONG>(0, window.rect.right - window.rect.left - frame.left - frame.right);
    const LONG height = std::max<LONG>(0, window.rect.bottom - window.rect.top - frame.top - frame.bottom);
    return RECT{0, 0, width, height};
}

// Screen position of the client area's top left corner. Conversions between screen and client
// coordinates go through this point, so it must use the same frame as ClientRectLocked.
POINT ClientOriginLocked(const Window& window)
{
    const RECT screen = ScreenRectLocked(window);
    const RECT frame = FrameFor(window.style, window.exStyle, window.menu != nullptr, WindowDpiLocked(window));
    return POINT{screen.left + frame.left, screen.top + frame.top};
}

// The window and the ancestors found above it must all have WS_VISIBLE; one hidden ancestor hides
// the whole subtree. Message-only windows don't count as visible whatever their style says.
bool IsVisibleLocked(const Window& window)
{
    for (const Window* w = &window; w; w = ParentLocked(*w))
        if (!(w->style & WS_VISIBLE))
            return false;
    return !window.messageOnly;
}

// The z-order list that holds the window, topmost first: its parent's children or the top-level
// windows. Null for a message-only window or when the parent isn't found. The pointer leads into
// shared state, so it may be used only while the process mutex is held.
std::vector<HWND>* SiblingListLocked(Window& window)
{
    if (window.messageOnly)
        return nullptr;
    if (window.parent)
    {
        Window* parent = FindWindowLocked(window.parent);
        return parent ? &parent->children : nullptr;
    }
    return &GetState().topLevels;
}

// Adds `rect` (client coordinates, null for the whole client area) to the update list, wakes the
// window's queue and passes the area on to visible children. Areas are appended without merging,
// so the list can hold overlaps.
void InvalidateLocked(Window& window, const RECT* rect, bool erase, bool children)
{
    const RECT client = ClientRectLocked(window);
    const RECT area = rect ? Intersect(*rect, client) : client;
    if (!IsEmpty(area))
    {
        window.update.push_back(area);
        // Once one invalidation asks for erasing, later ones without it don't take the request
        // back; it stays until ValidateLocked clears the whole list.
        window.eraseOnPaint = window.eraseOnPaint || erase;
        // The queue mutex is taken inside the process mutex and released at the end of this block.
        // Children may share this queue, and the recursion below would lock the same non-recursive
        // mutex again if it were still held.
        std::lock_guard<std::mutex> queueLock(window.queue->mutex);
        WakeLocked(*window.queue);
    }
    if (IsEmpty(area) || !children)
        return;
    for (HWND childHandle : window.children)
    {
        Window* child = FindWindowLocked(childHandle);
        if (!child || !(child->style & WS_VISIBLE))
            continue;
        const RECT frame = FrameFor(child->style, child->exStyle, false, WindowDpiLocked(*child));
        // From this window's client coordinates to the child's. For an area {10,10,50,50} and a
        // child at (20,20) with a frame of 1 this gives {-11,-11,29,29}, which the recursive call
        // clips to start at (0,0).
        const RECT inChild = Offset(area, -(child->rect.left + frame.left), -(child->rect.top + frame.top));
        // The child decides for its own children: with WS_CLIPCHILDREN the area stops there,
        // otherwise it goes on down.
        InvalidateLocked(*child, &inChild, erase, !(child->style & WS_CLIPCHILDREN));
    }
}

// Takes an area out of the update list, or all of it when `rect` is null. Only the null form
// resets the erase request. With `children` set the whole subtree is handled, hidden windows
// included.
void ValidateLocked(Window& window, const RECT* rect, bool children)
{
    if (!rect)
    {
        window.update.clear();
        window.eraseOnPaint = false;
    }
    else
    {
        // The pieces are gathered in a second vector because one rectangle can turn into as many
        // as four, and growing `update` while iterating over it would invalidate the loop.
        std::vector<RECT> remaining;
        for (const RECT& r : window.update)
            Subtract(r, *rect, remaining);
        window.update.swap(remaining);
    }
    if (!children)
        return;
    for (HWND childHandle : window.children)
        if (Window* child = FindWindowLocked(childHandle))
        {
            if (!rect)
            {
                ValidateLocked(*child, nullptr, true);
                continue;
            }
            const RECT frame = FrameFor(child->style, child->exStyle, false, WindowDpiLocked(*child));
            const RECT inChild = Offset(*rect, -(child->rect.left + frame.left), -(child->rect.top + frame.top));
            ValidateLocked(*child, &inChild, true);
        }
}

// Picks the window of this thread that should paint next, or null when none has a visible update.
// The smallest depth wins, so a parent paints before its children; at equal depth the lower handle
// wins, which keeps the choice independent of the order in the map.
HWND FindPaintWindowLocked(DWORD threadId)
{
    HWND best = nullptr;
    int bestDepth = 0;
    for (auto& [key, window] : GetState().windows)
    {
        if (window->threadId != threadId || window->update.empty() || !IsVisibleLocked(*window))
            continue;
        const int depth = DepthLocked(*window);
        if (!best || depth < bestDepth || (depth == bestDepth && window->handle < best))
        {
            best = window->handle;
            bestDepth = depth;
        }
    }
    return best;
}

LRESULT DefaultHitTest(HWND hwnd, LPARAM lParam)
{
    // The words must be sign-extended, since screen coordinates can be negative: 0xFFF6 means -10
    // and would otherwise read as 65526.
    const POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    return WithWindow(hwnd, HTNOWHERE, [&](Window& window) -> LRESULT {
        const RECT screen = ScreenRectLocked(window);
        if (!Contains(screen, point))
            return HTNOWHERE;
        const POINT origin = ClientOriginLocked(window);
        if (Contains(Offset(ClientRectLocked(window), origin.x, origin.y), point))
            return HTCLIENT;
        // Inside the window but outside its client area. Above the client area a captioned window
        // answers HTCAPTION, also for its menu strip and top border; the remaining edges are
        // HTBORDER.
        return point.y < origin.y && (window.style & WS_CAPTION) == WS_CAPTION ? HTCAPTION : HTBORDER;
    });
}
} // namespace Detail

using namespace Detail;

namespace
{
// The topmost window among `level` (and, first, their children) under a screen
// point that does not answer HTTRANSPARENT. Candidates are read under the lock,
// hit tests are sent without it.
HWND HitAmong(const std::vector<HWND>& level, POINT point)
{
    for (HWND candidate : level)
    {
        // The child list is copied so that the recursion can run unlocked and isn't affected when
        // a handler changes the real list.
        std::vector<HWND> children;
        {
            State& state = GetState();
            std::lock_guard<std::mutex> lock(state.mutex);
            const Window* window = FindWindowLocked(candidate);
            if (!window || !(window->style & WS_VISIBLE) || !Contains(ScreenRectLocked(*window), point))
                continue;
            // A disabled child is passed over together with its own children, so the point falls
            // through to what lies behind it. A disabled top-level window remains a candidate.
            if (window->parent && (window->style & WS_DISABLED))
                continue;
            // Children live in the client area, so a point on the frame leaves `children` empty
            // and goes straight to the candidate's own hit test.
            const POINT origin = ClientOriginLocked(*window);
            if (Contains(Offset(ClientRectLocked(*window), origin.x, origin.y), point))
                children = window->children;
        }
        if (HWND child = HitAmong(children, point))
            return child;
        // The handler may call functions that take the process mutex, as DefaultHitTest does
        // through its window lookup, so the lock must be gone by now. HTTRANSPARENT moves the
        // search on to the next window below on this level.
        if (SendMessageW(candidate, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)) != HTTRANSPARENT)
            return candidate;
    }
    return nullptr;
}

// Whether `window` is owned by `owner`, directly or down a chain of owners; process mutex held.
bool IsOwnedByLocked(const Window& window, HWND owner)
{
    const Window* current = &window;
    // The limit of 64 steps ends the walk even if the owner links form a ring.
    for (int depth = 0; current && current->owner && depth < 64; ++depth)
    {
        if (current->owner == owner)
            return true;
        current = FindWindowLocked(current->owner);
    }
    return false;
}

// Keeps owned top-level windows above their owners after `hwnd` moved in the top-level
// z-order: an owned window put below its owner goes just above it, and the windows `hwnd`
// owns that it passed come along just above it, in their order. A display without a window
// manager keeps no such order of its own, so the layer must. Answers the windows moved
// besides `hwnd`, the lowest first; process mutex held.
std::vector<HWND> KeepOwnedAboveLocked(std::vector<HWND>& levels, const Window& window)
{
    const HWND hwnd = window.handle;
    auto place = [&](HWND handle) { return std::find(levels.begin(), levels.end(), handle); };
    // First rule: the moved window may not lie below its owner. With `levels` [A, O, W] and W
    // owned by O the result is [A, W, O].
    if (window.owner)
    {
        auto self = place(hwnd), owner = place(window.owner);
        if (self != levels.end() && owner != levels.end() && self > owner)
        {
            levels.erase(self);
            // The owner is looked up again because erasing invalidated the iterators. Inserting
            // before an element means just above it, as the list runs from top to bottom.
            levels.insert(place(window.owner), hwnd);
        }
    }
    std::vector<HWND> owned;
    auto self = place(hwnd);
    if (self == levels.end())
        return owned;
    // Second rule: windows owned by `hwnd` that are now below it must come up. For [X, A, D, B, E]
    // with D and E owned by X, `owned` is [D, E], the list becomes [D, E, X, A, B], and the answer
    // is [E, D].
    for (auto it = self + 1; it != levels.end(); ++it)
        if (const Window* other = FindWindowLocked(*it); other && IsOwnedByLocked(*other, hwnd))
            owned.push_back(*it);
    if (owned.empty())
        return owned;
    levels.erase(std::remove_if(levels.begin(), levels.end(),
                                [&](HWND handle) { return std::find(owned.begin(), owned.end(), handle) != owned.end(); }),
                 levels.end());
    levels.insert(place(hwnd), owned.begin(), owned.end());
    std::reverse(owned.begin(), owned.end());
    return owned;
}
} // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (!rect)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        *rect = ScreenRectLocked(window);
        return TRUE;
    });
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    if (!rect)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        *rect = ClientRectLocked(window);
        return TRUE;
    });
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!point)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        const POINT origin = ClientOriginLocked(window);
        point->x += origin.x;
        point->y += origin.y;
        return TRUE;
    });
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    if (!point)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        const POINT origin = ClientOriginLocked(window);
        point->x -= origin.x;
        point->y -= origin.y;
        return TRUE;
    });
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    // Sending (0,0) through both conversions yields the shift between the two client areas; a null
    // window stands for the screen. From an origin at (100,50) to one at (30,20) the shift is
    // (70,30).
    POINT delta{0, 0};
    if (from && !ClientToScreen(from, &delta))
        return 0;
    if (to && !ScreenToClient(to, &delta))
        return 0;
    for (UINT i = 0; points && i < count; ++i)
    {
        points[i].x += delta.x;
        points[i].y += delta.y;
    }
    // A shift of (0,0) returns 0 just like a failure, so the last error is cleared to let the
    // caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(MAKELPARAM(delta.x, delta.y));
}

// Applies position, size, z-order and visibility in one step under the process mutex, then sends
// messages and informs the presenter after releasing it, since handlers may call back into the
// window system. `x` and `y` are relative to the parent's client area, or to the screen for a
// top-level window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    WINDOWPOS position{hwnd, insertAfter, x, y, width, height, flags};
    bool moved = false;
    bool sized = false;
    std::vector<HWND> ownedMoved;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        Window* window = FindWindowOrFailLocked(hwnd);
        if (!window)
            return FALSE;
        const RECT before = window->rect;
        const bool wasVisible = IsVisibleLocked(*window);
        RECT after = before;
        // A move shifts all four edges, so the size survives when SWP_NOSIZE is set; the size step
        // then works from the new left and top. Negative sizes are taken as 0.
        if (!(flags & SWP_NOMOVE))
            after = Offset(after, x - before.left, y - before.top);
        if (!(flags & SWP_NOSIZE))
        {
            after.right = after.left + std::max(width, 0);
            after.bottom = after.top + std::max(height, 0);
        }
        moved = after.left != before.left || after.top != before.top;
        sized = (after.right - after.left) != (before.right - before.left) ||
                (after.bottom - after.top) != (before.bottom - before.top);
        bool reordered = false;
        if (!(flags & SWP_NOZORDER) && insertAfter != hwnd)
            if (std::vector<HWND>* siblings = SiblingListLocked(*window))
            {
                const std::vector<HWND> old = *siblings;
                // The window leaves the list before the anchor is searched, so that the iterator
                // stays valid for the insert. Moving A after B in [A, B, C] goes through [B, C] to
                // [B, A, C]. An anchor that isn't in the list puts the window on top.
                siblings->erase(std::remove(siblings->begin(), siblings->end(), hwnd), siblings->end());
                auto anchor = std::find(siblings->begin(), siblings->end(), insertAfter);
                if (insertAfter == HWND_BOTTOM)
                    siblings->push_back(hwnd);
                else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                         insertAfter == HWND_NOTOPMOST || anchor == siblings->end())
                    siblings->insert(siblings->begin(), hwnd);
                else
                    siblings->insert(anchor + 1, hwnd);
                if (!window->parent)
                    ownedMoved = KeepOwnedAboveLocked(*siblings, *window);
                // Comparing with the old list means that raising a window that is already on top
                // causes no repaint.
                reordered = old != *siblings;
            }
        if (flags & SWP_SHOWWINDOW)
            window->style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW)
            window->style &= ~WS_VISIBLE;
        // Rectangle and style must be stored before the invalidation below, which works out the
        // client area and the visibility from them.
        window->rect = after;
        const bool isVisible = IsVisibleLocked(*window);
        if (!(flags & SWP_NOREDRAW) && (moved || sized || reordered || wasVisible != isVisible))
        {
            // The area left is repainted in the parent (and the siblings there);
            // the window itself is repainted whole where it now is.
            Window* parent = ParentLocked(*window);
            // `before` is in the parent's client coordinates, just what InvalidateLocked expects
            // for the parent. Nothing has to be uncovered when the window wasn't visible before.
            if (parent && wasVisible && (moved || sized || !isVisible))
                InvalidateLocked(*parent, &before, true, !(parent->style & WS_CLIPCHILDREN));
            if (isVisible)
                InvalidateLocked(*window, nullptr, true, true);
        }
        position.x = after.left;
        position.y = after.top;
        position.cx = after.right - after.left;
        position.cy = after.bottom - after.top;
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    // SWP_NOMOVE and SWP_NOSIZE are added when position or size stayed the same, so a handler can
    // tell a real change from a call that repeated the old values.
    position.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
    PresentChanged(hwnd);
    for (HWND owned : ownedMoved)
        PresentChanged(owned);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // The null `insertAfter` has no effect, because SWP_NOZORDER keeps the window's place in the
    // z-order.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Returns whether the window was visible before, not whether the call worked. Commands other than
// SW_HIDE all just show the window.
BOOL ShowWindow(HWND hwnd, int command)
{
    bool wasVisible = false;
    const bool show = command != SW_HIDE;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        Window* window = FindWindowOrFailLocked(hwnd);
        if (!window)
            return FALSE;
        // Only the window's own style bit counts, unlike in IsWindowVisible: a child of a hidden
        // parent can still be switched on or off.
        wasVisible = (window->style & WS_VISIBLE) != 0;
    }
    if (wasVisible == show)
        return wasVisible ? TRUE : FALSE;
    // Sent while the style still has its old state; SetWindowPos then flips WS_VISIBLE and handles
    // the repainting.
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const Window* window = FindWindowLocked(hwnd);
    return window && IsVisibleLocked(*window) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    bool wasDisabled = false;
    bool changed = false;
    if (!WithWindow(hwnd, false, [&](Window& window) {
            wasDisabled = (window.style & WS_DISABLED) != 0;
            // "Was disabled" equal to "shall be enabled" means the state flips: disabled and
            // enable, or enabled and disable. WM_ENABLE is sent only then, while the return value
            // is the earlier disabled state in either case.
            changed = wasDisabled == (enable != FALSE);
            if (enable)
                window.style &= ~WS_DISABLED;
            else
                window.style |= WS_DISABLED;
            return true;
        }))
        return FALSE;
    if (changed)
        SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    return WithWindow(hwnd, FALSE, [](Window& window) { return (window.style & WS_DISABLED) ? FALSE : TRUE; });
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Compares the parent handles on the way up, so grandchildren count too, but a window is not
    // its own child.
    for (const Window* w = FindWindowLocked(hwnd); w && w->parent; w = FindWindowLocked(w->parent))
        if (w->parent == parent)
            return TRUE;
    return FALSE;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    return WithWindow(hwnd, HWND{nullptr}, [&](Window& window) -> HWND {
        if (relation == GW_CHILD)
            return window.children.empty() ? nullptr : window.children.front();
        if (relation == GW_OWNER)
            return window.owner;
        const std::vector<HWND>* siblings = SiblingListLocked(window);
        if (!siblings || siblings->empty())
            return nullptr;
        // Lists run from top to bottom, so GW_HWNDNEXT is the window below and GW_HWNDPREV the one
        // above. Both are null at the ends of the list.
        auto self = std::find(siblings->begin(), siblings->end(), hwnd);
        switch (relation)
        {
        case GW_HWNDFIRST: return siblings->front();
        case GW_HWNDLAST: return siblings->back();
        case GW_HWNDNEXT: return self == siblings->end() || self + 1 == siblings->end() ? nullptr : *(self + 1);
        case GW_HWNDPREV: return self == siblings->end() || self == siblings->begin() ? nullptr : *(self - 1);
        default: return Fail(ERROR_INVALID_PARAMETER, nullptr);
        }
    });
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    return WithWindow(hwnd, HWND{nullptr}, [&](Window& window) -> HWND {
        if (flags == GA_PARENT)
            return window.parent;
        // Climbs the parents to the top-level window. GA_ROOTOWNER then follows the owners from
        // there; a flag other than GA_PARENT and GA_ROOTOWNER returns the root itself.
        const Window* root = &window;
        while (root->parent)
            if (const Window* parent = FindWindowLocked(root->parent))
                root = parent;
            else
                break;
        if (flags == GA_ROOTOWNER)
        {
            while (root->owner)
            {
                const Window* owner = FindWindowLocked(root->owner);
                if (!owner)
                    break;
                root = owner;
            }
        }
        return root->handle;
    });
}

namespace
{
// SetParent without telling the presenter.
HWND ReparentWindow(HWND hwnd, HWND newParent)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Window* window = FindWindowOrFailLocked(hwnd);
    if (!window || (newParent && !FindWindowOrFailLocked(newParent)))
        return nullptr;
    // A window can't go under itself or one of its descendants. That would close a ring of
    // parents, and loops such as the one in IsVisibleLocked would not end.
    for (const Window* w = FindWindowLocked(newParent); w; w = ParentLocked(*w))
        if (w == window)
            return Fail(ERROR_INVALID_PARAMETER, nullptr);
    const HWND previous = window->parent;
    // SiblingListLocked picks the list by `parent`, so the window must be taken out before the
    // parent changes and put into the new list after it. It becomes the topmost window there.
    if (std::vector<HWND>* siblings = SiblingListLocked(*window))
        siblings->erase(std::remove(siblings->begin(), siblings->end(), hwnd), siblings->end());
    window->parent = newParent;
    if (!newParent)
        window->style &= ~WS_CHILD;
    if (std::vector<HWND>* siblings = SiblingListLocked(*window))
        siblings->insert(siblings->begin(), hwnd);
    if (IsVisibleLocked(*window))
        InvalidateLocked(*window, nullptr, true, true);
    // Null can mean a failure or a window that had no parent before.
    return previous;
}
} // namespace

HWND SetParent(HWND hwnd, HWND newParent)
{
    const HWND previous = ReparentWindow(hwnd, newParent);
    // By now ReparentWindow has released the process mutex. The check keeps a handle that isn't a
    // window from being passed to the presenter.
    if (IsWindow(hwnd))
        PresentChanged(hwnd);
    return previous;
}

HMENU GetMenu(HWND hwnd)
{
    return WithWindow(hwnd, HMENU{nullptr}, [](Window& window) { return window.menu; });
}

HWND WindowFromPoint(POINT point)
{
    std::vector<HWND> topLevels;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Works on a copy because HitAmong sends messages and takes the process mutex itself for
        // each candidate.
        topLevels = state.topLevels;
    }
    return HitAmong(topLevels, point);
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    const BOOL result = SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
    PresentChanged(hwnd);
    return result;
}

int GetWindowTextW(HWND hwnd, WCHAR* buffer, int maxCount)
{
    if (!buffer || maxCount <= 0)
        return 0;
    // Terminated up front, so the caller gets an empty string if the WM_GETTEXT handler writes
    // nothing.
    buffer[0] = 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd)
{
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        InvalidateLocked(window, rect, erase != FALSE, !(window.style & WS_CLIPCHILDREN));
        return TRUE;
    });
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags)
{
    const BOOL done = WithWindow(hwnd, FALSE, [&](Window& window) {
        // Without flags the style decides whether children are included. RDW_NOCHILDREN is tested
        // last and so wins over RDW_ALLCHILDREN.
        bool children = !(window.style & WS_CLIPCHILDREN);
        if (flags & RDW_ALLCHILDREN)
            children = true;
        if (flags & RDW_NOCHILDREN)
            children = false;
        std::vector<RECT> areas;
        // `rect` takes precedence over `region`, and without either the whole client area is used.
        // A region without rectangles leaves `areas` empty, so nothing is touched.
        if (!rect && region)
            areas = RegionRectangles(region);
        else
            areas.push_back(rect ? *rect : ClientRectLocked(window));
        for (const RECT& area : areas)
        {
            // RDW_INVALIDATE wins when both flags are set. Validation reaches children only with
            // RDW_ALLCHILDREN, whatever the window's style.
            if (flags & RDW_INVALIDATE)
                InvalidateLocked(window, &area, (flags & RDW_ERASE) != 0, children);
            else if (flags & RDW_VALIDATE)
                ValidateLocked(window, &area, (flags & RDW_ALLCHILDREN) != 0);
        }
        return TRUE;
    });
    if (done && (flags & RDW_UPDATENOW))
        UpdateWindow(hwnd);
    return done;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        RECT bounds{0, 0, 0, 0};
        // Bounding box of the update list: {0,0,10,10} and {50,50,60,60} give {0,0,60,60}. The
        // first rectangle replaces the empty start value, as joining with it would pull the box to
        // (0,0).
        for (const RECT& r : window.update)
            bounds = IsEmpty(bounds) ? r
                                     : RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                                            std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
        if (rect)
            *rect = bounds;
        return IsEmpty(bounds) ? FALSE : TRUE;
    });
}

// Paints the window and its subtree at once by sending WM_PAINT directly. Handles are copied
// first, because a paint handler may change the child list; a child destroyed meanwhile just makes
// its own call return FALSE.
BOOL UpdateWindow(HWND hwnd)
{
    bool needsPaint = false;
    std::vector<HWND> children;
    if (!WithWindow(hwnd, false, [&](Window& window) {
            needsPaint = !window.update.empty() && IsVisibleLocked(window);
            children = window.children;
            return true;
        }))
        return FALSE;
    if (needsPaint)
        SendMessageW(hwnd, WM_PAINT, 0, 0);
    // Children are painted after their parent, as the system does.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        UpdateWindow(*it);
    return TRUE;
}

} // namespace Velmo::Win32

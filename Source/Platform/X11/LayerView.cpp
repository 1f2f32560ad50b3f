/*
 * Takes a snapshot of one window of the layer as plain values, so that the presenter can compare
 * and apply them later under its own lock. Window styles are turned into flags, the client area
 * into a position and a size, and the title from UTF-16 into UTF-8. Nothing is kept between calls;
 * a window that is gone yields the default view with exists still false.
 */
#include "Platform/X11/LayerView.h"

#include <algorithm>
#include <cstdint>

namespace Velmo::Platform::X11::Detail
{
using namespace Velmo::Win32;

namespace
{
// A surrogate pair is joined into one code point before encoding: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. The ++i inside the sum consumes the second
// half, so the loop does not see it again.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
    }
    return out;
}

// Extended styles that make a captionless pop-up a managed window all the same.
constexpr DWORD kAppWindow = 0x00040000;
constexpr DWORD kModalFrame = 0x00000001;
} // namespace

LayerView ReadLayer(HWND hwnd)
{
    LayerView view;
    if (!IsWindow(hwnd))
        return view;
    view.exists = true;
    const auto style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
    // The style bit alone is not enough: a WS_CHILD window without a parent is treated as
    // top-level.
    view.child = (style & WS_CHILD) != 0 && GetAncestor(hwnd, GA_PARENT);
    const auto exStyle = DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a
    // pop-up with just a border still counts as bare.
    view.bare = !view.child && (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION &&
                !(exStyle & (kAppWindow | kModalFrame));
    view.resizable = (style & WS_THICKFRAME) != 0;
    view.minimizable = (style & WS_MINIMIZEBOX) != 0;
    view.maximizable = view.resizable && (style & WS_MAXIMIZEBOX) != 0;
    // An owner that is a child window stands for its top-level window.
    view.owner = view.child ? nullptr : GetWindow(hwnd, GW_OWNER);
    if (view.owner)
        view.owner = GetAncestor(view.owner, GA_ROOT);
    view.visible = IsWindowVisible(hwnd) != FALSE;
    view.root = GetAncestor(hwnd, GA_ROOT);
    RECT client{};
    GetClientRect(hwnd, &client);
    // X refuses windows of zero width or height, so an empty client area is reported as 1 by 1.
    view.width = std::max<int>(1, client.right);
    view.height = std::max<int>(1, client.bottom);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    // Both origins are in screen coordinates, so their difference is the place inside the root: a
    // child at 130,90 in a root at 100,50 gets 30,40.
    if (view.child && view.root)
    {
        POINT rootOrigin{0, 0};
        ClientToScreen(view.root, &rootOrigin);
        origin.x -= rootOrigin.x;
        origin.y -= rootOrigin.y;
    }
    view.x = origin.x;
    view.y = origin.y;
    if (!view.child)
    {
        // Titles are cut to 255 characters plus the terminator; a child's title stays empty.
        WCHAR text[256] = {};
        GetWindowTextW(hwnd, text, 256);
        view.title = Utf8(std::u16string(text));
    }
    return view;
}
} // namespace Velmo::Platform::X11::Detail

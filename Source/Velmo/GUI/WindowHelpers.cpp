/*
 * Supplies the DPI conversions, screen placement, window properties, style bits, text and key
 * codes that handle-based code builds on. Conversions take their factor from ConversionScale,
 * which rests on GetWindowDpi and the calling thread's awareness, so the same window can convert
 * differently under another thread context. Placement computes a centred position and then clamps
 * it to the virtual screen. Objects are tied to handles by a small global memory block stored as a
 * window property, under an atom that usually includes the module's address.
 */
#include "Velmo/GUI/WindowHelpers.h"

#include "Velmo/GUI/DpiApi.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/System/ModuleFileInfo.h"
#include "Velmo/System/Utf16Converter.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
// The scale of the conversions, or 0 when no conversion applies.
double ConversionScale(HWND window)
{
    // Zero serves as "leave the value alone": the callers test it and return their input
    // untouched, so a scale of exactly 1 costs no rounding either.
    if (!CDpiApi::Get() || !IsThreadDpiAware())
        return 0;
    const double scale = GetWindowDpi(window) / 96.0;
    return scale > 0 && scale != 1.0 ? scale : 0;
}

// The window's device size: the window rectangle of a child, the client rectangle of a top-level window.
Core::C2DSize DeviceSize(HWND window)
{
    RECT rect{};
    if (IsChildWindow(window))
        GetWindowRect(window, &rect);
    else
        GetClientRect(window, &rect);
    return Core::C2DSize(rect.right - rect.left, rect.bottom - rect.top);
}

double EffectiveScale(int physical, int logical, double scale)
{
    if (logical > 0 && std::fabs(physical - logical * scale) >= 0.25)
        return static_cast<double>(physical) / logical;
    return scale;
}

// Converting a double outside the int range is undefined in C++, so such an edge becomes INT_MIN
// instead, on whichever side it overflowed.
int EdgeOrMin(double value)
{
    return value < INT_MIN || value > INT_MAX ? INT_MIN : static_cast<int>(value);
}

} // namespace

int RoundHalfAway(double value)
{
    return static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5);
}

// True also guarantees that CDpiApi::Get() is not null, and several functions below dereference it
// on that promise without a check of their own. Keep the null test here.
bool IsThreadDpiAware()
{
    const CDpiApi* api = CDpiApi::Get();
    if (!api)
        return false;
    const int awareness = api->GetAwarenessFromDpiAwarenessContext(api->GetThreadDpiAwarenessContext());
    return awareness == DPI_AWARENESS_SYSTEM_AWARE || awareness == DPI_AWARENESS_PER_MONITOR_AWARE;
}

bool IsThreadDpiAwareNotPerMonitorV2()
{
    const CDpiApi* api = CDpiApi::Get();
    return IsThreadDpiAware() &&
           !api->AreDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2,
                                              api->GetThreadDpiAwarenessContext());
}

// Returns the context that was active before, or null when nothing was switched. Null is also
// accepted as input and ignored, so a caller can hand back whatever an earlier switch returned,
// including one that did nothing.
DPI_AWARENESS_CONTEXT SetThreadDpiAwareness(DPI_AWARENESS_CONTEXT context)
{
    const CDpiApi* api = CDpiApi::Get();
    return api && context ? api->SetThreadDpiAwarenessContext(context) : nullptr;
}

DPI_AWARENESS_CONTEXT SwitchThreadToWindowDpiContext(HWND window)
{
    const CDpiApi* api = CDpiApi::Get();
    if (!api || !window)
        return nullptr;
    return api->SetThreadDpiAwarenessContext(api->GetWindowDpiAwarenessContext(window));
}

void EnableWindowNonClientDpiScaling(HWND window)
{
    if (IsThreadDpiAware())
        CDpiApi::Get()->EnableNonClientDpiScaling(window);
}

// A per-monitor aware window reports its own DPI. For another window the DPI comes from the
// monitor under its top-level ancestor. Each failure falls back to 96, which means scale 1: no
// API, no window, an unaware thread, a window on no monitor or a failed query.
unsigned GetWindowDpi(HWND window)
{
    const CDpiApi* api = CDpiApi::Get();
    if (!api || !window || !IsThreadDpiAware())
        return 96;
    if (api->GetAwarenessFromDpiAwarenessContext(api->GetWindowDpiAwarenessContext(window)) ==
        DPI_AWARENESS_PER_MONITOR_AWARE)
        return api->GetDpiForWindow(window);
    HWND top = window;
    while (top && HasStyle(top, WS_CHILD))
        top = GetParent(top);
    const HMONITOR monitor = MonitorFromWindow(top, MONITOR_DEFAULTTONULL);
    if (!monitor)
        return 96;
    UINT x = 0;
    UINT y = 0;
    if (api->GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) == S_OK && x != 0)
        return x;
    return 96;
}

// Asks for the window's DPI directly, without the monitor lookup of GetWindowDpi, so the two can
// disagree for a window that is not per-monitor aware.
double GetWindowScaleFactor(HWND window)
{
    return IsThreadDpiAware() ? CDpiApi::Get()->GetDpiForWindow(window) / 96.0 : 1.0;
}

double GetEffectiveScaleX(HWND window, const Core::C2DSize& logical)
{
    return EffectiveScale(DeviceSize(window).width, logical.width, GetWindowScaleFactor(window));
}

double GetEffectiveScaleY(HWND window, const Core::C2DSize& logical)
{
    return EffectiveScale(DeviceSize(window).height, logical.height, GetWindowScaleFactor(window));
}

// At 120 DPI the scale is 1.25, so 101 becomes 126.25 and is rounded to 126; ToLogical takes 126
// to 100.8 and back to 101.
Core::C2DPoint ToPhysical(HWND window, const Core::C2DPoint& point)
{
    const double s = ConversionScale(window);
    return s ? Core::C2DPoint(RoundHalfAway(point.x * s), RoundHalfAway(point.y * s)) : point;
}

Core::C2DSize ToPhysical(HWND window, const Core::C2DSize& size)
{
    const double s = ConversionScale(window);
    return s ? Core::C2DSize(RoundHalfAway(size.width * s), RoundHalfAway(size.height * s)) : size;
}

int ToPhysical(HWND window, int value)
{
    const double s = ConversionScale(window);
    return s ? RoundHalfAway(value * s) : value;
}

Core::C2DPoint ToLogical(HWND window, const Core::C2DPoint& point)
{
    const double s = ConversionScale(window);
    return s ? Core::C2DPoint(RoundHalfAway(point.x * (1 / s)), RoundHalfAway(point.y * (1 / s))) : point;
}

Core::C2DSize ToLogical(HWND window, const Core::C2DSize& size)
{
    const double s = ConversionScale(window);
    return s ? Core::C2DSize(RoundHalfAway(size.width * (1 / s)), RoundHalfAway(size.height * (1 / s))) : size;
}

// Position and size are rounded separately, so the right edge can differ from a directly converted
// one: at scale 1.5, x 1 and width 1 give a right edge of 2, while 2 / 1.5 rounds to 1.
Core::C2DRectangle ToLogical(HWND window, const Core::C2DRectangle& rectangle)
{
    return Core::C2DRectangle(ToLogical(window, Core::C2DPoint(rectangle.x, rectangle.y)),
                              ToLogical(window, Core::C2DSize(rectangle.width, rectangle.height)));
}

// The result covers the whole scaled area: left and top round down, right and bottom round up.
// With x 1, width 3 and scale 1.5 the edges 1.5 and 6 become 1 and 6, a width of 5. A scale of
// zero or less returns the rectangle unchanged.
Core::C2DRectangle ScaleRectOutward(const Core::C2DRectangle& r, double sx, double sy)
{
    if ((sx == 1 && sy == 1) || sx <= 0 || sy <= 0)
        return r;
    const int left = EdgeOrMin(std::floor(r.x * sx));
    const int top = EdgeOrMin(std::floor(r.y * sy));
    // The sum is made in double and the later difference in 64 bits, since either could overflow
    // an int for extreme rectangles.
    const int right = EdgeOrMin(std::ceil((static_cast<double>(r.x) + r.width) * sx));
    const int bottom = EdgeOrMin(std::ceil((static_cast<double>(r.y) + r.height) * sy));
    return Core::C2DRectangle(left, top, static_cast<int>(static_cast<int64_t>(right) - left),
                              static_cast<int>(static_cast<int64_t>(bottom) - top));
}

// Turns a client rectangle into the window rectangle around it, in place, from the window's
// current styles and menu. A dpi of zero or less means the window's own DPI; an unaware thread
// ignores the argument.
void AdjustWindowRectForDpi(HWND window, RECT& rect, int dpi)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const BOOL menu = GetMenu(window) != nullptr ? TRUE : FALSE;
    if (IsThreadDpiAware())
        CDpiApi::Get()->AdjustWindowRectExForDpi(&rect, style, menu, exStyle,
                                                 dpi <= 0 ? CDpiApi::Get()->GetDpiForWindow(window)
                                                          : static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&rect, style, menu, exStyle);
}

int GetSystemMetricForDpi(int index)
{
    if (!IsThreadDpiAware())
        return GetSystemMetrics(index);
    const CDpiApi* api = CDpiApi::Get();
    const int r = api->GetSystemMetricsForDpi(index, 96);
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return r;
    UINT x = 0;
    UINT y = 0;
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (api->GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &x, &y) != S_OK)
        return r;
    // The screen size is brought to 96 DPI by the primary monitor's own scale: 2880 at 144 DPI
    // gives 1920. Width uses the horizontal DPI and height the vertical one.
    const UINT dpi = index == SM_CXSCREEN ? x : y;
    return dpi ? RoundHalfAway(static_cast<double>(r) / dpi * 96) : r;
}

Core::C2DPoint GetPlacedPosition(const Core::C2DPoint& logical)
{
    // This window system keeps every window in physical coordinates whatever
    // the thread's awareness, so the position a temporary window would be
    // placed at is the given one.
    return logical;
}

namespace
{
void CenterOnce(IObject& object)
{
    // A window object answers its owner as its top-level window already; a widget answers
    // the window that holds it, whose owner is meant.
    HWND owner = object.GetTopLevelWindow();
    if (!dynamic_cast<IWindow*>(&object))
        owner = owner ? GetWindow(owner, GW_OWNER) : nullptr;
    object.SetPosition(CenteredOnOwner(owner, object.GetSize()));
}
} // namespace

Core::C2DPoint CenteredOnOwner(HWND owner, const Core::C2DSize& size)
{
    Core::C2DPoint position;
    if (owner)
    {
        RECT rect{};
        GetWindowRect(owner, &rect);
        // Half of the spare space goes on either side: an owner from 100 to 900 and a width of 300
        // give 100 + 500 / 2 = 350. A window larger than its owner gets a negative share and
        // starts before it; the clamp below then keeps it on screen.
        position = Core::C2DPoint(rect.left + ((rect.right - rect.left) - size.width) / 2,
                                  rect.top + ((rect.bottom - rect.top) - size.height) / 2);
    }
    else
        position = Core::C2DPoint((GetSystemMetricForDpi(SM_CXSCREEN) - size.width) / 2,
                                  (GetSystemMetricForDpi(SM_CYSCREEN) - size.height) / 2);
    return ClampToVirtualScreen(Core::C2DRectangle(position, size));
}

Core::C2DPoint ClampToVirtualScreen(const Core::C2DRectangle& r)
{
    // Under this scope the thread is unaware, so the metrics below are the plain GetSystemMetrics
    // values.
    CUnawareScope unaware;
    const int left = GetSystemMetricForDpi(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetricForDpi(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetricForDpi(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetricForDpi(SM_CYVIRTUALSCREEN);
    // Limiting the size to the screen keeps the largest allowed position from falling before the
    // left or top edge, so an oversized window is pinned to that corner. The origin may be
    // negative: with left -1920, width 3840 and a window 800 wide, x is at most 1120.
    const int w = std::min(r.width, width);
    const int h = std::min(r.height, height);
    int x = r.x;
    int y = r.y;
    if (x > left + width - w)
        x = left + width - w;
    if (x < left)
        x = left;
    if (y > top + height - h)
        y = top + height - h;
    if (y < top)
        y = top;
    return Core::C2DPoint(x, y);
}

void CenterWindowOnOwner(IObject& object)
{
    // The move can land on a monitor of another scale and change the size, which makes the first
    // centring stale; one repeat is made, without a further check.
    const Core::C2DSize before = object.GetSize();
    CenterOnce(object);
    if (object.GetSize() != before)
        CenterOnce(object);
}

// The property owns a global block that holds the pointer, never the object itself. Windows does
// not free the block with the window, so the property has to be cleared by passing null before the
// window is gone. Clearing a property that was not set returns FALSE.
BOOL SetWindowObject(HWND window, ATOM name, void* object)
{
    if (!object)
    {
        HGLOBAL block = RemovePropA(window, MAKEINTATOM(name));
        if (!block)
            return FALSE;
        GlobalUnlock(block);
        GlobalFree(block);
        return TRUE;
    }
    // Eight bytes hold a pointer of either a 32-bit or a 64-bit build.
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 8);
    void* memory = GlobalLock(block);
    if (!memory)
    {
        GlobalFree(block);
        return FALSE;
    }
    std::memcpy(memory, &object, sizeof(object));
    GlobalUnlock(block);
    // A property set before is replaced; its block is freed.
    HGLOBAL previous = GetPropA(window, MAKEINTATOM(name));
    const BOOL stored = SetPropA(window, MAKEINTATOM(name), block);
    // The old block is freed only once the new one is in place, so a failed SetPropA leaves the
    // earlier object readable.
    if (!stored)
        GlobalFree(block);
    else if (previous)
        GlobalFree(previous);
    return stored;
}

void* GetWindowObject(HWND window, ATOM name)
{
    // A destroyed handle answers null here, the same as a window without the property.
    if (!window || !IsWindow(window))
        return nullptr;
    HGLOBAL block = GetPropA(window, MAKEINTATOM(name));
    if (!block)
        return nullptr;
    const void* memory = GlobalLock(block);
    if (!memory)
        return nullptr;
    void* object = nullptr;
    std::memcpy(&object, memory, sizeof(object));
    GlobalUnlock(block);
    return object;
}

HINSTANCE GetModuleInstance()
{
    static const CModuleFileInfo module;
    return reinterpret_cast<HINSTANCE>(module.GetModule());
}

// The module's load address makes the name unique within the process, so two loaded copies of this
// module do not read each other's object pointers.
CText GetModulePrefixedName(const char* suffix)
{
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "%p", static_cast<void*>(GetModuleInstance()));
    CText name(prefix);
    name.Append(suffix, false);
    return name;
}

// GlobalAddAtomA raises a reference count with each call, so the atom is added once per suffix and
// then served from the map. The mutex covers both lookup and insertion, which keeps two threads
// from adding the same name twice.
ATOM GetModulePropertyAtom(const char* suffix)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, ATOM> atoms;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = atoms.find(suffix ? suffix : "");
    if (found != atoms.end())
        return found->second;
    const ATOM atom = GlobalAddAtomA(GetModulePrefixedName(suffix).GetCString());
    atoms.emplace(suffix ? suffix : "", atom);
    return atom;
}

namespace
{
ATOM WidgetPropertyAtom()
{
    static const ATOM atom = GetModulePropertyAtom("::_CWidgetBase::Ptr_");
    return atom;
}
} // namespace

IWidget* GetWidgetOfWindow(HWND window)
{
    return static_cast<IWidget*>(GetWindowObject(window, WidgetPropertyAtom()));
}

// The parameter type makes the stored address that of the IWidget base, which is what the cast in
// GetWidgetOfWindow relies on.
BOOL SetWidgetOfWindow(HWND window, IWidget* widget)
{
    return SetWindowObject(window, WidgetPropertyAtom(), widget);
}

namespace
{
std::atomic<ForeignWidgetFactory> foreignWidgetFactory{nullptr};
} // namespace

void SetForeignWidgetFactory(ForeignWidgetFactory factory)
{
    foreignWidgetFactory.store(factory);
}

IWidget* GetWidgetFromWindow(HWND window)
{
    if (!window || !IsWindow(window))
        return nullptr;
    if (IWidget* widget = GetWidgetOfWindow(window))
        return widget;
    // Loaded once into a local, so the null test and the call use the same factory even if another
    // thread replaces it in between.
    const ForeignWidgetFactory factory = foreignWidgetFactory.load();
    return factory ? factory(window) : nullptr;
}

bool IsWidgetWindow(HWND window)
{
    return GetWidgetOfWindow(window) != nullptr;
}

bool IsChildWindow(HWND window)
{
    return HasStyle(window, WS_CHILD);
}

// True when at least one of the given bits is set, not necessarily all of them.
bool HasStyle(HWND window, DWORD bits)
{
    return (static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & bits) != 0;
}

bool IsTabStopWindow(HWND window)
{
    // WS_TABSTOP shares its bit with WS_MAXIMIZEBOX, so the answer is meaningful for controls, not
    // for top-level windows.
    return HasStyle(window, WS_TABSTOP);
}

// The other bits are kept. Windows caches frame styles, so a change to the border or caption shows
// only after a SetWindowPos with SWP_FRAMECHANGED, which is left to the caller.
void SetStyleBits(HWND window, DWORD bits, bool on)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(on ? style | bits : style & ~bits));
}

void SetExStyleBits(HWND window, DWORD bits, bool on)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(on ? style | bits : style & ~bits));
}

void SetWindowTextUtf8(HWND window, const char* text)
{
    if (!window)
        return;
    System::CUtf16Converter converter;
    const char16_t* wide = converter.ToUtf16(text ? text : "");
    SetWindowTextW(window, wide);
}

void GetWindowTextUtf8(HWND window, CText& text)
{
    // One more for the terminator: a title of three characters needs a buffer of four. The buffer
    // starts zeroed, so a failed read yields an empty text.
    const int length = GetWindowTextLengthW(window) + 1;
    std::vector<char16_t> buffer(static_cast<size_t>(length > 0 ? length : 1), u'\0');
    GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    System::CUtf16Converter converter;
    text = converter.ToUtf8(buffer.data());
}

int KeyCodeFromVirtualKey(unsigned virtualKey)
{
    switch (virtualKey)
    {
    case VK_RETURN: return kKeyEnter;
    case VK_SPACE: return kKeySpace;
    case VK_TAB: return kKeyTab;
    case VK_ESCAPE: return kKeyEsc;
    case VK_SHIFT: return kKeyShift;
    case VK_MENU: return kKeyAlt;
    case VK_LWIN:
    case VK_RWIN: return kKeyCmd;
    case VK_CONTROL: return kKeyCtrl;
    case VK_UP: return kKeyArrowUp;
    case VK_DOWN: return kKeyArrowDown;
    case VK_LEFT: return kKeyArrowLeft;
    case VK_RIGHT: return kKeyArrowRight;
    case VK_PRIOR: return kKeyPgUp;
    case VK_NEXT: return kKeyPgDn;
    case VK_INSERT: return kKeyInsert;
    case VK_DELETE: return kKeyDelete;
    case VK_BACK: return kKeyBackspace;
    default:
        // Function keys map by their distance from F1, so F5 becomes kKeyF1 + 4; this needs the
        // kKeyF codes to stay consecutive. Keys beyond F20, and letters and digits, are reported
        // as unknown.
        if (virtualKey >= static_cast<unsigned>(VK_F1) && virtualKey <= static_cast<unsigned>(VK_F20))
            return kKeyF1 + static_cast<int>(virtualKey - VK_F1);
        return kKeyUnknown;
    }
}

int VirtualKeyFromModifier(int kind)
{
    switch (kind)
    {
    case 0: return VK_MENU;
    case 1: return VK_SHIFT;
    case 3: return VK_CONTROL;
    // Zero is no virtual key, so callers can take it as "no key for this kind"; kind 2 ends here
    // too.
    default: return 0;
    }
}

} // namespace Velmo::GUI

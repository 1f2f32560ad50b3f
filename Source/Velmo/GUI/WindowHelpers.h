#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/DynamicVector.h"

// Helpers the native GUI classes share at the Win32 boundary: optional DPI
// support and the conversions between logical pixels (96 per inch, the
// framework's units) and physical pixels, frames and metrics per DPI, window
// properties that carry object pointers, style and text accessors and the
// virtual-key to key-code table. Everything but the DPI table runs on the
// thread that owns the windows concerned; a thread DPI switch affects only the
// calling thread.
namespace Velmo::Graphics
{
class IFont;
}

namespace Velmo::GUI
{
class IObject;
class IWidget;
using CText = Core::TDynamicVector<char, Core::CExpGrowthStrategy, Core::TMemoryCopier>;

// DPI state.
// There is a DPI table and the thread's awareness is system or per monitor.
bool IsThreadDpiAware();
// Aware, and the thread's context is not per-monitor v2.
bool IsThreadDpiAwareNotPerMonitorV2();
// Sets the thread's context; the previous one, or null without a table or for null.
Win32::DPI_AWARENESS_CONTEXT SetThreadDpiAwareness(Win32::DPI_AWARENESS_CONTEXT context);
// Runs its scope with the thread switched to the unaware DPI context.
class CUnawareScope
{
public:
    CUnawareScope() : previous(SetThreadDpiAwareness(Win32::DPI_AWARENESS_CONTEXT_UNAWARE)) {}
    ~CUnawareScope()
    {
        if (previous)
            SetThreadDpiAwareness(previous);
    }
    CUnawareScope(const CUnawareScope&) = delete;
    CUnawareScope& operator=(const CUnawareScope&) = delete;

private:
    Win32::DPI_AWARENESS_CONTEXT previous;
};

// Switches the thread to the window's context; the previous one, or null.
Win32::DPI_AWARENESS_CONTEXT SwitchThreadToWindowDpiContext(Win32::HWND window);
// EnableNonClientDpiScaling when the thread is DPI aware (top-level WM_NCCREATE).
void EnableWindowNonClientDpiScaling(Win32::HWND window);

// DPI values.
// 96 without table, handle or awareness; else the window's or its monitor's DPI.
unsigned GetWindowDpi(Win32::HWND window);
// GetDpiForWindow / 96 when the thread is DPI aware, else 1.
double GetWindowScaleFactor(Win32::HWND window);
// Device size / logical size when the window's device size is off the DPI
// scale by a quarter pixel or more, else the DPI scale.
double GetEffectiveScaleX(Win32::HWND window, const Core::C2DSize& logical);
double GetEffectiveScaleY(Win32::HWND window, const Core::C2DSize& logical);

// Conversions with s = window DPI / 96, rounded half away from zero; applied
// only with a table, a DPI aware thread and s positive and not 1.
Core::C2DPoint ToPhysical(Win32::HWND window, const Core::C2DPoint& point);
Core::C2DSize ToPhysical(Win32::HWND window, const Core::C2DSize& size);
int ToPhysical(Win32::HWND window, int value);
Core::C2DPoint ToLogical(Win32::HWND window, const Core::C2DPoint& point);
Core::C2DSize ToLogical(Win32::HWND window, const Core::C2DSize& size);
Core::C2DRectangle ToLogical(Win32::HWND window, const Core::C2DRectangle& rectangle);
// Rounds left and top down and right and bottom up; unchanged when both
// factors are 1 or either is not positive. Edges outside 32 bits become INT_MIN.
Core::C2DRectangle ScaleRectOutward(const Core::C2DRectangle& rectangle, double sx, double sy);
// Half away from zero.
int RoundHalfAway(double value);

// Frames and metrics.
// Grows a client rectangle by the window's frame at `dpi` (<= 0: the window's DPI).
void AdjustWindowRectForDpi(Win32::HWND window, Win32::RECT& rect, int dpi);
// A system metric in the 96-DPI units of an aware thread; the screen size in logical pixels.
int GetSystemMetricForDpi(int index);
// A logical screen position in physical screen coordinates, for pop-ups.
Core::C2DPoint GetPlacedPosition(const Core::C2DPoint& logical);


// The top-left that keeps the rectangle inside the virtual screen (unaware).
Core::C2DPoint ClampToVirtualScreen(const Core::C2DRectangle& rectangle);

// Centres an object on its owner (its top-level window's owner rectangle), or
// on the screen without one, kept inside the virtual screen; centred again
// when its size changed meanwhile.
void CenterWindowOnOwner(IObject& object);
// The top-left that centres `size` on the owner's window rectangle (on the screen
// without an owner), kept inside the virtual screen.
Core::C2DPoint CenteredOnOwner(Win32::HWND owner, const Core::C2DSize& size);

// Window properties that carry object pointers, named by global atoms.
// A non-null object is stored in a movable block set as the property; null
// removes the property and frees its block. Answers the SetPropA result (0
// when the block cannot be locked, or when there was nothing to remove).
Win32::BOOL SetWindowObject(Win32::HWND window, Win32::ATOM name, void* object);
// Null for a dead window, a missing property or a block that cannot be locked.
void* GetWindowObject(Win32::HWND window, Win32::ATOM name);
// The instance handle of this code's own module (window classes, invoker windows).
Win32::HINSTANCE GetModuleInstance();
// "<module handle as %p><suffix>": names of this module's window classes and
// properties, so two loaded copies of the module never share them.
CText GetModulePrefixedName(const char* suffix);
// The global atom of GetModulePrefixedName(suffix), made once per name.
Win32::ATOM GetModulePropertyAtom(const char* suffix);
// The widget attached to a window through the widget window property (a
// module-prefixed atom, so another loaded copy of the module finds nothing);
// null for a foreign or dead window.
IWidget* GetWidgetOfWindow(Win32::HWND window);
// Attaches (null: detaches) the widget of a window; answers as SetWindowObject.
Win32::BOOL SetWidgetOfWindow(Win32::HWND window, IWidget* widget);
// Makes the framework object of a foreign window; the widget adapter's unit installs it, so
// the widgets that meet foreign windows need not know the adapter.
using ForeignWidgetFactory = IWidget* (*)(Win32::HWND window);
void SetForeignWidgetFactory(ForeignWidgetFactory factory);
// The framework object of a window: the widget already attached, or a new
// adapter over a foreign window; null for a null or dead handle.
IWidget* GetWidgetFromWindow(Win32::HWND window);
// The widget property is present.
bool IsWidgetWindow(Win32::HWND window);

// Styles and text.
bool IsChildWindow(Win32::HWND window);
bool HasStyle(Win32::HWND window, Win32::DWORD bits);
bool IsTabStopWindow(Win32::HWND window);
void SetStyleBits(Win32::HWND window, Win32::DWORD bits, bool on);
void SetExStyleBits(Win32::HWND window, Win32::DWORD bits, bool on);
void SetWindowTextUtf8(Win32::HWND window, const char* text);
void GetWindowTextUtf8(Win32::HWND window, CText& text);

// Key codes of key events: 0 character, 1 Enter, ..., 18 to 37 F1 to F20, 38 unknown.
enum EKeyCode
{
    kKeyCharacter = 0,
    kKeyEnter,
    kKeySpace,
    kKeyTab,
    kKeyEsc,
    kKeyShift,
    kKeyAlt,
    kKeyCmd,
    kKeyCtrl,
    kKeyArrowUp,
    kKeyArrowDown,
    kKeyArrowLeft,
    kKeyArrowRight,
    kKeyPgUp,
    kKeyPgDn,
    kKeyInsert,
    kKeyDelete,
    kKeyBackspace,
    kKeyF1,
    kKeyF20 = kKeyF1 + 19,
    kKeyUnknown
};
int KeyCodeFromVirtualKey(unsigned virtualKey);
// Modifier kinds: 0 Alt, 1 Shift, 3 Control; anything else gives 0.
int VirtualKeyFromModifier(int kind);

} // namespace Velmo::GUI

#pragma once

#include "Platform/Win32/Win32Types.h"

// A Win32-shaped window system that lives inside the process: window classes,
// windows with window procedures and user data, per-thread message queues,
// posted and sent messages, and timers. Names, constant values and call
// sequences are those the GUI code expects of Windows USER; only the subset
// the framework uses is offered. Text crosses this boundary as UTF-16.
//
// Thread rules follow Windows: a window belongs to the thread that created it;
// its procedure runs only on that thread (sent messages from other threads are
// delivered while the owner pumps or waits in SendMessageW); DestroyWindow and
// subclassing work only on the owner thread. A thread's windows are destroyed
// when the thread ends.
namespace Velmo::Win32
{
struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW
{
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
// A control's font (wParam: HFONT, lParam: redraw) and its current font.
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
// To a window whose child window was made or destroyed (wParam: WM_CREATE or WM_DESTROY in the
// low word; lParam: the child).
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_GETDPISCALEDSIZE = 0x02E4;
constexpr UINT WM_DPICHANGED_BEFOREPARENT = 0x02E2;
constexpr UINT WM_DPICHANGED_AFTERPARENT = 0x02E3;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// PeekMessageW options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr UINT PM_NOYIELD = 0x0002;

// Parent of message-only windows.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;

// Class styles.
constexpr UINT CS_DBLCLKS = 0x0008;
// WM_SYSCOMMAND SC_CLOSE does not close windows of such a class.
constexpr UINT CS_NOCLOSE = 0x0200;

// System commands (wParam of WM_SYSCOMMAND); DefWindowProcW turns SC_CLOSE into WM_CLOSE.
constexpr WPARAM SC_CLOSE = 0xF060;

// System colour indexes of GetSysColorBrush.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_BTNFACE = 15;

// Window data slots of Get/SetWindowLongPtrW.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
// The owner of a top-level window.
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// Timer period bounds (milliseconds).
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Posted messages a queue accepts before PostMessageW fails.
constexpr int kPostedMessageQuota = 10000;

// Error codes of GetLastError.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// Threads and errors.
DWORD GetCurrentThreadId();
DWORD GetLastError();
void SetLastError(DWORD error);
// Milliseconds since an arbitrary start; follows the virtual clock when one is set.
DWORD GetTickCount();

// Window classes, keyed by name and instance.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The class name of a window; "Message" for HWND_MESSAGE, the parent of message-only windows.
int GetClassNameW(HWND window, WCHAR* buffer, int maxCount);
// A brush of a system colour; owned by the system (never deleted).
HBRUSH GetSysColorBrush(int index);

// Windows.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
// The parent of a child window or the owner of an owned one; null otherwise.
HWND GetParent(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int exitCode);
// Blocks until the calling thread's queue gets a new message (posted, sent or
// a due timer); messages sent meanwhile are served.
BOOL WaitMessage();
// With no handles (the only form): returns WAIT_OBJECT_0 once a message (posted, sent,
// painting or a due timer) waits in the calling thread's queue, WAIT_TIMEOUT when
// `milliseconds` (INFINITE: never) pass first; messages sent meanwhile are served.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);

// Timers: ticks arrive as WM_TIMER through the owner thread's queue.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---------------------------------------------------------------------------
// Geometry, z-order and visibility. Rectangles of child windows are kept in
// their parent's client coordinates, those of other windows in screen
// coordinates; coordinates are device pixels whatever the thread's DPI
// awareness (no virtualisation for unaware threads). The frame of a window
// (its non-client area) follows its style: WS_BORDER adds 1 pixel on each
// side, WS_THICKFRAME 4 more, WS_CAPTION (which includes the border) a
// caption bar of 22 pixels at 96 DPI; a menu adds a bar of 20 pixels.

struct WINDOWPOS
{
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_DEFERERASE = 0x2000;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
// GetAncestor relations.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Maps points from one window's client coordinates to another's (null: the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// Moves, sizes and re-orders a window; WM_WINDOWPOSCHANGED, then WM_MOVE and
// WM_SIZE for what changed, are sent to it. The areas it leaves and takes are
// invalidated unless SWP_NOREDRAW.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Previous visibility; WM_SHOWWINDOW is sent on a change.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// Previous state: non-zero when the window was disabled. WM_ENABLE is sent on a change.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsChild(HWND parent, HWND window);
// Siblings in z-order: GW_HWNDFIRST is the top, GW_HWNDNEXT goes down.
HWND GetWindow(HWND window, UINT relation);
HWND GetAncestor(HWND window, UINT flags);
// Re-parents a window (null: the desktop); answers the previous parent.
HWND SetParent(HWND window, HWND parent);
HMENU GetMenu(HWND window);
// The topmost visible, enabled window at a screen point, asked with WM_NCHITTEST:
// windows answering HTTRANSPARENT let the point through to the ones below.
HWND WindowFromPoint(POINT point);

// Texts of windows (stored by DefWindowProcW's WM_SETTEXT).
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, WCHAR* buffer, int maxCount);
int GetWindowTextLengthW(HWND window);

// ---------------------------------------------------------------------------
// Atoms, window properties and movable memory blocks.
ATOM GlobalAddAtomA(LPCSTR name);
inline LPCSTR MAKEINTATOM(ATOM atom)
{
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom));
}
// Properties are named by a string or an atom (MAKEINTATOM); an atom and its
// string name the same property.
BOOL SetPropA(HWND window, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND window, LPCSTR name);
HANDLE RemovePropA(HWND window, LPCSTR name);

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
// A zeroed block of `bytes` bytes (0 is allowed); null when out of memory.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// The block's size; 0 for a handle that is no block.
size_t GlobalSize(HGLOBAL block);
// The block's memory, or null for a handle that is no block.
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
// Null when freed; the handle otherwise.
HGLOBAL GlobalFree(HGLOBAL block);

// ---------------------------------------------------------------------------
// Focus, activation and capture (one input queue for the whole process).
// Previous focus window; WM_KILLFOCUS and WM_SETFOCUS are sent.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
// The owned window that was active most recently, else the window itself.
HWND GetLastActivePopup(HWND window);
// Mouse messages go to the capture window; WM_CAPTURECHANGED tells the loser.
HWND SetCapture(HWND window);
HWND GetCapture();
BOOL ReleaseCapture();

// ---------------------------------------------------------------------------
// Keyboard state. Virtual keys used by the framework.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_F1 = 0x70;
constexpr int VK_F13 = 0x7C;
constexpr int VK_F20 = 0x83;

// Mouse key flags of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;

// High bit (0x8000, so the value is negative) while the key is down; low bit toggles.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
// 256 bytes, bit 0x80 set for keys that are down.
BOOL GetKeyboardState(BYTE* state);
// The characters a key gives with a keyboard state (US layout): letters, digits,
// space, Enter, Tab, Backspace, Esc and common punctuation. Answers how many
// UTF-16 units were written (0 for keys without characters).
int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, WCHAR* buffer, int bufferSize, UINT flags);
UINT MapVirtualKeyW(UINT code, UINT mapType);

// Mouse tracking: TME_LEAVE posts WM_MOUSELEAVE when the mouse leaves the window,
// TME_HOVER posts WM_MOUSEHOVER when it rests there for the hover time.
struct TRACKMOUSEEVENT
{
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tracking);
BOOL GetCursorPos(POINT* point);
UINT GetDoubleClickTime();

// Header of WM_NOTIFY records.
struct NMHDR
{
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// WM_NCHITTEST answers.
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTBORDER = 18;

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// ---------------------------------------------------------------------------
// Cursors, made from memory (no files). A cursor is an AND mask and an XOR
// mask of 1 bit per pixel, rows padded to 16 bits, most significant bit first.
struct ICONINFO
{
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    void* hbmMask;
    void* hbmColor;
};
inline LPCWSTR MAKEINTRESOURCEW(int id)
{
    return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
inline const LPCWSTR IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline const LPCWSTR IDC_WAIT = MAKEINTRESOURCEW(32514);
inline const LPCWSTR IDC_CROSS = MAKEINTRESOURCEW(32515);
inline const LPCWSTR IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline const LPCWSTR IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline const LPCWSTR IDC_HAND = MAKEINTRESOURCEW(32649);
// A shared system cursor (instance null); shared cursors are never destroyed.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height, const void* andPlane,
                     const void* xorPlane);
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);
// Makes a cursor current; answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Hot spot only (no bitmaps are handed out: hbmMask and hbmColor are null).
BOOL GetIconInfo(HICON icon, ICONINFO* info);

// ---------------------------------------------------------------------------
// DPI. One monitor; its DPI is the system DPI (settable by tests). A window
// takes the awareness of the thread that created it: an unaware window
// reports 96 DPI, any other the monitor's.
inline DPI_AWARENESS_CONTEXT MakeDpiContext(intptr_t value)
{
    return reinterpret_cast<DPI_AWARENESS_CONTEXT>(value);
}
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE = MakeDpiContext(-1);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_SYSTEM_AWARE = MakeDpiContext(-2);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE = MakeDpiContext(-3);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 = MakeDpiContext(-4);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED = MakeDpiContext(-5);
constexpr int DPI_AWARENESS_INVALID = -1;
constexpr int DPI_AWARENESS_UNAWARE = 0;
constexpr int DPI_AWARENESS_SYSTEM_AWARE = 1;
constexpr int DPI_AWARENESS_PER_MONITOR_AWARE = 2;
constexpr int MDT_EFFECTIVE_DPI = 0;
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;

DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
DPI_AWARENESS_CONTEXT GetThreadDpiAwarenessContext();
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
DPI_AWARENESS_CONTEXT GetWindowDpiAwarenessContext(HWND window);
int GetAwarenessFromDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
BOOL AreDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT a, DPI_AWARENESS_CONTEXT b);
UINT GetDpiForWindow(HWND window);
UINT GetDpiForSystem();
BOOL EnableNonClientDpiScaling(HWND window);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);
int GetSystemMetrics(int index);
int GetSystemMetricsForDpi(int index, UINT dpi);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HRESULT GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY);
HRESULT SetProcessDpiAwareness(int awareness);
HRESULT GetProcessDpiAwareness(HANDLE process, int* awareness);

// Modules known to this layer by name ("user32.dll", "SHCore.dll"; case is
// ignored), and their entry points above by name: how optional system
// functions are found at run time.
HMODULE GetModuleHandleA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// ---------------------------------------------------------------------------
// Invalidation. Update regions are kept per window in client coordinates;
// WM_PAINT is generated for a window with a non-empty update region when its
// thread finds no posted message (after WM_QUIT, before timers).
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// Null rect: the whole client area. Children are included unless the window has
// WS_CLIPCHILDREN.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// RDW_INVALIDATE / RDW_VALIDATE with RDW_ALLCHILDREN or RDW_NOCHILDREN; RDW_UPDATENOW
// paints at once. The region form of the call is offered with the GDI regions.
BOOL RedrawWindow(HWND window, const RECT* rect, void* regionUnused, UINT flags);
// Bounds of the update region; false when it is empty.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once when the update region is not empty.
BOOL UpdateWindow(HWND window);

// ---------------------------------------------------------------------------
// Messages with a time-out.
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
// As SendMessageW, but gives up (answering 0, with ERROR_TIMEOUT) when the
// window's thread has not taken the message within `timeoutMs`. A message the
// thread has taken is always waited for, so that the receiver never works on
// arguments of a sender that has gone.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            ULONG_PTR* result);

inline WORD LOWORD(uintptr_t value)
{
    return static_cast<WORD>(value & 0xFFFF);
}
inline WORD HIWORD(uintptr_t value)
{
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
inline LPARAM MAKELPARAM(int low, int high)
{
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(low) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16)));
}
inline WPARAM MAKEWPARAM(int low, int high)
{
    return static_cast<WPARAM>(MAKELPARAM(low, high));
}

} // namespace Velmo::Win32

#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/WindowPainting.h"

// Focus, activation, capture, keyboard state, mouse tracking, cursors, atoms,
// properties, movable memory blocks and injected input of the in-process
// window system.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <new>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace Velmo::Win32
{
namespace Detail
{
// Holds the input side of the window system: focus, activation, capture, keys, cursors, atoms,
// properties and memory blocks, all under the process mutex. Functions ending in Locked expect
// that mutex to be held; it is not recursive, so messages that run a window procedure are sent
// after it is released. The Testing functions play the part of the hardware: they update the input
// state, choose a target window and post the messages. This function clears the references to one
// window from that state, so that no later input goes to its handle.
void ForgetInputWindowLocked(HWND hwnd)
{
    InputState& input = GetState().input;
    if (input.focus == hwnd)
        input.focus = nullptr;
    if (input.active == hwnd)
        input.active = nullptr;
    if (input.capture == hwnd)
        input.capture = nullptr;
    if (input.tracking.hwnd == hwnd)
        input.tracking = MouseTracking{};
    if (input.lastClickWindow == hwnd)
        input.lastClickWindow = nullptr;
}
} // namespace Detail

using namespace Detail;

namespace
{
// Makes a top-level window the active one and records it with each of its owners.
void ActivateLocked(State& state, HWND hwnd)
{
    state.input.active = hwnd;
    const Window* window = hwnd ? FindWindowLocked(hwnd) : nullptr;
    // Each owner up the chain records the same window, not just the direct one. The limit of 64
    // ends the walk should the owners form a loop.
    for (int depth = 0; window && window->owner && depth < 64; ++depth)
    {
        Window* owner = FindWindowLocked(window->owner);
        if (!owner)
            break;
        owner->lastActivePopup = hwnd;
        window = owner;
    }
}

struct Cursor
{
    int xHotspot = 0;
    int yHotspot = 0;
    int width = 0;
    int height = 0;
    std::vector<BYTE> andPlane;
    std::vector<BYTE> xorPlane;
    // Set for system cursors; DestroyCursor then reports success but keeps the cursor, since
    // LoadCursorW hands the same handle to every caller.
    bool shared = false;
};

struct Block
{
    std::vector<BYTE> bytes; // at least one, so a block of 0 bytes still has an address
    // The size asked for, which GlobalSize reports; it differs from bytes.size() for a block of 0
    // bytes.
    size_t size = 0;
    int locks = 0;
};

// Cursors and memory blocks by handle; guarded by the process mutex.
struct Objects
{
    std::unordered_map<uintptr_t, Cursor> cursors;
    std::unordered_map<uintptr_t, Block> blocks;
    // Maps a system cursor id to its handle, so loading one id twice gives equal handles.
    std::unordered_map<uintptr_t, HCURSOR> systemCursors;
    // One counter serves cursors and blocks, so a cursor handle is never also a block handle.
    uintptr_t nextHandle = 0x20010;
};

// Allocated once and never freed, so it stays usable while other statics are destroyed at exit.
Objects& GetObjects()
{
    static Objects* objects = new Objects;
    return *objects;
}

HCURSOR AddCursorLocked(Cursor cursor)
{
    Objects& objects = GetObjects();
    const uintptr_t handle = objects.nextHandle;
    objects.nextHandle += 4;
    objects.cursors.emplace(handle, std::move(cursor));
    return reinterpret_cast<HCURSOR>(handle);
}

// By the Win32 convention a pointer value below 0x10000 is an atom, not an address. Null passes
// this test too, so callers check for it first.
bool IsAtomName(LPCSTR name)
{
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// The property key of a name or atom: atoms and their strings name the same property.
std::string PropertyKeyLocked(LPCSTR name)
{
    if (!name)
        return std::string();
    State& state = GetState();
    const auto value = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    if (IsAtomName(name))
    {
        // Atom 0xC002 refers to entry 2. For values below 0xC000 the subtraction wraps, which the
        // test on `value` catches; those and atoms not yet handed out get a key such as "#123".
        const size_t index = static_cast<size_t>(value) - 0xC000;
        if (value >= 0xC000 && index < state.atoms.size())
            return state.atoms[index];
        return "#" + std::to_string(value);
    }
    return name;
}

// Sends a message when the window still exists; used for focus and capture changes.
void SendIfWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Must be called without the mutex, because the window procedure may call back into functions
    // that take it.
    if (hwnd && IsWindow(hwnd))
        SendMessageW(hwnd, message, wParam, lParam);
}

// Builds the MK_ flags from the keys as they stand now, so SetKeyDownLocked has to run first if a
// change is to show in the message.
WPARAM MouseKeyFlagsLocked()
{
    const BYTE* keys = GetState().input.keys;
    WPARAM flags = 0;
    if (keys[VK_LBUTTON] & 0x80)
        flags |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80)
        flags |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80)
        flags |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80)
        flags |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80)
        flags |= MK_CONTROL;
    return flags;
}

// A screen point of (110, 70) with the client origin at (100, 50) gives (10, 20). MAKELPARAM keeps
// 16 bits of each, so points left of or above the window are packed as negative words.
LPARAM ClientPointLocked(const Window& window, POINT screen)
{
    const POINT origin = ClientOriginLocked(window);
    return MAKELPARAM(screen.x - origin.x, screen.y - origin.y);
}

// Where mouse input goes: the capture window, else the window under the point, which `under`
// gets either way (the thread may have ended the capture by the time it takes the input).
HWND MouseTarget(POINT point, HWND* under = nullptr)
{
    const HWND hit = WindowFromPoint(point);
    if (under)
        *under = hit;
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.capture ? state.input.capture : hit;
}

void SetKeyDownLocked(int key, bool down)
{
    BYTE& state = GetState().input.keys[key & 0xFF];
    // Bit 0x80 means held and bit 0x01 flips on each fresh press; a repeat while held does not
    // flip it. From 0x00, press gives 0x81, release 0x01, the next press 0x80 and release 0x00.
    if (down && !(state & 0x80))
        state ^= 0x01;
    state = down ? static_cast<BYTE>(state | 0x80) : static_cast<BYTE>(state & ~0x80);
    // The display does not say which Shift: it reads as the left one, so that code asking
    // for a side sees it.
    if ((key & 0xFF) == VK_SHIFT)
        SetKeyDownLocked(VK_LSHIFT, down);
}
} // namespace

ATOM GlobalAddAtomA(LPCSTR name)
{
    if (!name)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    // An integer atom stands for itself and is not entered in the table.
    if (IsAtomName(name))
        return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Names match without regard to ASCII case and give the atom of the first entry. The position
    // in the vector is the atom number, so entries must not be removed or reordered.
    for (size_t i = 0; i < state.atoms.size(); ++i)
        if (strcasecmp(state.atoms[i].c_str(), name) == 0)
            return static_cast<ATOM>(0xC000 + i);
    // With at most 0x3FFF entries the last atom is 0xC000 + 0x3FFE = 0xFFFE, which still fits in
    // 16 bits.
    if (state.atoms.size() >= 0x3FFF)
        return Fail(ERROR_NOT_ENOUGH_QUOTA, 0);
    state.atoms.emplace_back(name);
    return static_cast<ATOM>(0xC000 + state.atoms.size() - 1);
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data)
{
    if (!name)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The key is worked out inside the callback because PropertyKeyLocked reads the atom table.
    // Setting a name again replaces its value.
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        window.properties[PropertyKeyLocked(name)] = data;
        return TRUE;
    });
}

HANDLE GetPropA(HWND hwnd, LPCSTR name)
{
    return WithWindow(hwnd, HANDLE{nullptr}, [&](Window& window) -> HANDLE {
        auto found = window.properties.find(PropertyKeyLocked(name));
        // A property stored as null looks the same as one that is absent.
        return found == window.properties.end() ? nullptr : found->second;
    });
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name)
{
    return WithWindow(hwnd, HANDLE{nullptr}, [&](Window& window) -> HANDLE {
        auto found = window.properties.find(PropertyKeyLocked(name));
        if (found == window.properties.end())
            return nullptr;
        // The value is read before the erase invalidates the iterator. It goes back to the caller,
        // as nothing here frees what a property points to.
        HANDLE data = found->second;
        window.properties.erase(found);
        return data;
    });
}

// The flags are ignored: memory is zeroed in every case and the result is a handle, so callers
// must use GlobalLock to get an address.
HGLOBAL GlobalAlloc(UINT, size_t bytes)
{
    if (bytes > size_t(1) << 40)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{nullptr});
    Block block;
    try
    {
        // Allocated before the mutex is taken, so clearing a large block does not hold up other
        // threads. Running out of memory becomes an error code instead of an exception.
        block.bytes.assign(std::max<size_t>(bytes, 1), 0);
    }
    catch (const std::bad_alloc&)
    {
        return Fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{nullptr});
    }
    block.size = bytes;
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Objects& objects = GetObjects();
    const uintptr_t handle = objects.nextHandle;
    objects.nextHandle += 4;
    // Moving the Block moves the vector's storage with it, with no second copy of the bytes.
    objects.blocks[handle] = std::move(block);
    return reinterpret_cast<HGLOBAL>(handle);
}

size_t GlobalSize(HGLOBAL block)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = GetObjects().blocks.find(reinterpret_cast<uintptr_t>(block));
    return found == GetObjects().blocks.end() ? 0 : found->second.size;
}

LPVOID GlobalLock(HGLOBAL block)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = GetObjects().blocks.find(reinterpret_cast<uintptr_t>(block));
    if (found == GetObjects().blocks.end())
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    // Locks are counted, and each returns the same address, since the bytes are never resized. The
    // address is good until GlobalFree.
    ++found->second.locks;
    return found->second.bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = GetObjects().blocks.find(reinterpret_cast<uintptr_t>(block));
    if (found == GetObjects().blocks.end() || found->second.locks == 0)
        return FALSE;
    // TRUE means the block is still locked: with two locks the first call returns TRUE and the
    // second FALSE. An unknown or unlocked block also gives FALSE.
    return --found->second.locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // As in Win32, null means success and the handle itself comes back on failure. The lock count
    // is not consulted, so an address from GlobalLock dies here even if still in use.
    return GetObjects().blocks.erase(reinterpret_cast<uintptr_t>(block)) ? nullptr : block;
}

// Returns the window that had the focus, or null if `hwnd` is not a window. Null for `hwnd` takes
// the focus away and leaves the active window alone.
HWND SetFocus(HWND hwnd)
{
    HWND previous;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (hwnd && !FindWindowOrFailLocked(hwnd))
            return nullptr;
        previous = state.input.focus;
        // Focusing the same window again sends no messages and does not activate.
        if (previous == hwnd)
            return previous;
        state.input.focus = hwnd;
        if (hwnd)
        {
            // Climbs the parents to the top-level window, since activation applies to that one and
            // not to the child getting the focus.
            const Window* root = FindWindowLocked(hwnd);
            while (root && root->parent)
                root = FindWindowLocked(root->parent);
            if (root)
                ActivateLocked(state, root->handle);
        }
    }
    // Sent with the mutex released and the new focus already stored, so GetFocus inside either
    // handler returns the new window. The loser is told first, and each message names the other
    // window.
    SendIfWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    SendIfWindow(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.focus;
}

HWND SetActiveWindow(HWND hwnd)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (hwnd && !FindWindowOrFailLocked(hwnd))
        return nullptr;
    const HWND previous = state.input.active;
    // Changes the record only: no message is sent and the focus stays. Null clears the active
    // window.
    ActivateLocked(state, hwnd);
    return previous;
}

HWND GetLastActivePopup(HWND hwnd)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const Window* window = hwnd ? FindWindowLocked(hwnd) : nullptr;
    if (!window)
        return nullptr;
    // Falls back to `hwnd` itself when no popup was recorded, or when the recorded one is gone or
    // being destroyed.
    const Window* popup = window->lastActivePopup ? FindWindowLocked(window->lastActivePopup) : nullptr;
    return popup && !popup->destroying ? popup->handle : hwnd;
}

HWND GetActiveWindow()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.active;
}

HWND SetCapture(HWND hwnd)
{
    HWND previous;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Null is refused here as no window; ReleaseCapture is the way to end a capture.
        if (!FindWindowOrFailLocked(hwnd))
            return nullptr;
        previous = state.input.capture;
        state.input.capture = hwnd;
    }
    // Sent after the mutex is released. Capturing again with the same window does not notify it.
    if (previous != hwnd)
        SendIfWindow(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

HWND GetCapture()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.capture;
}

BOOL ReleaseCapture()
{
    HWND previous;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        previous = state.input.capture;
        state.input.capture = nullptr;
    }
    // The capture is already cleared when the handler runs, so GetCapture returns null inside it.
    SendIfWindow(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// Goes through GetKeyboardState, so it includes the modifiers of the message being handled;
// GetAsyncKeyState reads the stored keys directly and leaves out the toggle bit.
SHORT GetKeyState(int virtualKey)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE key = keys[virtualKey & 0xFF];
    // Bit 0x80 of the stored byte moves to the sign bit, so a held key gives a negative SHORT, and
    // the toggle bit stays in bit 0.
    return static_cast<SHORT>(((key & 0x80) ? 0x8000 : 0) | (key & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return (state.input.keys[virtualKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : SHORT{0};
}

BOOL GetKeyboardState(BYTE* keys)
{
    if (!keys)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // As the key messages this thread has taken left them, as on Windows.
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::memcpy(keys, state.input.keys, 256);
    ApplyMessageModifiers(keys);
    return TRUE;
}

// A fixed US layout that takes Shift and Control from `keyState`; the scan code and flags are
// ignored, and Caps Lock is not considered. Returns 1 with a character in `buffer`, or 0 if the
// key has none.
int ToUnicode(UINT virtualKey, UINT, const BYTE* keyState, WCHAR* buffer, int bufferSize, UINT)
{
    if (!keyState || !buffer || bufferSize <= 0)
        return 0;
    const bool shift = (keyState[VK_SHIFT] & 0x80) != 0;
    const bool control = (keyState[VK_CONTROL] & 0x80) != 0;
    char16_t c = 0;
    // Control wins over Shift and gives control codes: Control+A is 1 and Control+M is 13. Without
    // it, key 'C' gives 'c', or 'C' with Shift.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        c = control ? static_cast<char16_t>(virtualKey - 'A' + 1)
                    : static_cast<char16_t>(shift ? virtualKey : virtualKey - 'A' + 'a');
    else if (virtualKey >= '0' && virtualKey <= '9')
        c = shift ? static_cast<char16_t>(u")!@#$%^&*("[virtualKey - '0']) : static_cast<char16_t>(virtualKey);
    else if (virtualKey >= 0x60 && virtualKey <= 0x69)
        c = static_cast<char16_t>('0' + virtualKey - 0x60);
    else
    {
        struct Pair
        {
            UINT key;
            char16_t plain;
            char16_t shifted;
        };
        static const Pair pairs[] = {{VK_SPACE, u' ', u' '},   {VK_RETURN, u'\r', u'\r'}, {VK_TAB, u'\t', u'\t'},
                                     {VK_BACK, 8, 8},          {VK_ESCAPE, 27, 27},       {0xBA, u';', u':'},
                                     {0xBB, u'=', u'+'},       {0xBC, u',', u'<'},        {0xBD, u'-', u'_'},
                                     {0xBE, u'.', u'>'},       {0xBF, u'/', u'?'},        {0xC0, u'`', u'~'},
                                     {0xDB, u'[', u'{'},       {0xDC, u'\\', u'|'},       {0xDD, u']', u'}'},
                                     {0xDE, u'\'', u'"'}};
        // A key missing from the table leaves `c` at 0, which the test below turns into no
        // character.
        for (const Pair& pair : pairs)
            if (pair.key == virtualKey)
                c = shift ? pair.shifted : pair.plain;
    }
    if (c == 0)
        return 0;
    buffer[0] = c;
    // The terminator is written only if there is room; the returned count does not include it.
    if (bufferSize > 1)
        buffer[1] = 0;
    return 1;
}

UINT MapVirtualKeyW(UINT code, UINT)
{
    // Scan codes of this layer are the virtual key codes themselves.
    return code & 0xFF;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tracking)
{
    if (!tracking || tracking->cbSize != sizeof(TRACKMOUSEEVENT))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!FindWindowOrFailLocked(tracking->hwndTrack))
        return FALSE;
    // There is one tracking record for the whole process, so a request for another window replaces
    // the earlier one.
    MouseTracking& current = state.input.tracking;
    if (tracking->dwFlags & TME_CANCEL)
    {
        if (current.hwnd == tracking->hwndTrack)
        {
            // Drops just the kinds named in the call: cancelling hover keeps a leave request
            // alive. The record is cleared once neither remains.
            current.flags &= ~(tracking->dwFlags & (TME_HOVER | TME_LEAVE));
            if (current.flags == 0)
                current = MouseTracking{};
        }
        return TRUE;
    }
    if (current.hwnd != tracking->hwndTrack)
        current = MouseTracking{};
    current.hwnd = tracking->hwndTrack;
    // Requests for the same window add up: asking for leave and then for hover keeps both. The
    // hover delay starts afresh each time.
    current.flags |= tracking->dwFlags & (TME_HOVER | TME_LEAVE);
    current.hoverTime = tracking->dwHoverTime == HOVER_DEFAULT ? 400 : tracking->dwHoverTime;
    current.hoverDue = Now() + current.hoverTime;
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    *point = state.input.cursorPos;
    return TRUE;
}

// Takes no lock, which lets PressMouseButton call it while holding the mutex.
UINT GetDoubleClickTime()
{
    return 500;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    const auto id = reinterpret_cast<uintptr_t>(name);
    // Accepts just the predefined cursor ids, passed as small integers in the pointer with a null
    // instance; cursors from resources or by name fail.
    if (instance || id >= 0x10000 || id < 32512 || id > 32651)
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Objects& objects = GetObjects();
    auto found = objects.systemCursors.find(id);
    if (found != objects.systemCursors.end())
        return found->second;
    // System cursors are plain 32 x 32 shapes; only their identity matters here.
    Cursor cursor;
    cursor.width = cursor.height = 32;
    // 32 pixels at 1 bit are 4 bytes a row, for 32 rows. An AND plane of ones with an XOR plane of
    // zeros leaves the screen unchanged.
    cursor.andPlane.assign(32 * 4, 0xFF);
    cursor.xorPlane.assign(32 * 4, 0x00);
    cursor.shared = true;
    const HCURSOR handle = AddCursorLocked(std::move(cursor));
    objects.systemCursors.emplace(id, handle);
    return handle;
}

HCURSOR CreateCursor(HINSTANCE, int xHotspot, int yHotspot, int width, int height, const void* andPlane,
                     const void* xorPlane)
{
    // The hotspot must lie inside the cursor. The limit of 256 also keeps the size computations
    // below small.
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !andPlane || !xorPlane || xHotspot < 0 ||
        yHotspot < 0 || xHotspot >= width || yHotspot >= height)
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    // Rows are padded to 2 bytes: width 20 gives (20 + 15) / 16 * 2 = 4 bytes, so at height 20
    // each plane must supply 80 bytes. Both planes are copied, so the caller may free them
    // afterwards.
    const size_t stride = static_cast<size_t>((width + 15) / 16 * 2);
    const size_t bytes = stride * static_cast<size_t>(height);
    Cursor cursor;
    cursor.xHotspot = xHotspot;
    cursor.yHotspot = yHotspot;
    cursor.width = width;
    cursor.height = height;
    cursor.andPlane.assign(static_cast<const BYTE*>(andPlane), static_cast<const BYTE*>(andPlane) + bytes);
    cursor.xorPlane.assign(static_cast<const BYTE*>(xorPlane), static_cast<const BYTE*>(xorPlane) + bytes);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return AddCursorLocked(std::move(cursor));
}

BOOL DestroyCursor(HCURSOR cursor)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto& cursors = GetObjects().cursors;
    auto found = cursors.find(reinterpret_cast<uintptr_t>(cursor));
    if (found == cursors.end())
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!found->second.shared)
    {
        cursors.erase(found);
        // Stops GetCursor and SetCursor from returning a handle that no longer exists.
        if (state.input.cursor == cursor)
            state.input.cursor = nullptr;
    }
    return TRUE;
}

BOOL DestroyIcon(HICON icon)
{
    // Icons and cursors share one table here, so the handle is looked up the same way.
    return DestroyCursor(icon);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const HCURSOR previous = state.input.cursor;
    // The handle is stored unchecked; null means no cursor.
    state.input.cursor = cursor;
    return previous;
}

HCURSOR GetCursor()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.cursor;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
    if (!info)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = GetObjects().cursors.find(reinterpret_cast<uintptr_t>(icon));
    if (found == GetObjects().cursors.end())
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    *info = ICONINFO{FALSE, static_cast<DWORD>(found->second.xHotspot), static_cast<DWORD>(found->second.yHotspot),
                     nullptr, nullptr};
    return TRUE;
}

namespace Testing
{
// Stores the position, finds the target, settles mouse tracking and then sends or posts. The mutex
// is taken in separate stretches because MouseTarget locks it and WM_SETCURSOR runs a window
// procedure.
void MoveMouse(int x, int y)
{
    const POINT point{x, y};
    HWND leaving = nullptr;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.input.cursorPos = point;
    }
    HWND under = nullptr;
    const HWND target = MouseTarget(point, &under);
    bool captured = false;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        captured = state.input.capture != nullptr;
        MouseTracking& tracking = state.input.tracking;
        // Once the target changes, tracking ends as a whole, and WM_MOUSELEAVE is posted if it was
        // asked for. The window must call TrackMouseEvent again to hear of the next leave.
        if (tracking.hwnd && tracking.hwnd != target)
        {
            if (tracking.flags & TME_LEAVE)
                leaving = tracking.hwnd;
            tracking = MouseTracking{};
        }
        else if (tracking.hwnd)
            tracking.hoverDue = Now() + tracking.hoverTime;
        if (Window* window = FindWindowLocked(leaving))
            PostToWindowLocked(*window, WM_MOUSELEAVE, 0, 0);
    }
    if (!target)
        return;
    // Sent directly, so the window can choose its cursor before the move is posted. During a
    // capture it is left out.
    if (!captured)
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Looked up again because the WM_SETCURSOR handler may have destroyed the window.
    if (Window* window = FindWindowLocked(target))
        PostPointerLocked(*window, WM_MOUSEMOVE, MouseKeyFlagsLocked(), point, under);
}

void PressMouseButton(int button, bool down, uint32_t displayTime)
{
    static const UINT downMessages[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT upMessages[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const int keys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    if (button < 0 || button > 2)
        return;
    POINT point;
    // The position and target are fetched first, since both calls take the mutex that is locked
    // below.
    GetCursorPos(&point);
    HWND under = nullptr;
    const HWND target = MouseTarget(point, &under);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Done before the message is built, so a press includes its own MK_ flag and a release does
    // not. It also happens when no window is hit, which keeps the key state in step.
    SetKeyDownLocked(keys[button], down);
    Window* window = FindWindowLocked(target);
    if (!window)
        return;
    UINT message = down ? downMessages[button] : upMessages[button];
    InputState& input = state.input;
    if (down)
    {
        const uint64_t now = Now();
        // By the display's times when both presses have one: a busy program reads them late.
        const bool byDisplay = displayTime != 0 && input.lastClickDisplayTime != 0;
        // The 32-bit subtraction stays right when the display clock wraps: from 0xFFFFFFF0 to 0x10
        // is 0x20, or 32.
        const uint64_t between =
            byDisplay ? uint32_t(displayTime - input.lastClickDisplayTime) : now - input.lastClickTime;
        // A double click needs the same window and button, at most 500 between the presses, and at
        // most 2 pixels of movement on each axis.
        const bool again = input.lastClickWindow == target && input.lastClickMessage == message &&
                           between <= GetDoubleClickTime() &&
                           std::abs(point.x - input.lastClickPos.x) <= 2 && std::abs(point.y - input.lastClickPos.y) <= 2;
        if (again && (window->windowClass->style & CS_DBLCLKS))
        {
            message += 2; // the DBLCLK message of the button
            // Forgets the pair, so a third quick press counts as a new first click and not as
            // another double click.
            input.lastClickWindow = nullptr;
        }
        else
        {
            input.lastClickWindow = target;
            input.lastClickMessage = message;
            input.lastClickTime = now;
            input.lastClickDisplayTime = displayTime;
            input.lastClickPos = point;
        }
        // A click activates the top-level window under the mouse.
        const Window* root = window;
        while (root->parent)
            if (const Window* parent = FindWindowLocked(root->parent))
                root = parent;
            else
                break;
        ActivateLocked(state, root->handle);
    }
    PostPointerLocked(*window, message, MouseKeyFlagsLocked(), point, under);
}

void TurnMouseWheel(int delta)
{
    HWND target;
    POINT point;
    GetCursorPos(&point);
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        target = state.input.focus;
    }
    // The wheel goes to the focus window; the window under the mouse or holding the capture gets
    // it only when nothing has the focus.
    if (!target)
        target = MouseTarget(point);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (Window* window = FindWindowLocked(target))
        PostToWindowLocked(*window, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlagsLocked()), delta),
                           MAKELPARAM(point.x, point.y));
}

void HoverMouse()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    MouseTracking& tracking = state.input.tracking;
    Window* window = FindWindowLocked(tracking.hwnd);
    if (!window || !(tracking.flags & TME_HOVER))
        return;
    // Hover fires once per request: its flag is cleared while a leave request stays. The due time
    // is not checked, so a call delivers the message at once.
    tracking.flags &= ~TME_HOVER;
    PostToWindowLocked(*window, WM_MOUSEHOVER, MouseKeyFlagsLocked(), ClientPointLocked(*window, state.input.cursorPos));
}

void PressKey(int virtualKey, bool down)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Read before SetKeyDownLocked, which would make every press look like a repeat.
    const bool repeat = down && (state.input.keys[virtualKey & 0xFF] & 0x80);
    SetKeyDownLocked(virtualKey, down);
    // Releasing Alt has already cleared its state by now, so the key itself is tested too;
    // otherwise its release would go out as WM_KEYUP. Alt together with Control counts as ordinary
    // input.
    const bool alt = (state.input.keys[VK_MENU] & 0x80) || virtualKey == VK_MENU;
    const bool control = (state.input.keys[VK_CONTROL] & 0x80) != 0;
    const bool system = alt && !control;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Packs a repeat count of 1 in the low word and the scan code from bit 16; bit 29 marks Alt,
    // bit 30 a key that was down before, bit 31 a release. First pressing 'A' (0x41) gives
    // 0x00410001, releasing it 0xC0410001.
    LPARAM lParam = 1 | (static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(virtualKey), 0)) << 16);
    if (system)
        lParam |= LPARAM{1} << 29;
    if (repeat || !down)
        lParam |= LPARAM{1} << 30;
    if (!down)
        lParam |= LPARAM{1} << 31;
    PostKeyLocked(message, static_cast<WPARAM>(virtualKey), lParam, true);
}

void TypeCharacter(char16_t character)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Posts the character alone, with a repeat count of 1; the key states do not change and no
    // key-down or key-up goes with it.
    PostKeyLocked(WM_CHAR, character, 1, false);
}

void ResetInput()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Puts focus, capture, keys, tracking and click history back to their defaults without sending
    // any message. Atoms, cursors and memory blocks live elsewhere and remain.
    state.input = InputState{};
}
} // namespace Testing

} // namespace Velmo::Win32

/*
 * Turns raw window messages into the values GUI handlers ask for. Typed events decode on demand:
 * their getters unpack wParam or lParam of the native event they refer to, which must therefore
 * outlive them. Positions and sizes share one unpacking helper before conversion to logical units,
 * and modifier queries go through one key-state function steered by a process-wide atomic flag.
 */
#include "Velmo/GUI/Win32Events.h"

#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/System/Utf16Converter.h"

#include <atomic>
#include <cstring>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
std::atomic<bool> g_altFromAsync{false};

Core::C2DPoint PointOf(LPARAM lParam)
{
    // The casts to SHORT keep the sign: a low word of 0xFFFF gives x = -1, not 65535, for a point
    // left of the client area.
    return Core::C2DPoint(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                          static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))));
}
} // namespace

CWin32NativeEvent::CWin32NativeEvent(const INativeEvent& other)
    : message(other.GetMessage()), wParam(other.GetWParam()), lParam(other.GetLParam()),
      window(other.GetNativeHandle()), result(other.GetResult())
{
}

bool IsModifierKeyDown(int modifier)
{
    const int key = VirtualKeyFromModifier(modifier);
    const SHORT state = (modifier == 0 && g_altFromAsync.load()) ? GetAsyncKeyState(key) : GetKeyState(key);
    // The top bit marks a key held down, the lowest a toggle: 0x8000 reads as 32768 and passes,
    // 0x0001 alone does not.
    return static_cast<uint16_t>(state) > 127;
}

void SetAltFromAsyncKeyState(bool on)
{
    g_altFromAsync.store(on);
}

Core::C2DPoint CWin32PositionEvent::GetPosition() const
{
    return ToLogical(native.GetNativeHandle(), PointOf(native.GetLParam()));
}

bool CWin32MouseEvent::IsModifierDown(int modifier) const
{
    return IsModifierKeyDown(modifier);
}

bool CWin32MouseEvent::IsButtonDown(int button) const
{
    static const WPARAM flags[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_XBUTTON1 | MK_XBUTTON2};
    // The range check comes first, so an unknown button never indexes the table.
    return button >= 0 && button <= 3 && (native.GetWParam() & flags[button]) != 0;
}

bool CWin32MouseEvent::IsAnyButtonDown() const
{
    // 0x73 is the union of the five button flags above, so Shift and Control bits in wParam don't
    // count.
    return (native.GetWParam() & 0x73) != 0;
}

int CWin32MouseWheelEvent::GetDelta() const
{
    // A high word of 0xFF88 is -120 and gives -1; 60 gives 0.
    return static_cast<SHORT>(HIWORD(native.GetWParam())) / 120;
}

bool CWin32MouseWheelEvent::IsModifierDown(int modifier) const
{
    return IsModifierKeyDown(modifier);
}

int CWin32KeyEvent::GetKeyCode() const
{
    return native.GetMessage() == WM_CHAR ? kKeyCharacter
                                          : KeyCodeFromVirtualKey(static_cast<unsigned>(native.GetWParam()));
}

char CWin32KeyEvent::GetCharacter() const
{
    return native.GetMessage() == WM_CHAR ? static_cast<char>(native.GetWParam() & 0xFF) : static_cast<char>(-1);
}

const char* CWin32KeyEvent::GetText() const
{
    if (native.GetMessage() != WM_CHAR)
        return nullptr;
    // One UTF-16 unit; a surrogate half is converted on its own.
    const char16_t unit[2] = {static_cast<char16_t>(static_cast<SHORT>(native.GetWParam())), 0};
    System::CUtf16Converter converter;
    const char* utf8 = converter.ToUtf8(unit);
    // Four bytes at most leave room for the terminator; a null conversion result yields an empty
    // string.
    const size_t length = utf8 ? std::min<size_t>(std::strlen(utf8), 4) : 0;
    std::memcpy(text, utf8 ? utf8 : "", length);
    text[length] = 0;
    return text;
}

bool CWin32KeyEvent::IsModifierDown(int modifier) const
{
    return IsModifierKeyDown(modifier);
}

int CWin32KeyEvent::GetRepeatCount() const
{
    return LOWORD(static_cast<uintptr_t>(native.GetLParam()));
}

Core::C2DSize CWin32SizeEvent::GetSize() const
{
    const Core::C2DPoint p = PointOf(native.GetLParam());
    return ToLogical(native.GetNativeHandle(), Core::C2DSize(p.x, p.y));
}

bool CWin32EnableEvent::IsEnabled() const
{
    return native.GetWParam() == 1;
}

int CWin32HotKeyEvent::GetVirtualKey() const
{
    return HIWORD(static_cast<uintptr_t>(native.GetLParam()));
}

int CWin32HotKeyEvent::GetModifiers() const
{
    return LOWORD(static_cast<uintptr_t>(native.GetLParam()));
}

Core::C2DRectangle CWin32OpenEvent::GetCreateRectangle() const
{
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(native.GetLParam());
    return create ? Core::C2DRectangle(create->x, create->y, create->cx, create->cy) : Core::C2DRectangle();
}

} // namespace Velmo::GUI

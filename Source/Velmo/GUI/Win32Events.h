#pragma once

#include "Velmo/GUI/Event.h"

// The Win32 implementations of the event interfaces. Each typed event keeps,
// not owned, a reference to the native event it reads, and computes its
// values on each call: coordinates are device pixels of the message's window
// converted to logical units with that window's DPI; modifier states are read
// when asked. All live for one call of the window procedure.
namespace Velmo::GUI
{

class CWin32NativeEvent : public virtual IEvent, public virtual INativeEvent
{
public:
    CWin32NativeEvent(Win32::HWND window, Win32::UINT message, Win32::WPARAM wParam, Win32::LPARAM lParam)
        : message(message), wParam(wParam), lParam(lParam), window(window)
    {
    }
    // A copy of another native event (its result included).
    explicit CWin32NativeEvent(const INativeEvent& other);

    INativeEvent* GetNativeEvent() const override { return const_cast<CWin32NativeEvent*>(this); }
    Win32::UINT GetMessage() const override { return message; }
    Win32::WPARAM GetWParam() const override { return wParam; }
    Win32::LPARAM GetLParam() const override { return lParam; }
    Win32::HWND GetNativeHandle() const override { return window; }
    Win32::LRESULT GetResult() const override { return result; }
    void SetResult(Win32::LRESULT value) override { result = value; }

private:
    Win32::UINT message;
    Win32::WPARAM wParam;
    Win32::LPARAM lParam;
    Win32::HWND window;
    Win32::LRESULT result = 0;
};

// Shared by the typed events: the native event they read.
class CWin32EventBase : public virtual IEvent
{
public:
    explicit CWin32EventBase(INativeEvent& native) : native(native) {}
    INativeEvent* GetNativeEvent() const override { return &native; }

protected:
    INativeEvent& native;
};

namespace Private
{
// Destroy and focus notifications.
class CEvent : public CWin32EventBase
{
public:
    using CWin32EventBase::CWin32EventBase;
};
} // namespace Private

class CWin32PositionEvent : public CWin32EventBase, public virtual IPositionEvent
{
public:
    using CWin32EventBase::CWin32EventBase;
    // (short)LOWORD(lParam), (short)HIWORD(lParam) in logical units.
    Core::C2DPoint GetPosition() const override;
};

class CWin32MouseEvent : public CWin32PositionEvent, public virtual IMouseEvent
{
public:
    using CWin32PositionEvent::CWin32PositionEvent;
    bool IsModifierDown(int modifier) const override;
    // From the MK_ flags of wParam.
    bool IsButtonDown(int button) const override;
    bool IsAnyButtonDown() const override;
};

class CWin32MouseWheelEvent : public CWin32EventBase, public virtual IMouseWheelEvent
{
public:
    using CWin32EventBase::CWin32EventBase;
    // (short)HIWORD(wParam) / 120, truncated toward zero.
    int GetDelta() const override;
    bool IsModifierDown(int modifier) const override;
};

class CWin32KeyEvent : public CWin32EventBase, public virtual IKeyEvent
{
public:
    using CWin32EventBase::CWin32EventBase;
    int GetKeyCode() const override;
    char GetCharacter() const override;
    // Filled on each call, into the event's own 5-byte buffer.
    const char* GetText() const override;
    bool IsModifierDown(int modifier) const override;
    int GetRepeatCount() const override;

private:
    mutable char text[5] = {};
};

class CWin32SizeEvent : public CWin32EventBase, public virtual ISizeEvent
{
public:
    using CWin32EventBase::CWin32EventBase;
    Core::C2DSize GetSize() const override;
};

class CWin32EnableEvent : public CWin32EventBase, public virtual IEnableEvent
{
public:
    using CWin32EventBase::CWin32EventBase;
    bool IsEnabled() const override;
};

class CWin32HotKeyEvent : public CWin32EventBase, public virtual IHotKeyEvent
{
public:
    using CWin32EventBase::CWin32EventBase;
    // HIWORD(lParam).
    virtual int GetVirtualKey() const;
    // LOWORD(lParam), MOD_ flags.
    virtual int GetModifiers() const;
};

class CWin32OpenEvent : public CWin32EventBase, public virtual IWindowCreateEvent
{
public:
    using CWin32EventBase::CWin32EventBase;
    // x, y, cx and cy of the CREATESTRUCT in lParam, device pixels; empty without one.
    virtual Core::C2DRectangle GetCreateRectangle() const;
};

// Whether a modifier (0 Alt, 1 Shift, 3 Control) is down now. While the
// process-wide switch is on, Alt is read with GetAsyncKeyState.
bool IsModifierKeyDown(int modifier);
void SetAltFromAsyncKeyState(bool on);

} // namespace Velmo::GUI

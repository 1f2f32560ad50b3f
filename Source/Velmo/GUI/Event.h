#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/2DSize.h"

// Events that carry one window message to listeners and targets. Events are
// passed by const reference and live for one call; a listener that needs a
// value later copies it.
namespace Velmo::GUI
{
class INativeEvent;

class IEvent
{
public:
    // The message the event was made from.
    virtual INativeEvent* GetNativeEvent() const = 0;
    virtual ~IEvent() = default;
};

// One window message and the result its window procedure answers.
class INativeEvent
{
public:
    virtual Win32::UINT GetMessage() const = 0;
    virtual Win32::WPARAM GetWParam() const = 0;
    virtual Win32::LPARAM GetLParam() const = 0;
    virtual Win32::HWND GetNativeHandle() const = 0;
    virtual Win32::LRESULT GetResult() const = 0;
    virtual void SetResult(Win32::LRESULT result) = 0;
    virtual ~INativeEvent() = default;
};

class IPositionEvent : public virtual IEvent
{
public:
    // Logical units of the message's window.
    virtual Core::C2DPoint GetPosition() const = 0;
};

// Modifier indexes: 0 Alt, 1 Shift, 3 Control. Button indexes: 0 left, 1 right, 2 middle, 3 either X button.
class IMouseEvent : public virtual IPositionEvent
{
public:
    virtual bool IsModifierDown(int modifier) const = 0;
    virtual bool IsButtonDown(int button) const = 0;
    virtual bool IsAnyButtonDown() const = 0;
    // Whether the event is in `state`, a modifier index: state 3 (Control held) marks a left
    // click that stands for a right click.
    virtual bool CheckState(int state) const { return IsModifierDown(state); }
};

// Not a position event: a wheel event carries no position.
class IMouseWheelEvent : public virtual IEvent
{
public:
    // Notches, truncated toward zero.
    virtual int GetDelta() const = 0;
    virtual bool IsModifierDown(int modifier) const = 0;
};

class IKeyEvent : public virtual IEvent
{
public:
    // The key code (see KeyCodeFromVirtualKey); 0 for a character.
    virtual int GetKeyCode() const = 0;
    // The character's low byte; -1 for anything but a character.
    virtual char GetCharacter() const = 0;
    // The character as UTF-8; null for anything but a character.
    virtual const char* GetText() const = 0;
    virtual bool IsModifierDown(int modifier) const = 0;
    virtual int GetRepeatCount() const = 0;
};

class ISizeEvent : public virtual IEvent
{
public:
    virtual Core::C2DSize GetSize() const = 0;
};

class IEnableEvent : public virtual IEvent
{
public:
    virtual bool IsEnabled() const = 0;
};

class IHotKeyEvent : public virtual IEvent
{
};

class IWindowCreateEvent : public virtual IEvent
{
};

} // namespace Velmo::GUI

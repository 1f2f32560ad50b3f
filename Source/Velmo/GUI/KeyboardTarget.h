#pragma once

namespace Velmo::GUI
{
class IEvent;
class IHotKeyEvent;
class IKeyEvent;

// Receives the keyboard messages of a widget.
class IKeyboardTarget
{
public:
    virtual void OnKeyDown(const IKeyEvent& event) = 0;
    virtual void OnKeyUp(const IKeyEvent& event) = 0;
    virtual void OnHotKey(const IHotKeyEvent& event) = 0;
    // Asked before every key event; decides whether OnKeyDown and OnKeyUp are called at all.
    virtual bool AcceptsKeyEvent(const IKeyEvent& event) = 0;
    virtual void OnSetFocus(const IEvent& event) = 0;
    virtual void OnKillFocus(const IEvent& event) = 0;
    virtual ~IKeyboardTarget() = default;
};

} // namespace Velmo::GUI

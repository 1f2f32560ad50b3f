/*
 * Mouse and keyboard targets for tests, made so that one list shows the order in which a chain of
 * targets saw its events. Each override logs first and then calls its base class, so a target's
 * entry comes before those of the targets behind it. The list belongs to the caller and must
 * outlive the targets. Two public flags let a test answer a drag or key question on the spot.
 */
#pragma once

#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/Event.h"

#include <string>
#include <vector>

// Targets that log each notification as "<name>:<operation>" into a shared list,
// then pass it on like the delegating targets do.
namespace Velmo::GUI::Testing
{

// With "a" forwarding to "b", a button press leaves "a:LDown" and then "b:LDown" in the list.
class CRecordingMouseTarget : public CMouseTarget
{
public:
    // Inside the initialiser list the bracketed log is the parameter, so the member reference
    // binds to the caller's vector and not to itself.
    CRecordingMouseTarget(std::vector<std::string>& log, std::string name, IMouseTarget* next = nullptr)
        : CMouseTarget(next), log(log), name(std::move(name)) {}

    void OnLButtonDown(const IMouseEvent& e) override { Log("LDown"); CMouseTarget::OnLButtonDown(e); }
    void OnLButtonUp(const IMouseEvent& e) override { Log("LUp"); CMouseTarget::OnLButtonUp(e); }
    void OnLButtonClick(const IMouseEvent& e) override { Log("LClick"); CMouseTarget::OnLButtonClick(e); }
    void OnLButtonDoubleClick(const IMouseEvent& e) override { Log("LDouble"); CMouseTarget::OnLButtonDoubleClick(e); }
    void OnRButtonDown(const IMouseEvent& e) override { Log("RDown"); CMouseTarget::OnRButtonDown(e); }
    void OnRButtonUp(const IMouseEvent& e) override { Log("RUp"); CMouseTarget::OnRButtonUp(e); }
    void OnRButtonClick(const IMouseEvent& e) override { Log("RClick"); CMouseTarget::OnRButtonClick(e); }
    void OnRButtonDoubleClick(const IMouseEvent& e) override { Log("RDouble"); CMouseTarget::OnRButtonDoubleClick(e); }
    void OnMouseEnter(const IMouseEvent& e) override { Log("Enter"); CMouseTarget::OnMouseEnter(e); }
    void OnMouseMove(const IMouseEvent& e) override { Log("Move"); CMouseTarget::OnMouseMove(e); }
    void OnMouseHover(const IMouseEvent& e) override { Log("Hover"); CMouseTarget::OnMouseHover(e); }
    void OnMouseLeave(const IEvent& e) override { Log("Leave"); CMouseTarget::OnMouseLeave(e); }
    bool OnMouseDrag(const IMouseEvent& e) override
    {
        Log("Drag");
        // A true dragAnswer ends the expression early: the base class is not called, so targets
        // further on get no drag and log none.
        return dragAnswer || CMouseTarget::OnMouseDrag(e);
    }
    void OnMouseWheel(const IMouseWheelEvent& e) override { Log("Wheel"); CMouseTarget::OnMouseWheel(e); }

    // False leaves the answer to the base class.
    bool dragAnswer = false;

private:
    void Log(const char* what) { log.push_back(name + ":" + what); }
    std::vector<std::string>& log;
    std::string name;
};

class CRecordingKeyboardTarget : public CKeyboardTarget
{
public:
    CRecordingKeyboardTarget(std::vector<std::string>& log, std::string name, IKeyboardTarget* next = nullptr)
        : CKeyboardTarget(next), log(log), name(std::move(name)) {}

    void OnKeyDown(const IKeyEvent& e) override { Log("KeyDown"); CKeyboardTarget::OnKeyDown(e); }
    void OnKeyUp(const IKeyEvent& e) override { Log("KeyUp"); CKeyboardTarget::OnKeyUp(e); }
    void OnHotKey(const IHotKeyEvent& e) override { Log("HotKey"); CKeyboardTarget::OnHotKey(e); }
    bool AcceptsKeyEvent(const IKeyEvent& e) override
    {
        Log("Accepts");
        // As with dragAnswer, a true accepts keeps the question from the base class; the "Accepts"
        // entry is written either way.
        return accepts || CKeyboardTarget::AcceptsKeyEvent(e);
    }
    void OnSetFocus(const IEvent& e) override { Log("SetFocus"); CKeyboardTarget::OnSetFocus(e); }
    void OnKillFocus(const IEvent& e) override { Log("KillFocus"); CKeyboardTarget::OnKillFocus(e); }

    bool accepts = false;

private:
    void Log(const char* what) { log.push_back(name + ":" + what); }
    std::vector<std::string>& log;
    std::string name;
};

} // namespace Velmo::GUI::Testing

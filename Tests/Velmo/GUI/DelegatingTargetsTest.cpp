/*
 * Builds short chains of targets and checks where a notification ends up. A target passes on what
 * it does not override, and without a next target it drops notifications and answers queries with
 * false. The recording targets write their name and the notification into one shared log, so the
 * log shows both who was reached and in which order. Answers travel back the other way: a flag set
 * on the last target must come out at the head. The widget events target is tested in the same way
 * with a recorder of its own.
 */
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/Win32Events.h"

#include "RecordingTargets.h"

#include <gtest/gtest.h>

#include <functional>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace DelegatingTargetsTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::GUI::Testing;

namespace
{
// Handles only the left press; everything else goes down the chain.
class CPressOnly : public CMouseTarget
{
public:
    using CMouseTarget::CMouseTarget;
    // Does not call the base class, so the press stops here and never reaches the next target.
    void OnLButtonDown(const IMouseEvent&) override { ++presses; }
    int presses = 0;
};

// Logs a call by name and ignores the event itself, so a test can compare the whole sequence.
// OnCreate is the one method with an answer, which the test sets from outside.
class CEventsRecorder : public IWidgetEventsTarget
{
public:
    bool OnCreate(const IWindowCreateEvent&) override { log.push_back("Create"); return createAnswer; }
    void OnDestroy(const IEvent&) override { log.push_back("Destroy"); }
    void OnTopLevelWindowChanged(const IEvent&) override { log.push_back("TopLevel"); }
    void OnSize(const ISizeEvent&) override { log.push_back("Size"); }
    void OnMove(const IPositionEvent&) override { log.push_back("Move"); }
    void OnEnable(const IEnableEvent&) override { log.push_back("Enable"); }
    void OnOtherEvent(const IEvent&) override { log.push_back("Other"); }
    std::vector<std::string> log;
    bool createAnswer = false;
};

// The native event is declared first because members are initialised in that order and the others
// are built from it. All of them wrap the same mouse move, even the key events; the tests look at
// the routing, not at the content.
struct Events
{
    CWin32NativeEvent native{nullptr, Win32::WM_MOUSEMOVE, 0, 0};
    CWin32MouseEvent mouse{native};
    CWin32MouseWheelEvent wheel{native};
    CWin32KeyEvent key{native};
    CWin32HotKeyEvent hotKey{native};
};
} // namespace

// With no next target these calls must return without touching a null pointer, and the two queries
// must say no.
TEST(DelegatingTargets, WithoutNextEverythingIsDroppedAndQueriesAnswerFalse)
{
    Events e;
    CMouseTarget mouse;
    mouse.OnLButtonDown(e.mouse);
    mouse.OnMouseLeave(e.native);
    mouse.OnMouseWheel(e.wheel);
    EXPECT_FALSE(mouse.OnMouseDrag(e.mouse));
    CKeyboardTarget keyboard;
    keyboard.OnKeyDown(e.key);
    keyboard.OnHotKey(e.hotKey);
    EXPECT_FALSE(keyboard.AcceptsKeyEvent(e.key));
}

// The head is a plain target and leaves no trace, so a forwarded call shows up as two entries, for
// example mid:Move and then end:Move.
TEST(DelegatingTargets, ChainForwardsEveryMouseNotificationToItsEndInOrder)
{
    Events e;
    std::vector<std::string> log;
    CRecordingMouseTarget end(log, "end");
    CRecordingMouseTarget middle(log, "mid", &end);
    CMouseTarget head(&middle);

    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"LDown", [&] { head.OnLButtonDown(e.mouse); }},
        {"LUp", [&] { head.OnLButtonUp(e.mouse); }},
        {"LClick", [&] { head.OnLButtonClick(e.mouse); }},
        {"LDouble", [&] { head.OnLButtonDoubleClick(e.mouse); }},
        {"RDown", [&] { head.OnRButtonDown(e.mouse); }},
        {"RUp", [&] { head.OnRButtonUp(e.mouse); }},
        {"RClick", [&] { head.OnRButtonClick(e.mouse); }},
        {"RDouble", [&] { head.OnRButtonDoubleClick(e.mouse); }},
        {"Enter", [&] { head.OnMouseEnter(e.mouse); }},
        {"Move", [&] { head.OnMouseMove(e.mouse); }},
        {"Hover", [&] { head.OnMouseHover(e.mouse); }},
        {"Leave", [&] { head.OnMouseLeave(e.native); }},
        {"Drag", [&] { head.OnMouseDrag(e.mouse); }},
        {"Wheel", [&] { head.OnMouseWheel(e.wheel); }},
    };
    for (const auto& [name, call] : calls)
    {
        // Emptied before each call, so a notification sent twice or under another name fails at
        // its own row.
        log.clear();
        call();
        EXPECT_EQ(log, (std::vector<std::string>{"mid:" + name, "end:" + name})) << name;
    }

    // The drag query is answered by the end of the chain: false at first, true once its flag is
    // set, with the recorder in the middle passing the answer back.
    EXPECT_FALSE(head.OnMouseDrag(e.mouse));
    end.dragAnswer = true;
    EXPECT_TRUE(head.OnMouseDrag(e.mouse));
}

TEST(DelegatingTargets, ControlOverridingOnePressPassesEverythingElseOn)
{
    Events e;
    std::vector<std::string> log;
    CRecordingMouseTarget next(log, "next");
    CPressOnly control(&next);
    control.OnLButtonDown(e.mouse);
    control.OnMouseMove(e.mouse);
    control.OnRButtonDown(e.mouse);
    EXPECT_EQ(control.presses, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"next:Move", "next:RDown"}));
}

// Queries are logged like notifications, so the two AcceptsKeyEvent calls leave two entries even
// though their answers differ.
TEST(DelegatingTargets, KeyboardChainForwardsAndAnswersWithTheEnd)
{
    Events e;
    std::vector<std::string> log;
    CRecordingKeyboardTarget end(log, "end");
    CKeyboardTarget head(&end);
    head.OnKeyDown(e.key);
    head.OnKeyUp(e.key);
    head.OnHotKey(e.hotKey);
    head.OnSetFocus(e.native);
    head.OnKillFocus(e.native);
    EXPECT_FALSE(head.AcceptsKeyEvent(e.key));
    end.accepts = true;
    EXPECT_TRUE(head.AcceptsKeyEvent(e.key));
    EXPECT_EQ(log, (std::vector<std::string>{"end:KeyDown", "end:KeyUp", "end:HotKey", "end:SetFocus",
                                             "end:KillFocus", "end:Accepts", "end:Accepts"}));
}

TEST(DelegatingTargets, WidgetEventsGoToTheTargetWithItsAnswer)
{
    Events e;
    CWin32SizeEvent size(e.native);
    CWin32PositionEvent position(e.native);
    CWin32EnableEvent enable(e.native);
    CWin32OpenEvent open(e.native);
    CEventsRecorder recorder;
    CWidgetEventsTarget target(&recorder);
    EXPECT_FALSE(target.OnCreate(open));
    // Changes the recorder between two equal calls, which shows that the answer is fetched anew
    // and not kept by the target in front.
    recorder.createAnswer = true;
    EXPECT_TRUE(target.OnCreate(open));
    target.OnDestroy(e.native);
    target.OnTopLevelWindowChanged(e.native);
    target.OnSize(size);
    target.OnMove(position);
    target.OnEnable(enable);
    target.OnOtherEvent(e.native);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"Create", "Create", "Destroy", "TopLevel", "Size", "Move",
                                                      "Enable", "Other"}));
}

} // namespace DelegatingTargetsTestLocal

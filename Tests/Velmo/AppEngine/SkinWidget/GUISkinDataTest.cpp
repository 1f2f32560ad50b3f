/*
 * Tests the lifetime and event rules of CGUISkinData, alone and nested under a parent. Most tests
 * let commands append to a trace string when they run or are destroyed, so one comparison checks
 * both the order and the number of calls. Nested skins are built with the parent as third
 * constructor argument and go out of scope before it, which lets the tests check that a departed
 * child is no longer reached. The tests of root widgets and report targets use real windows, which
 * they destroy after the skins are gone.
 */
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/FunctionCommand.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/GUI/Win32ThreadInvoker.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace
{

using Velmo::AppEngine::CGUISkinData;
using Velmo::Tests::CFunctionCommand;

// Counts its own deletion. It holds a reference to the counter, so the counter must outlive the
// skin that owns the object.
struct SDestroyed : Velmo::Core::IDestroy
{
    explicit SDestroyed(int& count) : count(count) {}
    ~SDestroyed() override { ++count; }
    int& count;
};

TEST(GUISkinData, CapturesOfSourcesNestIntoOneCaptureOfTheSkin)
{
    CGUISkinData parent(nullptr, nullptr, nullptr, nullptr, nullptr);
    CGUISkinData child(nullptr, nullptr, &parent, nullptr, nullptr);
    // Links the sources into a chain, knob to child to parent, so a capture started on the knob is
    // seen by the parent two levels up.
    parent.AttachCaptureSource(child);
    Velmo::Core::CCapture knob;
    child.AttachCaptureSource(knob);
    std::string trace;
    CFunctionCommand begin([&] { trace += " begin"; });
    CFunctionCommand end([&] { trace += " end"; });
    parent.GetCaptureBeginEvent().AddListener(begin);
    parent.GetCaptureEndEvent().AddListener(end);

    // An unmatched end must not upset the count: the parent still reports the begin that follows,
    // and the trace holds no early "end".
    child.EndCapture(); // without a begin: nothing
    // Counted as a depth, the knob's begin makes 1, the child's own begin 2, the child's end 1 and
    // the knob's end 0. The parent raises its begin event on the step from 0 to 1 and its end
    // event on the step back to 0, so each appears once.
    knob.BeginCapture();
    child.BeginCapture(); // nested
    EXPECT_TRUE(parent.IsCapturing());
    child.EndCapture();
    EXPECT_EQ(trace, " begin");
    knob.EndCapture();
    EXPECT_EQ(trace, " begin end");
    EXPECT_FALSE(parent.IsCapturing());
    // The commands are locals declared after the skins and are destroyed first, so they are
    // removed while both sides still exist. The sources are detached for the same reason.
    parent.GetCaptureBeginEvent().RemoveListener(begin);
    parent.GetCaptureEndEvent().RemoveListener(end);
    parent.RemoveCaptureSource(child);
    child.RemoveCaptureSource(knob);
}

TEST(GUISkinData, RunningFlagParentForwardingAndClear)
{
    CGUISkinData parent(nullptr, nullptr, nullptr, nullptr, nullptr);
    int destroyed = 0;
    int childEvents = 0;
    // Declared outside the inner scope so that it outlives the child that calls it.
    CFunctionCommand onChild([&] { ++childEvents; });
    {
        CGUISkinData child(nullptr, nullptr, &parent, nullptr, nullptr);
        child.GetRunningChangedEvent().AddListener(onChild);
        parent.SetRunning(true); // the child does not run: nothing forwarded
        EXPECT_EQ(childEvents, 0);
        child.SetRunning(true);
        EXPECT_TRUE(child.GetSkinModel().IsEnabled());
        EXPECT_EQ(childEvents, 1);
        parent.SetRunning(false); // forwarded while the child runs
        EXPECT_EQ(childEvents, 2);
        // The skin takes ownership of the object and deletes it when it clears, so it must come
        // from new.
        child.AddReleasable(new SDestroyed(destroyed));
        parent.Clear(); // notifies the child, which clears too
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(child.GetSkinModel().IsEnabled());
        child.GetRunningChangedEvent().RemoveListener(onChild);
    }
    // The child unregistered itself when it was destroyed, so this clear does not reach it and the
    // count stays at 1.
    parent.Clear(); // the child left: nothing to notify
    EXPECT_EQ(destroyed, 1);
}

// Leaves " name" in the trace when it runs and " ~name" when it is deleted, so running a command
// and dropping it can be told apart.
struct SCommand : Velmo::Core::ICommand
{
    SCommand(std::string& trace, const char* name) : trace(trace), name(name) {}
    ~SCommand() override { trace += std::string(" ~") + name; }
    void Execute() override { trace += std::string(" ") + name; }
    std::string& trace;
    const char* name;
};

struct SOpen : Velmo::Core::TIReturnCommand<bool>
{
    SOpen(std::string& trace, const char* name) : trace(trace), name(name) {}
    // The comma operator appends the name first and then yields true as the result.
    bool Execute() override { return trace += std::string(" ") + name, true; }
    std::string& trace;
    const char* name;
};

TEST(GUISkinData, HandedOverObjectsGoWhenTheSkinClears)
{
    std::string trace;
    int destroyed = 0;
    CGUISkinData skin(nullptr, nullptr, nullptr, nullptr, nullptr);
    skin.AddCloseCommand(new SCommand(trace, "close"));
    skin.AddReleasable(new SDestroyed(destroyed));
    skin.AddDisconnectCommand(new SCommand(trace, "disconnect"));
    skin.AddNativeWidget(nullptr); // nothing to keep
    skin.Clear();
    // The close command runs before anything is released. The disconnect command is deleted
    // without having run, as " disconnect" is missing from the trace, and the close command is
    // deleted last.
    EXPECT_EQ(trace, " close ~disconnect ~close");
    EXPECT_EQ(destroyed, 1);
}

// A root widget that counts whether it was still shown when it went.
class CRootProbe : public Velmo::GUI::CWidget
{
public:
    explicit CRootProbe(int& shownAtEnd) : shownAtEnd(shownAtEnd) {}
    // Checks visibility in the destructor, the last moment it can be seen: a widget that is still
    // shown adds 1, a hidden one adds 0.
    ~CRootProbe() override { shownAtEnd += IsShown() ? 1 : 0; }
    bool CreateAsChild(Velmo::GUI::IWidget& parent) override
    {
        return CreateChildWindow(parent.GetNativeHandle(), false, false, 0);
    }

private:
    int& shownAtEnd;
};

// Closing runs the close commands and keeps what the skin made; disconnecting takes the root
// widgets down, hidden before they go and the widget holding them shown again, and leaves the
// rest to the clear.
TEST(GUISkinData, CloseKeepsTheSkinAndDisconnectHidesTheRootWidgetsFirst)
{
    Velmo::GUI::CFrameWindow window;
    ASSERT_TRUE(window.Create(nullptr));
    int holderShownAtEnd = 0;
    CRootProbe holder(holderShownAtEnd);
    ASSERT_TRUE(holder.CreateInWindow(window));
    holder.Show(true);
    std::string trace;
    int destroyed = 0, shownAtEnd = 0;
    {
        CGUISkinData skin(nullptr, nullptr, nullptr, nullptr, nullptr);
        skin.AddCloseCommand(new SCommand(trace, "close"));
        skin.AddReleasable(new SDestroyed(destroyed));
        for (int i = 0; i < 2; ++i)
        {
            auto* root = new CRootProbe(shownAtEnd);
            // The root needs its native window under the holder before it is handed over; from
            // AddRootWidget on, the skin is responsible for it.
            ASSERT_TRUE(root->CreateAsChild(holder));
            root->Show(true);
            skin.AddRootWidget(root);
        }
        {
            // A nested skin closes with its host.
            CGUISkinData nested(nullptr, nullptr, &skin, nullptr, nullptr);
            // Runs when the outer skin closes, after the outer skin's own close command, which
            // gives " close nested".
            nested.AddCloseCommand(new SCommand(trace, "nested"));
            skin.Close();
            EXPECT_EQ(trace, " close nested");
            trace.clear();
        }
        skin.Close(); // the nested skin has gone
        EXPECT_EQ(trace, " nested ~nested close"); // its own clear ran its close commands once more
        // Resets the trace to a known text, so that finding it unchanged after Disconnect() proves
        // that no command ran or was deleted.
        trace = " close";
        EXPECT_EQ(destroyed, 0);
        skin.Disconnect();
        EXPECT_EQ(trace, " close"); // no close command runs
        EXPECT_EQ(destroyed, 0);
        // Two root widgets share this counter, so it would reach 2 if both were still visible when
        // destroyed.
        EXPECT_EQ(shownAtEnd, 0);
        EXPECT_TRUE(holder.IsShown());
        skin.Clear();
        // The first " close" is the text set above. Clear() then runs the close command again,
        // although Close() has already run it, and deletes it.
        EXPECT_EQ(trace, " close close ~close");
        EXPECT_EQ(destroyed, 1);
    }
    holder.Destroy();
    window.Destroy();
    Velmo::Tests::PumpMessages();
}

TEST(GUISkinData, OpenListsNestAndTheLoadedStateReportsChanges)
{
    std::string trace;
    CGUISkinData parent(nullptr, nullptr, nullptr, nullptr, nullptr);
    parent.GetWidgetOpenList().SetOpen(false);
    parent.GetWidgetOpenList().AddCommand(new SOpen(trace, "window"));
    {
        CGUISkinData child(nullptr, nullptr, &parent, nullptr, nullptr);
        child.GetWidgetOpenList().AddCommand(new SOpen(trace, "panel"));
        // Nesting makes the child's list an entry of the parent's list. The parent is closed at
        // this point, so the child's list closes too, and Execute() returns false without running
        // anything.
        child.SetParentOpenList(&parent.GetWidgetOpenList()); // takes the parent's flag
        EXPECT_FALSE(child.GetWidgetOpenList().IsOpen());
        EXPECT_FALSE(parent.GetWidgetOpenList().Execute());
        EXPECT_EQ(trace, "");
        parent.GetWidgetOpenList().SetOpen(true); // reaches the nested list
        EXPECT_TRUE(child.GetWidgetOpenList().IsOpen());
        EXPECT_TRUE(parent.GetWidgetOpenList().Execute());
        EXPECT_TRUE(parent.GetWidgetOpenList().Execute()); // each entry runs once
        // Entries run in the order they were added: "window" was there before the child's list
        // joined, so "panel" comes second. The second Execute() adds nothing to the trace.
        EXPECT_EQ(trace, " window panel");
        child.SetParentOpenList(nullptr);
        // Detaching leaves the child's list empty and the parent's with the single "window" entry
        // it had before.
        EXPECT_EQ(child.GetWidgetOpenList().GetCount(), 0);
        EXPECT_EQ(parent.GetWidgetOpenList().GetCount(), 1);
        child.SetParentOpenList(&parent.GetWidgetOpenList()); // left again when the child goes
        EXPECT_EQ(parent.GetWidgetOpenList().GetCount(), 2);
    }
    EXPECT_EQ(parent.GetWidgetOpenList().GetCount(), 1);

    int changes = 0;
    CFunctionCommand onChange([&] { ++changes; });
    Velmo::AppEngine::CSkinLoadedState& loaded = parent.GetLoadedState();
    loaded.GetChangedEvent().AddListener(onChange);
    loaded.SetLoaded(true);
    loaded.SetLoaded(true);
    loaded.Notify();
    EXPECT_TRUE(loaded.IsLoaded());
    // The first SetLoaded(true) changes the state and counts 1, the second changes nothing, and
    // Notify() raises the event regardless, which makes 2.
    EXPECT_EQ(changes, 2);
    loaded.GetChangedEvent().RemoveListener(onChange);
}

// A skin reports to its window once that window exists; before, to the window that owns the
// window its model's thread invoker delivers to; a nested skin starts with its parent's window.
TEST(GUISkinData, ReportsGoToTheSkinsWindowElseToTheOwnerOfTheModelsInvoker)
{
    // Two windows, so the handle returned tells which route was taken: "editor" through the skin's
    // own window, "other" through the invoker.
    Velmo::GUI::CFrameWindow editor, other;
    ASSERT_TRUE(editor.Create(nullptr));
    ASSERT_TRUE(other.Create(nullptr));
    {
        Velmo::GUI::CWin32ThreadInvoker invoker(other.GetNativeHandle());
        CGUISkinData bare(nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(bare.GetReportTarget(), nullptr);
        CGUISkinData skin(nullptr, &invoker, nullptr, nullptr, nullptr);
        EXPECT_EQ(skin.GetReportTarget(), other.GetNativeHandle());

        Velmo::AppEngine::CGUISkinWidget host; // no native window yet
        // Set before the nested skin is created, because that skin picks up its parent's window at
        // construction.
        skin.SetWindow(&host);
        CGUISkinData nested(nullptr, nullptr, &skin, nullptr, nullptr);
        EXPECT_EQ(nested.GetWindow(), static_cast<Velmo::GUI::IObject*>(&host));
        EXPECT_EQ(skin.GetReportTarget(), other.GetNativeHandle());
        // The nested skin was given no invoker and does not fall back to its parent's, so it has
        // no target until the host has a native window.
        EXPECT_EQ(nested.GetReportTarget(), nullptr);
        ASSERT_TRUE(host.CreateInWindow(editor));
        // Once the host exists its route wins over the invoker, and the target is the frame around
        // the host, not the host's own handle.
        EXPECT_EQ(skin.GetReportTarget(), editor.GetNativeHandle());
        EXPECT_EQ(nested.GetReportTarget(), editor.GetNativeHandle());
        host.Destroy();
    }
    other.Destroy();
    editor.Destroy();
    Velmo::Tests::PumpMessages();
}

} // namespace

// String viewers: what a connection raises, the forwarded changes, the empty descriptor of an
// unconnected viewer, the string control's writes and captures, and the widget's text.
#include "Velmo/DataModel/Controls/BaseStringViewer.h"
#include "Velmo/GUIWidgets/GUIStringEditableViewer.h"
#include "Velmo/GUIWidgets/GUIStringViewer.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

#include "WidgetHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Velmo;
using DataModel::Controls::CStringControl;
using DataModel::Controls::CStringViewer;
using DataModel::Objects::CCaptureString;
using GUI::Testing::CCounter;

TEST(StringViewers, ConnectionsRaiseTheChangeOnlyWhenTheTextDiffers)
{
    CCaptureString empty(""), a("alpha"), alsoA("alpha"), b("beta"); // outlive the viewer
    CStringViewer viewer;
    EXPECT_EQ(viewer.GetValue(), nullptr);
    EXPECT_EQ(viewer.GetValueAsText(), nullptr);
    const char* name = viewer.GetInfo().GetName();
    EXPECT_STREQ(name ? name : "", ""); // the empty descriptor
    CCounter changes;
    viewer.GetValueChangedEvent().AddListener(changes);

    struct Step
    {
        CCaptureString* source;
        int changes;
    } steps[] = {{&empty, 0}, {&a, 1}, {&alsoA, 0}, {&b, 1}, {nullptr, 0}, {&a, 1}};
    for (const Step& s : steps)
    {
        changes.count = 0;
        if (s.source)
            viewer.Connect(*s.source);
        else
            viewer.Disconnect();
        EXPECT_EQ(changes.count, s.changes);
    }
    EXPECT_STREQ(viewer.GetValue(), "alpha");

    // Changes are forwarded once each; an old source no longer reaches the viewer.
    changes.count = 0;
    a.SetValue("gamma");
    EXPECT_EQ(changes.count, 1);
    b.SetValue("delta");
    EXPECT_EQ(changes.count, 1);
    viewer.GetValueChangedEvent().RemoveListener(changes);
}

TEST(StringViewers, TheControlWritesAndCapturesTheBoundString)
{
    CCaptureString text("x");
    CStringControl control(&text);
    CCounter begins;
    text.GetCaptureBeginEvent().AddListener(begins);
    control.BeginCapture();
    control.SetValue("typed");
    control.EndCapture();
    EXPECT_STREQ(text.GetValue(), "typed");
    EXPECT_EQ(begins.count, 1);
    text.GetCaptureBeginEvent().RemoveListener(begins);
    CStringControl unbound;
    unbound.SetValue("nothing"); // no string: nothing happens
    EXPECT_EQ(unbound.GetValue(), nullptr);
}

TEST(StringViewers, TheWidgetShowsTheStringsText)
{
    CCaptureString text("short");
    DataModel::GUIWidgets::CGUIStringViewer widget(&text, true, true);
    const int narrow = widget.GetSize().width;
    EXPECT_GT(narrow, 0);
    text.SetValue("a much longer text than before");
    EXPECT_GT(widget.GetSize().width, narrow);
}

TEST(StringViewers, TheEditableViewerOpensTheDialogAtTheClickAndResetsOnTheRightButton)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(200, 100);
    CCaptureString text("old");
    text.GetInfo().SetDefaultValue("default");
    CCounter begins, ends;
    text.GetCaptureBeginEvent().AddListener(begins);
    text.GetCaptureEndEvent().AddListener(ends);
    auto viewer = std::make_unique<DataModel::GUIWidgets::CGUIStringEditableViewer>(&text, true, false);
    viewer->SetSize(Core::C2DSize(80, 16));
    host.Add(*viewer, 10, 10);

    host.MoveTo(30, 15);
    host.Click();
    auto* dialog = viewer->GetMouseEvents().GetDialog();
    ASSERT_NE(dialog, nullptr);
    Win32::RECT placed{};
    Win32::GetWindowRect(dialog->GetNativeHandle(), &placed);
    EXPECT_EQ(placed.left, host.originX + 30);
    EXPECT_EQ(placed.top, host.originY + 15);
    EXPECT_EQ(dialog->GetText(), "old");

    // A second click (beside the open dialog) replaces it at the new place.
    host.MoveTo(15, 12);
    host.Click();
    dialog = viewer->GetMouseEvents().GetDialog();
    ASSERT_NE(dialog, nullptr);
    Win32::GetWindowRect(dialog->GetNativeHandle(), &placed);
    EXPECT_EQ(placed.left, host.originX + 15);
    EXPECT_EQ(placed.top, host.originY + 12);

    // Typing and Enter write the text as one capture.
    for (int i = 0; i < 3; ++i)
        Win32::Testing::TypeCharacter(u'\b');
    for (char16_t c : std::u16string(u"new"))
        Win32::Testing::TypeCharacter(c);
    host.Key(Win32::VK_RETURN, true);
    host.Key(Win32::VK_RETURN, false);
    EXPECT_TRUE(dialog->WasApplied());
    EXPECT_STREQ(text.GetValue(), "new");
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(ends.count, 1);

    // The right button resets to the default, one capture.
    host.MoveTo(30, 15);
    host.Button(1, true);
    host.Button(1, false);
    EXPECT_STREQ(text.GetValue(), "default");
    EXPECT_EQ(begins.count, 2);
    EXPECT_EQ(ends.count, 2);

    // Destroying the widget with the dialog open destroys the dialog.
    host.MoveTo(30, 15);
    host.Click();
    const Win32::HWND open = viewer->GetMouseEvents().GetDialog()->GetNativeHandle();
    host.root.RemoveAllChildren();
    viewer.reset();
    EXPECT_FALSE(Win32::IsWindow(open));
    text.GetCaptureBeginEvent().RemoveListener(begins);
    text.GetCaptureEndEvent().RemoveListener(ends);
}

// String viewers: what a connection raises, the forwarded changes, the empty descriptor of an
// unconnected viewer, the string control's writes and captures, and the widget's text.
#include "Velmo/Audio/Plugin/GUI/BaseStringViewer.h"
#include "Velmo/DataModel/GUIWidgets/GUIStringViewer.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

#include "../LightWidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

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

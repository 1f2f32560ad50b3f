// The shared cores of the buttons, the drop-down lists and the fine-edit dialogs: what a
// disabled button does with a press that left it, the mapping between positions and list
// items, and the typed text of the fine-edit window.
#include "Platform/Win32/Controls.h"
#include "Velmo/GUI/Dialogs/FineEditWindow.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/DropDownBehavior.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamButton.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamToggleSwitch.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "WidgetHost.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmo;
using namespace Velmo::DataModel::GUIWidgets;
using GUI::Testing::CCounter;

namespace
{
struct CapturedParam
{
    CapturedParam()
    {
        param.GetInfo().SetMax(4);
        param.GetCaptureBeginEvent().AddListener(begins);
        param.GetCaptureEndEvent().AddListener(ends);
    }
    ~CapturedParam()
    {
        param.GetCaptureBeginEvent().RemoveListener(begins);
        param.GetCaptureEndEvent().RemoveListener(ends);
    }
    DataModel::Objects::CCaptureParam param;
    CCounter begins, ends;
};
} // namespace

// Press, drag out while holding the mouse, get disabled and enabled again, come back: the
// switch takes the held press up again, the param button has forgotten it. Either way every
// capture that began has ended once the mouse is released.
TEST(ButtonBehavior, ADisabledButtonLetsGoAndOnlyTheSwitchTakesUpThePressAgain)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(80, 40);
    CapturedParam toggleParam, buttonParam;
    CGUIInvisibleParamToggleSwitch toggle(&toggleParam.param);
    CGUIInvisibleParamButton button(&buttonParam.param);
    toggle.GetGraphics()->SetSize(Core::C2DSize(10, 10));
    button.GetGraphics()->SetSize(Core::C2DSize(10, 10));
    host.Add(toggle, 5, 5);
    host.Add(button, 40, 5);
    button.GetParamControl().SetPositionsCount(3);

    struct Case
    {
        GUI::CLightWidget& widget;
        CapturedParam& captured;
        int x;
        bool holdsAgain;
    } cases[] = {{toggle, toggleParam, 10, true}, {button, buttonParam, 45, false}};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.holdsAgain ? "switch" : "button");
        Win32::Testing::AdvanceVirtualClock(1000);
        host.MoveTo(c.x, 10);
        host.Button(0, true);
        EXPECT_EQ(c.captured.begins.count, 1);
        host.MoveTo(c.x, 30);
        EXPECT_EQ(c.captured.ends.count, 1);
        c.widget.Enable(false);
        c.widget.Enable(true);
        host.MoveTo(c.x, 10);
        EXPECT_EQ(c.captured.begins.count, c.holdsAgain ? 2 : 1);
        host.Button(0, false);
        EXPECT_EQ(c.captured.begins.count, c.captured.ends.count);
    }
    EXPECT_EQ(toggleParam.param.GetValue(), 0.0);
    // Released over the button without a fresh press: no step.
    EXPECT_EQ(buttonParam.param.GetValue(), 0.0);
    EXPECT_FALSE(button.GetUserControl().GetBehavior().IsHeld());
}

TEST(DropDownBehavior, ItemsAndPositionsMapBothWays)
{
    struct Case
    {
        double count;
        int index;
        double position;
    } cases[] = {
        {0, 0, 0.0}, {1, 0, 0.0}, {2, 1, 1.0}, {3, 1, 0.5}, {5, 3, 0.75}, {5, 0, 0.0}, {5, 4, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " items, item " << c.index);
        EXPECT_DOUBLE_EQ(CDropDownBehavior::ItemPosition(c.index, c.count), c.position);
        EXPECT_EQ(CDropDownBehavior::ItemIndex(c.position, c.count), c.index);
    }
    // A position between items selects the nearest one.
    EXPECT_EQ(CDropDownBehavior::ItemIndex(0.374, 5), 1);
    EXPECT_EQ(CDropDownBehavior::ItemIndex(0.376, 5), 2);
}

TEST(DropDownBehavior, ChoosingIsOneCaptureAndStepsStayOnWholePositions)
{
    CapturedParam captured;
    DataModel::Controls::CParamControl control(&captured.param);
    control.SetPositionsCount(5);
    CDropDownBehavior behavior(control);
    EXPECT_EQ(behavior.GetPositionsCount(), 5.0);

    behavior.Choose(3, behavior.GetPositionsCount());
    EXPECT_EQ(captured.param.GetValue(), 3.0);
    EXPECT_EQ(behavior.SelectedItem(5), 3);
    EXPECT_EQ(captured.begins.count, 1);
    EXPECT_EQ(captured.ends.count, 1);

    // A step opens the capture and leaves it to the caller; it stops at the ends.
    behavior.StepPositions(-2);
    EXPECT_EQ(captured.param.GetValue(), 1.0);
    behavior.StepPositions(9);
    EXPECT_EQ(captured.param.GetValue(), 4.0);
    control.EndCapture();
    EXPECT_EQ(captured.begins.count, captured.ends.count);

    // One position: a step does not move.
    control.SetPositionsCount(1);
    behavior.StepPositions(1);
    EXPECT_EQ(captured.param.GetValue(), 4.0);
    control.EndCapture();

    captured.param.GetInfo().SetDefault(2);
    behavior.Reset();
    EXPECT_EQ(captured.param.GetValue(), 2.0);
    EXPECT_EQ(captured.begins.count, captured.ends.count);
}

namespace
{
class CTestFineEdit : public CFineEditWindow
{
public:
    CTestFineEdit() : CFineEditWindow({u"VelmoTestFineEditWindow", 120, 6}) {}
    bool Create(const char* text) { return CreateEditWindow(nullptr, "Typing", text); }
    void Type(const std::u16string& units)
    {
        for (char16_t unit : units)
            Win32::SendMessageW(GetNativeHandle(), Win32::WM_CHAR, unit, 0);
    }
    void Key(Win32::WPARAM key) { Win32::SendMessageW(GetNativeHandle(), Win32::WM_KEYDOWN, key, 0); }
    int applied = 0, dismissed = 0;

private:
    void OnApply() override { ++applied; }
    void OnDismiss() override { ++dismissed; }
};
} // namespace

TEST(FineEditWindow, TypingReplacesTheOpeningTextWhichIsBoundedUtf8AndTheKeysGoToTheDialog)
{
    // Units typed in order; "~" stands for the End key.
    struct Case
    {
        const char* initial;
        std::u16string typed;
        std::string expected;
    } cases[] = {
        {"65535", u"9123", "9123"},                 // the whole text is selected on opening
        {"ab", u"c\bd", "d"},
        {"ab", u"~c", "abc"},
        {"x\xC3\xA9", u"~\b", "x"},            // a two-byte character goes whole
        {"\xE2\x82\xAC", u"~\b\b", ""},      // three bytes, and nothing left to erase
        {"", u"a\x07\x7Fz", "az"},                  // control characters type nothing
        {"abcde", u"~fg", "abcdef"},            // no more than the kind's bound
        {"", u"\xE9", "\xC3\xA9"},
        {"", u"\x20AC", "\xE2\x82\xAC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.initial);
        CTestFineEdit window;
        ASSERT_TRUE(window.Create(c.initial));
        EXPECT_EQ(window.GetText(), c.initial);
        for (char16_t unit : c.typed)
        {
            if (unit == u'~')
                window.Key(Win32::VK_END);
            else
                window.Type(std::u16string(1, unit));
        }
        EXPECT_EQ(window.GetText(), c.expected);
    }

    CTestFineEdit window;
    ASSERT_TRUE(window.Create("1"));
    // Enter and Escape are keys, never typed text.
    window.Type(u"\r\x1B");
    EXPECT_EQ(window.GetText(), "1");
    window.Key(Win32::VK_RETURN);
    window.Key(Win32::VK_ESCAPE);
    // The same keys in the field.
    Win32::SendMessageW(window.GetEditHandle(), Win32::WM_KEYDOWN, Win32::VK_RETURN, 0);
    Win32::SendMessageW(window.GetEditHandle(), Win32::WM_KEYDOWN, Win32::VK_ESCAPE, 0);
    Win32::SendMessageW(window.GetNativeHandle(), Win32::WM_CLOSE, 0, 0);
    EXPECT_EQ(window.applied, 2);
    EXPECT_EQ(window.dismissed, 3);
    EXPECT_TRUE(Win32::IsWindow(window.GetNativeHandle()));
}

// The image and invisible drop-down lists: the menu's entries and check mark, a choice answered
// by the test's menu answerer inside one capture, the wheel, the keys and the right-click reset.
#include "Velmo/GUIWidgets/GUIImageParamDropDownList.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamDropDownList.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/PopupMenu.h"

#include "Platform/Win32/Menus.h"
#include "Platform/Win32/ModalAnswers.h"

#include "FilmStrip.h"
#include "WidgetHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIImageParamDropDownList;
using DataModel::GUIWidgets::CGUIInvisibleParamDropDownList;
using GUI::Testing::CCounter;

namespace
{
std::string EntryLabel(HMENU menu, int position)
{
    WCHAR buffer[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_STATE;
    info.dwTypeData = buffer;
    info.cch = 128;
    if (!GetMenuItemInfoW(menu, UINT(position), TRUE, &info))
        return "<none>";
    std::string text;
    for (const WCHAR* c = buffer; *c; ++c)
        text += char(*c);
    return (info.fState & MFS_CHECKED) ? "[x]" + text : text;
}

class DropDownListWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A range of 0..4 with five positions makes each position equal its value. Default 1 and
        // start value 2 differ, so a reset can be told from no change.
        param.GetInfo().SetMax(4);
        param.GetInfo().SetDefault(1);
        param.SetValue(2);
        param.GetCaptureBeginEvent().AddListener(begins);
        param.GetCaptureEndEvent().AddListener(ends);
        list = std::make_unique<CGUIImageParamDropDownList>(&param, &host.adapter.GetTimerProvider());
        list->GetParamControl().SetPositionsCount(5);
        for (int s = 0; s < 5; ++s)
            list->GetImageGraphics().SetStateImage(s, Tests::MakeFilmStrip(40, 20, 1), 1);
        // Comes after the images, from which the widget gets its 40 x 20 size; placed at (10, 10),
        // its centre is the (30, 20) that the tests click.
        list->GetImageGraphics().UpdateSize();
        host.Add(*list, 10, 10);
    }
    // The widget leaves the host before it is destroyed. The answerer holds `this` and the
    // counters are destroyed before the param, so both are disconnected here.
    void TearDown() override
    {
        host.root.RemoveAllChildren();
        list.reset();
        Win32::Testing::SetModalAnswerer(nullptr);
        param.GetCaptureBeginEvent().RemoveListener(begins);
        param.GetCaptureEndEvent().RemoveListener(ends);
    }
    // The next menu is answered with `entry` (-1 dismisses it).
    void Answer(int entry)
    {
        menus = 0;
        Win32::Testing::SetModalAnswerer([this, entry](const ModalRequest& request) {
            ModalAnswer answer;
            // The order of the tests matters: `menus` goes up for every menu, dismissed ones
            // included, because `entry` is looked at last. Only the first menu gets the choice; a
            // second would be counted but dismissed.
            if (request.kind == ModalKind::Menu && menus++ == 0 && entry >= 0)
            {
                answer.action = ModalAnswer::Action::Choose;
                answer.menuPath = {entry};
            }
            return answer;
        });
    }
    // Compares the two counts, so a test may zero them only together and while no capture is open.
    bool Captured() const { return begins.count != ends.count; }

    // Declared first so that virtual time is in place before the host and its timers are made, and
    // stays until they are gone.
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host{200, 100};
    DataModel::Objects::CCaptureParam param;
    CCounter begins, ends;
    std::unique_ptr<CGUIImageParamDropDownList> list;
    int menus = 0;
};
} // namespace

TEST_F(DropDownListWidget, EntriesAreThePositionsAsTheParamShowsThemWithTheCurrentChecked)
{
    // The expected texts come from the param's own text viewer, so the test does not depend on a
    // number format.
    DataModel::Controls::CParamTextViewer viewer(&param);
    std::string expected[5];
    for (int i = 0; i < 5; ++i)
    {
        param.SetValue(i);
        expected[i] = viewer.GetValue();
    }
    // The loop above left the value at 4; the menu checks the value that is current when it is
    // filled.
    param.SetValue(2);
    GUI::CPopupMenu menu;
    ASSERT_EQ(list->GetAction().FillMenu(menu), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(EntryLabel(menu.GetNativeHandle(), i), (i == 2 ? "[x]" : "") + expected[i]) << i;

    // A value outside the range checks nothing.
    param.clampToRange = false;
    // Without switching the clamp off, 9 would be brought back into 0..4 and an entry would be
    // checked after all.
    param.SetValue(9);
    GUI::CPopupMenu outside;
    list->GetAction().FillMenu(outside);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(EntryLabel(outside.GetNativeHandle(), i).rfind("[x]", 0), std::string::npos) << i;

    // One position: one entry at position 0, never NaN.
    param.SetValue(3);
    list->GetParamControl().SetPositionsCount(1);
    GUI::CPopupMenu single;
    EXPECT_EQ(list->GetAction().FillMenu(single), 1);
    // A continuous param lists nothing.
    list->GetParamControl().SetPositionsCount(-1);
    GUI::CPopupMenu none;
    EXPECT_EQ(list->GetAction().FillMenu(none), 0);
}

TEST_F(DropDownListWidget, AClickOpensTheMenuAndTheChoiceIsOneCapture)
{
    // Set before the click, because the menu opens and is answered while the click is being
    // handled.
    Answer(3);
    host.MoveTo(30, 20);
    host.Click();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(param.GetValue(), 3.0);
    // One begin with a matching end: the click and the choice share a single capture, so a
    // listener sees one edit.
    EXPECT_EQ(begins.count, 1);
    EXPECT_FALSE(Captured());
    EXPECT_FALSE(list->GetAction().IsRunning());

    // Dismissed: nothing changes, but the capture was begun and ended.
    Answer(-1);
    host.Click();
    // Answer() set the count back to 0, so this is the second click's own menu.
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(param.GetValue(), 3.0);
    EXPECT_EQ(begins.count, 2);
    EXPECT_FALSE(Captured());

    // A right click resets.
    host.Button(1, true);
    host.Button(1, false);
    EXPECT_EQ(param.GetValue(), 1.0);
    EXPECT_FALSE(Captured());

    // One position: a choice sets position 0, never NaN.
    list->GetParamControl().SetPositionsCount(1);
    Answer(0);
    host.Click();
    // Spreading positions as index / (count - 1) would be 0 / 0 here, hence the explicit check for
    // NaN.
    EXPECT_FALSE(std::isnan(param.GetValue()));
    EXPECT_EQ(param.GetValue(), 0.0);
}

TEST_F(DropDownListWidget, WheelAndKeysStepThroughThePositions)
{
    // The click is needed for the focus but also opens a menu, so that menu is dismissed, leaving
    // the value at 2.
    Answer(-1);
    host.MoveTo(30, 20);
    host.Click(); // focus
    begins.count = ends.count = 0;
    // With no delay the wheel's capture can end within the next message pump;
    // AWheelBurstIsOneCapture covers the default delay.
    list->GetDropDownControl().wheelEndCaptureDelayMs = 0;
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    EXPECT_EQ(param.GetValue(), 3.0);
    EXPECT_FALSE(Captured());

    host.Key(VK_UP, true);
    // Up goes to the entry above, the lower position (3 to 2), whereas turning the wheel up raised
    // the value from 2 to 3.
    EXPECT_EQ(param.GetValue(), 2.0);
    // A key holds its capture for as long as it is down; the release ends it.
    EXPECT_TRUE(Captured());
    host.Key(VK_UP, false);
    EXPECT_FALSE(Captured());
    host.Key(VK_RIGHT, true);
    host.Key(VK_RIGHT, false);
    EXPECT_EQ(param.GetValue(), 3.0);
    // "+" on a reversed control moves to the previous position (the value goes up).
    list->GetParamControl().SetReverse(true);
    Win32::Testing::TypeCharacter(u'+');
    Tests::PumpMessages();
    EXPECT_EQ(param.GetValue(), 4.0);
    // "d" returns to the default of 1.
    Win32::Testing::TypeCharacter(u'd');
    Tests::PumpMessages();
    EXPECT_EQ(param.GetValue(), 1.0);
    EXPECT_FALSE(Captured());

    // A continuous param: the arrows only begin a capture that the release ends.
    list->GetParamControl().SetPositionsCount(-1);
    host.Key(VK_DOWN, true);
    EXPECT_EQ(param.GetValue(), 1.0);
    host.Key(VK_DOWN, false);
    EXPECT_FALSE(Captured());
    // Still the one menu of the focusing click: neither wheel nor keys opened another.
    EXPECT_EQ(menus, 1);
}

TEST_F(DropDownListWidget, AWheelBurstIsOneCapture)
{
    Answer(-1);
    host.MoveTo(30, 20);
    host.Click(); // focus
    // Starting from 0, three notches end at 3, inside the range, so a lost notch would show.
    param.SetValue(0);
    begins.count = ends.count = 0;
    for (int i = 0; i < 3; ++i)
    {
        Win32::Testing::TurnMouseWheel(120);
        Tests::PumpMessages();
        // The 50 ms pauses are shorter than the quiet period, so each notch finds the capture of
        // the first still open.
        Win32::Testing::AdvanceVirtualClock(50);
        Tests::PumpMessages();
    }
    EXPECT_EQ(param.GetValue(), 3.0);
    EXPECT_EQ(begins.count, 1);
    EXPECT_TRUE(Captured());
    // The first tick after a notch only re-arms; the next full quiet period ends the capture.
    Win32::Testing::AdvanceVirtualClock(210);
    Tests::PumpMessages();
    EXPECT_TRUE(Captured());
    Win32::Testing::AdvanceVirtualClock(210);
    Tests::PumpMessages();
    EXPECT_FALSE(Captured());
    EXPECT_EQ(begins.count, 1);
}

TEST_F(DropDownListWidget, TheInvisibleListOpensTheSameMenuAndResetsOnARightClick)
{
    // Takes out the image list from SetUp, leaving the invisible one as the only widget in the
    // host.
    host.root.RemoveAllChildren();
    CGUIInvisibleParamDropDownList area(&param, &host.adapter.GetTimerProvider());
    area.GetParamControl().SetPositionsCount(5);
    // There are no images to take a size from, so it is set by hand: placed at (100, 10), the area
    // has its centre at the clicked (120, 20).
    area.SetSize(C2DSize(40, 20));
    host.Add(area, 100, 10);
    Answer(4);
    host.MoveTo(120, 20);
    host.Click();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(param.GetValue(), 4.0);
    host.Button(1, true);
    host.Button(1, false);
    EXPECT_EQ(param.GetValue(), 1.0);
    EXPECT_FALSE(Captured());
    // The area is a local and is destroyed before TearDown runs, so it must leave the host here.
    host.root.RemoveAllChildren();
}

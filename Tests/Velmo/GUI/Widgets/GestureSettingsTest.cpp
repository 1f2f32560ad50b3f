// One settings record per param widget: a setting changed through the widget (or through one
// of its halves) is what both the mouse drag and the keys then use.
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamKnob.h"
#include "Velmo/GUIWidgets/GUIParamTextControl.h"
#include "Velmo/GUI/Dialogs/GUISysParamFineEditDialog.h"
#include "Velmo/GUIWidgets/ParamScratchPad.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "Platform/Win32/ModalAnswers.h"

#include "FilmStrip.h"
#include "WidgetHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace GestureSettingsTestLocal
{

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DSize;
namespace W = DataModel::GUIWidgets;

namespace
{
constexpr int kX = 20, kY = 60, kSide = 40, kCentre = 20;

class GestureSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        param.GetInfo().SetMax(1);
        param.GetInfo().SetDefault(0.5);
    }
    void TearDown() override
    {
        host.root.RemoveAllChildren();
        Win32::Testing::SetModalAnswerer(nullptr);
    }
    void MoveTo(int x, int y) { host.MoveTo(kX + x, kY + y); }
    // A drag `pixels` up from the widget's centre; the press leaves the widget focused.
    void DragUp(int pixels)
    {
        MoveTo(kCentre, kCentre);
        host.Button(0, true);
        MoveTo(kCentre, kCentre - pixels);
        host.Button(0, false);
        Win32::Testing::AdvanceVirtualClock(1000);
        Tests::PumpMessages();
    }
    void Tap(int key)
    {
        host.Key(key, true);
        host.Key(key, false);
    }

    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host{200, 200};
    DataModel::Objects::CCaptureParam param;
};
} // namespace

// Each widget's range setter, then a drag and an arrow key: the drag moves by pixels / range and
// the key by one pixel's worth of the same range.
TEST_F(GestureSettings, APixelRangeSetThroughTheWidgetServesTheDragAndTheKeys)
{
    DataModel::Objects::CCaptureParam other;
    const auto continuous = [](DataModel::Controls::CParamControl& control) { control.SetPositionsCount(-1); };
    struct SCase
    {
        const char* name;
        int range, drag;
        // Makes the widget over `param`, sets its range and gives its y control.
        std::function<std::unique_ptr<GUI::CLightWidget>(DataModel::Objects::CCaptureParam&, int)> make;
    };
    const SCase cases[] = {
        {"image knob", 100, 20,
         [&](auto& p, int range) {
             auto knob = std::make_unique<W::CGUIImageParamKnob>(&p, nullptr);
             knob->GetKnobGraphics().SetImage(1, Tests::MakeFilmStrip(kSide, kSide, 2), 1);
             knob->GetKnobGraphics().SizeToImages();
             continuous(knob->GetParamControl());
             knob->SetPixelRange(range);
             return knob;
         }},
        {"invisible knob", 50, 10,
         [&](auto& p, int range) {
             auto knob = std::make_unique<W::CGUIInvisibleParamKnob>(&p, nullptr);
             knob->SetSize(C2DSize(kSide, kSide));
             continuous(knob->GetParamControl());
             knob->SetPixelRange(range);
             return knob;
         }},
        {"param text", 80, 8,
         [&](auto& p, int range) {
             auto text = std::make_unique<W::CGUIParamTextControl>(&p, nullptr, true, false);
             text->SetSize(C2DSize(kSide, kSide));
             continuous(text->GetParamControl());
             text->SetPixelRange(range);
             return text;
         }},
        {"scratch pad y", 25, 5,
         [&](auto& p, int range) {
             auto pad = std::make_unique<W::CParamScratchPad>(&other, &p, &other, nullptr);
             pad->SetSize(C2DSize(kSide, kSide));
             continuous(pad->GetYControl());
             pad->SetPixelRangeY(range);
             return pad;
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        param.SetValue(0.2);
        std::unique_ptr<GUI::CLightWidget> widget = c.make(param, c.range);
        host.Add(*widget, kX, kY);
        DragUp(c.drag);
        EXPECT_NEAR(param.GetValue(), 0.2 + double(c.drag) / c.range, 1e-9);
        const double dragged = param.GetValue();
        Tap(VK_UP);
        EXPECT_NEAR(param.GetValue(), dragged + 1.0 / c.range, 1e-9);
        host.root.RemoveAllChildren();
    }
}

// The fine-edit switch is one field: turned off through the pad's setter or through the knob's
// mouse half, neither the double click nor "E" opens a dialog; turned on again, both do.
TEST_F(GestureSettings, TheFineEditSwitchIsOneSettingForTheMouseAndTheKeys)
{
    int dialogs = 0;
    Win32::Testing::SetModalAnswerer([&](const ModalRequest& request) {
        dialogs += request.kind == ModalKind::Window ? 1 : 0;
        return ModalAnswer{}; // cancelled
    });
    DataModel::Objects::CCaptureParam other;
    W::CParamScratchPad pad(&other, &other, &param, nullptr);
    pad.SetSize(C2DSize(kSide, kSide));
    W::CGUIInvisibleParamKnob knob(&param, nullptr);
    knob.SetSize(C2DSize(kSide, kSide));
    const struct
    {
        const char* name;
        GUI::CLightWidget& widget;
        std::function<void(bool)> set;
    } cases[] = {
        {"pad", pad, [&](bool on) { pad.SetFineEditEnabled(on); }},
        {"knob", knob, [&](bool on) { knob.GetMouseControl().fineEditEnabled = on; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.Add(c.widget, kX, kY);
        for (const bool on : {false, true})
        {
            c.set(on);
            dialogs = 0;
            MoveTo(kCentre, kCentre);
            host.Button(0, true);
            host.Button(0, false);
            host.Button(0, true); // within the double-click time
            host.Button(0, false);
            EXPECT_EQ(dialogs, on ? 1 : 0) << "double click";
            Win32::Testing::AdvanceVirtualClock(1000);
            host.Click(); // the keys back on the widget after the dialog
            dialogs = 0;
            Win32::Testing::TypeCharacter(u'e');
            Tests::PumpMessages();
            EXPECT_EQ(dialogs, on ? 1 : 0) << "E";
        }
        host.root.RemoveAllChildren();
    }
}

// A widget has one fine-edit dialog: while the one its double click opened runs, "E" brings
// that one forward instead of opening a second; and while the one "E" opened runs, a double
// click does the same. The user then cancels it.
TEST_F(GestureSettings, ADoubleClickAndEOpenTheSameDialog)
{
    DataModel::Objects::CCaptureParam other;
    W::CGUIInvisibleParamKnob knob(&param, nullptr);
    knob.SetSize(C2DSize(kSide, kSide));
    W::CParamScratchPad pad(&other, &other, &param, nullptr);
    pad.SetSize(C2DSize(kSide, kSide));
    // Presses at a point of the widget; "E" after a click at its corner, which gives the widget
    // the keys again. A dialog stands at the double-clicked point or (the pad's "E") over the
    // centre: the corner stays clear of both.
    const auto presses = [&](int count, int x, int y) {
        Win32::Testing::AdvanceVirtualClock(1000);
        MoveTo(x, y);
        for (int i = 0; i < count; ++i)
            Win32::Testing::PressMouseButton(0, i % 2 == 0);
    };
    const auto typeE = [&] {
        presses(2, 3, 3);
        Tests::PumpMessages(); // the click's focus first: a typed key goes where the focus is
        Win32::Testing::TypeCharacter(u'e');
    };
    const struct
    {
        const char* name;
        GUI::CLightWidget& widget;
        std::function<void()> open, again;
        std::function<W::CGUISysParamFineEditDialog*()> dialog;
    } cases[] = {
        {"knob: double click, then E", knob, [&] { presses(4, kCentre, kCentre); }, typeE,
         [&] { return knob.GetKeyboardControl().GetFineEditDialog(); }},
        {"pad: E, then double click", pad, typeE, [&] { presses(4, 3, 3); },
         [&] { return pad.GetMouseControl().GetFineEditDialog(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.Add(c.widget, kX, kY);
        std::vector<HWND> asked;
        bool focused = false;
        Win32::Testing::SetModalAnswerer([&](const ModalRequest& request) {
            ModalAnswer answer; // cancelled
            if (request.kind != ModalKind::Window)
                return answer;
            if (std::find(asked.begin(), asked.end(), request.window) == asked.end())
                asked.push_back(request.window);
            if (asked.size() == 1 && !focused)
            {
                // The second request, in the middle of the first dialog's loop; then the dialog
                // is asked about again.
                focused = true;
                c.again();
                answer.action = ModalAnswer::Action::Wait;
                return answer;
            }
            focused = c.dialog() != nullptr && Win32::GetFocus() == c.dialog()->GetEditHandle();
            return answer;
        });
        c.open();
        Tests::PumpMessages();
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_TRUE(focused);
        ASSERT_NE(c.dialog(), nullptr);
        EXPECT_EQ(c.dialog()->GetNativeHandle(), nullptr); // cancelled and closed
        Win32::Testing::SetModalAnswerer(nullptr);
        host.root.RemoveAllChildren();
    }
}

} // namespace GestureSettingsTestLocal

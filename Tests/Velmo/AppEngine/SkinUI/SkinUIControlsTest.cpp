// Button, meter and pad elements loaded from skins into a window: the attributes they hand to
// their widgets, bound controls driven by real mouse input, the objects exposed under their
// ids, a panel of each family against its reference picture, and failing elements reported
// while the rest of the skin loads.
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Support/SkinWindowFixture.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/Iterator.h"
#include "Velmo/GUIWidgets/GUIImageActionButton.h"
#include "Velmo/GUIWidgets/GUIImageParamButton.h"
#include "Velmo/GUIWidgets/GUIImageParamDropDownList.h"
#include "Velmo/GUIWidgets/GUIImageParamJoystick.h"
#include "Velmo/GUIWidgets/GUIImageParamLinearMeter.h"
#include "Velmo/GUIWidgets/GUIImageParamMeter.h"
#include "Velmo/GUIWidgets/GUIImageParamToggleSwitch.h"
#include "Velmo/GUIWidgets/GUIInvisibleActionButton.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamButton.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamDropDownList.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamKnob.h"
#include "Velmo/GUIWidgets/GUIParamMouseCoordinates.h"
#include "Velmo/GUIWidgets/ParamScratchPad.h"
#include "Velmo/GUIWidgets/XYZoomSelector.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Velmo;
namespace W = DataModel::GUIWidgets;

namespace
{

class SkinUIControls : public Tests::CSkinWindowFixture
{
protected:
    SkinUIControls() : CSkinWindowFixture(200, 60) {}

    bool LoadFile(const char* name, double scale = 1.0)
    {
        return LoadDataSkin("Elements", name, scale);
    }
    bool LoadText(const std::string& text, double scale = 1.0)
    {
        return LoadSkinText(text, scale);
    }
    DataModel::ICaptureParam* Param(const char* id)
    {
        Runtime::IDynamicObject* object = widget.GetSkinData().GetSkinModel().GetObjects().Find(id);
        return object != nullptr ? static_cast<DataModel::ICaptureParam*>(
                                       object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                                 : nullptr;
    }
    // Moves the pointer to a point of a child widget (its own coordinates).
    void MouseOver(GUI::ILightWidget& child, int x, int y)
    {
        const Core::C2DPoint at = child.GetPosition();
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(widget.GetNativeHandle(), &origin);
        Win32::Testing::MoveMouse(origin.x + at.x + x, origin.y + at.y + y);
        Tests::PumpMessages();
    }
    void Button(bool down)
    {
        Win32::Testing::PressMouseButton(0, down);
        Tests::PumpMessages();
    }
    void Click(GUI::ILightWidget& child)
    {
        const Core::C2DSize size = child.GetSize();
        MouseOver(child, size.width / 2, size.height / 2);
        Button(true);
        Button(false);
    }
    testing::AssertionResult MatchesPanel(const char* reference)
    {
        return MatchesPicture(reference, 8);
    }

};

TEST_F(SkinUIControls, ButtonsTakeTheirAttributes)
{
    ASSERT_TRUE(LoadFile("Buttons.vuiml")) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes(); // "action" wins over "action_id": "nothing" is never looked up

    const auto imageButtons = Children<W::CGUIImageParamButton>();
    const auto invisibleButtons = Children<W::CGUIInvisibleParamButton>();
    ASSERT_EQ(imageButtons.size(), 2u);
    ASSERT_EQ(invisibleButtons.size(), 1u);
    EXPECT_FALSE(imageButtons[0]->GetLoop());    // "0"
    EXPECT_TRUE(invisibleButtons[0]->GetLoop()); // "no" is no false word
    EXPECT_EQ(imageButtons[0]->GetKnobGraphics().GetFramesCount(), 2); // the default film strip
    EXPECT_EQ(imageButtons[0]->GetSize(), Core::C2DSize(12, 12));     // one frame of it
    EXPECT_EQ(imageButtons[1]->GetKnobGraphics().GetFramesCount(), 16384); // a paint's largest side
    EXPECT_EQ(invisibleButtons[0]->GetSize(), Core::C2DSize(20, 20));
    EXPECT_EQ(imageButtons[0]->GetParamControl().GetParam(), Param("mode"));

    // Exposures under the ids, in both directions.
    EXPECT_EQ(Value("b1.loop"), 0.0);
    EXPECT_EQ(Value("b2.loop"), 1.0);
    Param("b1.loop")->SetValue(1);
    EXPECT_TRUE(imageButtons[0]->GetLoop());
    EXPECT_EQ(Value("b1.pushed"), 0.0);
    EXPECT_EQ(Value("sw.pushed"), 0.0);

    const auto switches = Children<W::CGUIImageParamToggleSwitch>();
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0]->GetSize(), Core::C2DSize(16, 16)); // its pictures' size

    // Menus: the mapping reaches the display configuration; the wheel reverses only for "true".
    const auto menus = Children<W::CGUIImageParamDropDownList>();
    const auto invisibleMenus = Children<W::CGUIInvisibleParamDropDownList>();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(invisibleMenus.size(), 1u);
    EXPECT_EQ(menus[0]->GetParamControl().GetParam(), Param("choice"));
    EXPECT_EQ(menus[0]->GetAction().GetDisplayConfig().GetParamInfo(), &Param("choice")->GetInfo());
    // The bound descriptor's own count (its four integers) replaces the skin's three.
    EXPECT_EQ(menus[0]->GetAction().GetDisplayConfig().GetPositionsCount(), 4);
    EXPECT_EQ(invisibleMenus[0]->GetAction().GetDisplayConfig().GetParamInfo(), &Param("mode")->GetInfo());
    EXPECT_FALSE(invisibleMenus[0]->GetDropDownControl().reverseWheel);
    EXPECT_EQ(invisibleMenus[0]->GetDropDownControl().wheelEndCaptureDelayMs, 20);

    const auto actionButtons = Children<W::CGUIImageActionButton>();
    const auto invisibleActions = Children<W::CGUIInvisibleActionButton>();
    // The menu button is an action button too.
    ASSERT_EQ(actionButtons.size(), 2u);
    ASSERT_EQ(invisibleActions.size(), 2u);
    W::CGUIImageActionButton* ab = actionButtons[1];
    EXPECT_NE(ab->GetLeftActionControl().GetAction(), nullptr);
    EXPECT_EQ(ab->GetRightActionControl().GetAction(), nullptr);
    W::CGUIInvisibleActionButton* right = invisibleActions[1];
    EXPECT_EQ(right->GetLeftActionControl().GetAction(), nullptr);
    EXPECT_EQ(right->GetRightActionControl().GetAction(), ab->GetLeftActionControl().GetAction());
}

TEST_F(SkinUIControls, ClickedButtonsAndSwitchesMoveTheirParams)
{
    ASSERT_TRUE(LoadFile("Buttons.vuiml")) << Boxes();
    DataModel::ICaptureParam* mode = Param("mode");
    DataModel::ICaptureParam* hold = Param("hold");
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(hold, nullptr);

    // The looping button steps through the three values and wraps; the other stops at the end.
    auto* looping = Children<W::CGUIInvisibleParamButton>().front();
    for (double expected : {1.0, 2.0, 0.0})
    {
        Click(*looping);
        EXPECT_EQ(mode->GetValue(), expected);
    }
    auto* stopping = Children<W::CGUIImageParamButton>().front();
    Param("b1.loop")->SetValue(0);
    mode->SetValue(1);
    Click(*stopping);
    Click(*stopping);
    EXPECT_EQ(mode->GetValue(), 2.0);

    // The momentary switch holds its param up while pressed.
    auto* toggle = Children<W::CGUIImageParamToggleSwitch>().front();
    MouseOver(*toggle, 8, 8);
    Button(true);
    EXPECT_EQ(hold->GetValue(), 1.0);
    EXPECT_EQ(Value("sw.pushed"), 1.0);
    Button(false);
    EXPECT_EQ(hold->GetValue(), 0.0);

    // The action button runs its action when pressed ("execute_on_mouse_down").
    std::vector<std::string> opened;
    const AppEngine::UrlLauncher previous =
        AppEngine::SetUrlLauncher([&](const std::string& target) { return opened.push_back(target), true; });
    auto* ab = Children<W::CGUIImageActionButton>()[1];
    MouseOver(*ab, 8, 8);
    Button(true);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/gainhall"});
    Button(false);
    AppEngine::SetUrlLauncher(previous);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

TEST_F(SkinUIControls, MetersShowTheirParam)
{
    ASSERT_TRUE(LoadFile("Meters.vuiml")) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    const auto strips = Children<W::CGUIImageParamMeter>();
    const auto bars = Children<W::CGUIImageParamLinearMeter>();
    ASSERT_EQ(strips.size(), 2u);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(strips[0]->GetMeterGraphics().GetFrameCount(), 3);
    EXPECT_EQ(strips[1]->GetMeterGraphics().GetFrameCount(), 2); // the default
    EXPECT_EQ(strips[0]->GetSize(), Core::C2DSize(10, 10));
    EXPECT_EQ(strips[0]->GetMeterGraphics().GetFrame(), 1); // the middle of three at 5 of 10
    W::CMultiBitmapLinearDrawer& track = bars[0]->GetMeterGraphics().GetTrack();
    EXPECT_EQ(track.GetMarginBefore(), 2);
    EXPECT_EQ(track.GetMarginAfter(), 3);
    EXPECT_FALSE(track.IsHorizontal());
    EXPECT_FALSE(bars[1]->GetMeterGraphics().GetTrack().IsHorizontal()); // "Horizontal" is no word
    EXPECT_FALSE(bars[0]->IsMouseSensitive());
    EXPECT_TRUE(bars[1]->IsMouseSensitive());
    EXPECT_DOUBLE_EQ(bars[0]->GetParamViewer().GetZoom(), 2);
    EXPECT_EQ(Value("bar.zoom"), 2.0);

    // ".value" follows what the meter shows.
    EXPECT_DOUBLE_EQ(Value("strip.value"), 0.5);
    Param("level")->SetValue(10);
    EXPECT_DOUBLE_EQ(Value("strip.value"), 1.0);
    EXPECT_EQ(strips[0]->GetMeterGraphics().GetFrame(), 2);
    Param("level")->SetValue(7.5);
    EXPECT_TRUE(MatchesPanel("skin-meters-panel"));
}

TEST_F(SkinUIControls, PadsBindTheirAxesAndFollowTheMouse)
{
    ASSERT_TRUE(LoadFile("Pads.vuiml")) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    auto* click = Children<W::CGUIInvisibleParamPad>().front();
    auto* scratch = Children<W::CParamScratchPad>().front();
    auto* stick = Children<W::CGUIImageParamJoystick>().front();
    // The click pad disables its absent z; the scratch pad leaves an absent axis alone.
    EXPECT_TRUE(click->GetYControl().IsEnabled());
    EXPECT_FALSE(click->GetZControl().IsEnabled());
    EXPECT_FALSE(click->GetMouseControl().hasZ);
    EXPECT_FALSE(click->GetKeyboardControl().hasZ);
    EXPECT_TRUE(scratch->GetYControl().IsEnabled());
    EXPECT_TRUE(scratch->GetMouseControl().hasZ);
    EXPECT_EQ(scratch->GetPixelRangeX(), 100);
    EXPECT_EQ(Value("scratch.x_pixel_range"), 100.0);
    Param("scratch.z_pixel_range")->SetValue(30);
    EXPECT_EQ(scratch->GetPixelRangeZ(), 30);
    // "x_enabled" false: bound, but off.
    EXPECT_EQ(stick->GetXControl().GetParam(), Param("px"));
    EXPECT_FALSE(stick->GetXControl().IsEnabled());
    EXPECT_EQ(Value("stick.x_enabled"), 0.0);
    EXPECT_EQ(Value("click.y_enabled"), 1.0);
    // "v_margin" wins over "margin" for its direction only.
    EXPECT_EQ(stick->GetJoystickGraphics().GetHorizontalMargin(), 4);
    EXPECT_EQ(stick->GetJoystickGraphics().GetVerticalMargin(), 2);

    // Pressing the click pad jumps x and y to the point; dragging right and up moves them on.
    MouseOver(*click, 10, 30);
    Button(true);
    const double x0 = Param("px")->GetValue(), y0 = Param("py")->GetValue();
    EXPECT_NEAR(x0, 25, 3);
    EXPECT_NEAR(y0, 25, 3);
    EXPECT_NEAR(Value("click.x_value"), x0 / 100, 1e-9);
    MouseOver(*click, 20, 20);
    Button(false);
    EXPECT_GT(Param("px")->GetValue(), x0 + 15);
    EXPECT_GT(Param("py")->GetValue(), y0 + 15);
    EXPECT_EQ(Param("pz")->GetValue(), 50); // no z on this pad

    Param("px")->SetValue(50);
    Param("py")->SetValue(50);
    // A selection dragged on the zoom selector shows in white (no "color") and zooms x on release.
    auto* selector = Children<W::CGUIXYZoomSelector>().front();
    MouseOver(*selector, 5, 5);
    Button(true);
    MouseOver(*selector, 20, 25);
    EXPECT_TRUE(MatchesPanel("skin-pads-panel"));
    Button(false);
    EXPECT_NEAR(Param("zoom")->GetValue(), 2, 0.2); // about half the width selected
}

TEST_F(SkinUIControls, PadLengthsFollowTheElementsScaling)
{
    // A drag range is scaled by the element's scale factor, rounded half away from zero; the
    // joystick's thumb size is taken as written.
    ASSERT_TRUE(LoadText("<SKIN><MODEL><PARAM id='p'/><REQUIRED_OBJECTS object_ids='s.x_pixel_range'/></MODEL>"
                         "<XYZ_PARAM_SCRATCH_PAD id='s' x_param_id='p' x_pixel_range='101' y_pixel_range='-1'"
                         " scaling='2.5' width='5' height='5'/>"
                         "<XYZ_IMAGE_PARAM_JOYSTICK x_param_id='p' thumb_width='20' scaling='1.5' width='40' height='40'/>"
                         "</SKIN>"))
        << Boxes();
    W::CParamScratchPad* scratch = Children<W::CParamScratchPad>().front();
    EXPECT_EQ(scratch->GetPixelRangeX(), 253);
    EXPECT_EQ(scratch->GetPixelRangeY(), 40); // -1: the pad's own
    EXPECT_EQ(Value("s.x_pixel_range"), 253.0);
    W::CGUIImageParamJoystick* stick = Children<W::CGUIImageParamJoystick>().front();
    EXPECT_EQ(stick->GetJoystickGraphics().GetThumbSize().width, 20);
    EXPECT_FALSE(stick->GetMouseControl().hasZ);
    EXPECT_FALSE(stick->GetKeyboardControl().hasZ);
}

TEST_F(SkinUIControls, APanelOfButtonsDrawsAsItsReference)
{
    ASSERT_TRUE(LoadFile("Buttons.vuiml")) << Boxes();
    Param("mode")->SetValue(2); // the film strip's second frame
    EXPECT_TRUE(MatchesPanel("skin-buttons-panel"));
}

// An empty display id is looked up like any other: the load reports it as unknown.
TEST_F(SkinUIControls, AnEmptyDisplayIdIsReportedAsUnknown)
{
    EXPECT_FALSE(LoadText("<SKIN><MODEL><PARAM id='level'/></MODEL><IMAGE_PARAM_MENU_BUTTON param_id='level'"
                          " display_param_info_id='' positions_count='3' width='5' height='5'/></SKIN>"));
    Tests::PumpMessages();
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_NE(boxes[0].find("- error: : Unknown identifier (object does not exist)."), std::string::npos) << boxes[0];
}

TEST_F(SkinUIControls, FailingElementsAreReportedAndTheRestLoads)
{
    struct SCase
    {
        const char* element;
        bool loads;
        const char* report; // a text of the load report; null: no report
    };
    const SCase cases[] = {
        {"<IMAGE_PARAM_BUTTON param_id='nothing'/>", false,
         "- error: nothing: Unknown identifier (object does not exist)."},
        {"<IMAGE_ACTION_BUTTON action_id='noaction'/>", false, "noaction"},
        {"<IMAGE_PARAM_MENU_BUTTON param_id='level' display_param_info_id='nowhere'/>", false, "nowhere"},
        {"<IMAGE_PARAM_LINEAR_METER param_id='gone'/>", false, "gone"},
        {"<XYZ_PARAM_SCRATCH_PAD y_param_id='lost'/>", false, "lost"},
        {"<INVISIBLE_PARAM_MENU_BUTTON param_id='level' value_format='x1' width='5' height='5'/>", true,
         "- warning: INVISIBLE_PARAM_MENU_BUTTON, 'x1' : Invalid value format. Using default."},
        {"<XY_PARAM_PAD width='5' height='5'/>", true,
         "- warning: XY_PARAM_PAD, not connected to any parameter (x or y)"},
        {"<XYZ_PARAM_CLICK_PAD width='5' height='5'/>", true,
         "- warning: XYZ_PARAM_CLICK_PAD, not connected to any parameter (x, y or z)"},
        // Lengths that size a paint stay within a picture; the panel still draws.
        {"<IMAGE_PARAM_LINEAR_METER param_id='level' image='track.png' thumb_image='thumb.png'"
         " margin_before='99999999' margin_after='-3'/>",
         true, nullptr},
        {"<IMAGE_PARAM_METER param_id='level' image='meter.png' images_count='-5'/>", true, nullptr},
        {"<XYZ_IMAGE_PARAM_JOYSTICK margin='-7' thumb_width='1e12' width='5' height='5'/>", true,
         "- warning: XYZ_IMAGE_PARAM_JOYSTICK, not connected to any parameter (x, y or z)"},
    };
    const std::string data = std::string(VELMO_TEST_DATA_DIR) + "/Skins/Elements/";
    for (const char* picture : {"track.png", "thumb.png", "meter.png"})
    {
        std::ifstream in(data + picture, std::ios::binary);
        folder.WriteFile(picture, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    for (const SCase& c : cases)
    {
        boxes.clear();
        const bool loaded = LoadText(std::string("<SKIN show_warnings='true'><MODEL><PARAM id='level'/></MODEL>") +
                                     c.element + "<INVISIBLE_PARAM_KNOB param_id='level' width='5' height='5'/></SKIN>");
        EXPECT_EQ(loaded, c.loads) << c.element;
        Win32::UpdateWindow(widget.GetNativeHandle());
        Tests::PumpMessages();
        if (c.report == nullptr)
        {
            EXPECT_TRUE(boxes.empty()) << c.element << "\n" << Boxes();
            EXPECT_EQ(Children<W::CGUIInvisibleParamKnob>().size(), 1u) << c.element;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.element;
        EXPECT_NE(boxes[0].find(c.report), std::string::npos) << c.element << "\n" << boxes[0];
        if (!c.loads)
        {
            // Only the element's own link failed: the knob after it was bound.
            const std::size_t first = boxes[0].find("Unknown identifier");
            EXPECT_EQ(boxes[0].find("Unknown identifier", first + 1), std::string::npos) << boxes[0];
            continue;
        }
        ASSERT_EQ(Children<W::CGUIInvisibleParamKnob>().size(), 1u) << c.element;
        EXPECT_EQ(Children<W::CGUIInvisibleParamKnob>().front()->GetParamControl().GetParam(), Param("level"));
    }
    // The bad lengths stay within a picture.
    W::CImageJoystickGraphics& graphics = Children<W::CGUIImageParamJoystick>().front()->GetJoystickGraphics();
    EXPECT_EQ(graphics.GetHorizontalMargin(), 0);
    EXPECT_LE(graphics.GetThumbSize().width, 16384);
}

} // namespace

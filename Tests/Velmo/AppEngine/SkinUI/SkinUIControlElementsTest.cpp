// Image knobs and sliders, curve and surface graphs, grids and scales loaded from the test
// skins of Tests/Data/Skins/Controls into a window: their settings, their bindings to model
// objects, the objects they expose, real mouse input, their pictures; and failing elements.
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Support/SkinWindowFixture.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/Iterator.h"
#include "Velmo/GUIWidgets/ColorScaleGraphics.h"
#include "Velmo/GUIWidgets/CurveGraphics.h"
#include "Velmo/GUIWidgets/CurveGridRulers.h"
#include "Velmo/GUIWidgets/CurveOverTimeColorMap.h"
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"
#include "Velmo/GUIWidgets/GridGraphics.h"
#include "Velmo/GUIWidgets/RulerGraphics.h"
#include "Velmo/GUIWidgets/SkinLinearParamSlider.h"
#include "Velmo/GUIWidgets/SurfaceColorMap.h"
#include "Velmo/GUIWidgets/XYCurvesViewer.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"
#include "../../Graphics/ReferenceImage.h"
#include "SkinUIProbeSkin.h"
#include "Support/ContainedElementFailure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmo;
namespace W = Velmo::DataModel::GUIWidgets;

namespace
{

// Runs each test in a 180 x 48 window on a clock that moves only when told to, with helpers that
// find model objects by id and send mouse and key input through the platform layer.
class SkinUIControlElements : public Tests::CSkinWindowFixture
{
protected:
    SkinUIControlElements() : CSkinWindowFixture(180, 48) {}
    void SetUp() override
    {
        // The virtual clock goes on before the base setup and off after the base teardown, so
        // everything the base fixture does runs on the same clock.
        Win32::Testing::SetVirtualClock(true);
        CSkinWindowFixture::SetUp();
    }
    void TearDown() override
    {
        CSkinWindowFixture::TearDown();
        Win32::Testing::SetVirtualClock(false);
    }

    bool LoadControls(const char* name)
    {
        return LoadDataSkin("Controls", name);
    }
    // Gives null for an unknown id. `I` and `interfaceId` must name the same interface, because
    // the cast is not checked at run time.
    template <class I>
    I* Object(const char* id, const char* interfaceId)
    {
        Runtime::IDynamicObject* object = widget.GetSkinData().GetSkinModel().GetObjects().Find(id);
        return object != nullptr ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
    }
    DataModel::ICaptureParam* Param(const char* id)
    {
        return Object<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }
    // Moves the pointer to a point of `target`, in its own coordinates.
    void Mouse(GUI::ILightWidget& target, int x, int y)
    {
        // Three offsets are added: the client area's origin on the screen, the widget's position
        // in the client area, and the point itself. The point may lie outside the widget, as in a
        // drag that leaves it.
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(widget.GetNativeHandle(), &origin);
        const Core::C2DPoint at = target.GetPosition();
        Win32::Testing::MoveMouse(origin.x + at.x + x, origin.y + at.y + y);
        // The messages are handled before returning, so a caller can check the effect on its next
        // line.
        Tests::PumpMessages();
    }
    void Button(bool down)
    {
        // Presses or releases at the place where the last Mouse call left the pointer; a test has
        // to aim first.
        Win32::Testing::PressMouseButton(0, down);
        Tests::PumpMessages();
    }
    // A click that is never the second of a double click.
    void Click(int key)
    {
        // The clock moves before the press, so the gap also separates this click from a plain
        // Button press made just before it.
        Win32::Testing::AdvanceVirtualClock(1000);
        Win32::Testing::PressKey(key, true);
        Button(true);
        Button(false);
        // The modifier is held through both press and release, then let go so that it does not
        // affect later input.
        Win32::Testing::PressKey(key, false);
        Tests::PumpMessages();
    }
    testing::AssertionResult DrawsAs(const char* reference)
    {
        return MatchesPicture(reference, 16);
    }

};

// The steps share one loaded skin and build on each other: the pointer stays where the last step
// put it, and params keep the values they were given. Moving a step can change what the later ones
// prove.
TEST_F(SkinUIControlElements, ImageKnobsAndSlidersDrawTheirParamsAndMoveThemByMouse)
{
    ASSERT_TRUE(LoadControls("Knobs.vuiml")) << Boxes();
    // Checked apart from the load's result, since a skin can load and still report a warning.
    EXPECT_TRUE(boxes.empty()) << Boxes();
    // Compared before any input, while the params still have their defaults and no hover picture
    // is shown.
    EXPECT_TRUE(DrawsAs("skin-image-knobs-panel"));
    const auto knobs = Children<W::CGUIImageParamKnob>();
    const auto sliders = Children<W::CSkinLinearParamSlider>();
    ASSERT_EQ(knobs.size(), 2u);
    ASSERT_EQ(sliders.size(), 1u);
    // The child order has to match the skin's ids: knobs[0] is the one exposed as "knob", knobs[1]
    // the one exposed as "big".
    W::CGUIImageParamKnob& knob = *knobs[0];
    W::CGUIImageParamKnob& big = *knobs[1];
    W::CSkinLinearParamSlider& slider = *sliders[0];
    DataModel::ICaptureParam* gain = Param("gain");
    DataModel::ICaptureParam* wet = Param("wet");
    DataModel::ICaptureParam* pan = Param("pan");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(wet, nullptr);
    ASSERT_NE(pan, nullptr);

    // One frame of the four-frame strip; the four frames are the positions of the param, and
    // its default 1 of 0..3 shows frame 1.
    EXPECT_EQ(knob.GetGraphics()->GetSize(), Core::C2DSize(16, 16));
    EXPECT_EQ(knob.GetKnobGraphics().GetFramesCount(), 4);
    EXPECT_EQ(knob.GetKnobGraphics().GetFrame(), 1);
    EXPECT_EQ(knob.GetParamControl().GetParam(), gain);
    EXPECT_TRUE(knob.IsMouseSensitive());
    // The strip's transparent corner is its mouse mask: the mouse passes there.
    EXPECT_FALSE(knob.GetGraphics()->HitTest(Core::C2DPoint(1, 1)));
    EXPECT_TRUE(knob.GetGraphics()->HitTest(Core::C2DPoint(8, 8)));
    // "0" turns the fine-edit dialog off, "no" does not.
    EXPECT_TRUE(knob.GetMouseControl().fineEditEnabled);
    EXPECT_FALSE(big.GetMouseControl().fineEditEnabled);
    EXPECT_FALSE(big.GetKeyboardControl().fineEditEnabled);
    // Track 6 x 40 and thumb 12 x 5, both centred: the thumb's width, the track's height.
    EXPECT_EQ(slider.GetGraphics()->GetSize(), Core::C2DSize(12, 40));
    EXPECT_EQ(slider.GetParamControl().GetPositionsCount(), -1);
    // Exposed under the ids the skin refers to.
    EXPECT_EQ(Value("knob.default_keys_enabled"), 1.0);
    EXPECT_EQ(Value("big.default_keys_enabled"), 0.0);
    // The exposed value is a fraction of the range, not the param's own value: 1 in 0..3 gives
    // 1/3, while gain->GetValue() would give 1.
    EXPECT_NEAR(Value("knob.value"), 1.0 / 3, 1e-9);
    EXPECT_EQ(Value("knob.pushed"), 0.0);

    // The hover picture is found from "image" and "_hover" (knob_hover.png).
    Mouse(knob, 8, 8);
    EXPECT_EQ(knob.GetKnobGraphics().GetImageIndex(), 3);
    // 30 of 90 pixels up: a third of the range, one frame.
    Button(true);
    EXPECT_EQ(Value("knob.pushed"), 1.0);
    // From y = 8 to y = -22 is 30 pixels, and the end lies above the 16 pixel knob, so the drag
    // has to go on outside the widget. A third of the range of 3 is 1, which takes gain from 1 to
    // 2.
    Mouse(knob, 8, -22);
    Button(false);
    EXPECT_NEAR(gain->GetValue(), 2.0, 0.01);
    EXPECT_EQ(knob.GetKnobGraphics().GetFrame(), 2);
    // "ctrl" makes Ctrl the reset modifier.
    Mouse(knob, 8, 8);
    // The pointer had to come back over the knob first, as the drag ended above it. Gain stands at
    // 2 here, so a return to the default 1 can be seen.
    Click(Win32::VK_CONTROL);
    EXPECT_NEAR(gain->GetValue(), 1.0, 0.01);

    // At scaling 1.5 the 30 pixels of range become 45.
    const Core::C2DSize bigSize = big.GetSize();
    Mouse(big, bigSize.width / 2, bigSize.height / 2);
    Button(true);
    // 15 pixels of the scaled 45 are again a third of the range, which takes wet from 1 to 2.
    // Without the scaling, the same move would be half of 30 pixels and overshoot.
    Mouse(big, bigSize.width / 2, bigSize.height / 2 - 15);
    Button(false);
    EXPECT_NEAR(wet->GetValue(), 2.0, 0.01);
    // "Ctrl" is not "ctrl": Alt stays the reset modifier.
    Mouse(big, bigSize.width / 2, bigSize.height / 2);
    // Ctrl is tried while wet is still at 2, away from its default, so an unwanted reset would
    // show. The Alt click after it proves that a reset click does work at this point.
    Click(Win32::VK_CONTROL);
    EXPECT_NEAR(wet->GetValue(), 2.0, 0.01);
    Click(Win32::VK_MENU);
    EXPECT_NEAR(wet->GetValue(), 1.0, 0.01);
    // "1" does not reverse the wheel, "true" does.
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    // The pointer is still over `big` after the Alt click, and that click left wet at 1, the value
    // compared against here.
    EXPECT_GT(wet->GetValue(), 1.0);
    Mouse(slider, 6, 30);
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    // The same turn of +120 that raised wet lowers pan, which shows that this slider reverses the
    // wheel.
    EXPECT_LT(pan->GetValue(), 0.0);
    // A press on the track below the thumb jumps there.
    pan->SetValue(0.0);
    // Pan was put back to 0 because the wheel had already made it negative. The pointer is still
    // at y = 30 of 40, below the thumb, which sits in the middle at 0.
    Button(true);
    Button(false);
    EXPECT_LT(pan->GetValue(), -0.3);
}

// Checks the bindings and settings as loaded first, then writes through the exposed params and
// reads the result from the widgets. The order matters, as the writes change values that the table
// expects untouched.
TEST_F(SkinUIControlElements, GraphsAreBoundToTheirCurvesAndSurfaces)
{
    ASSERT_TRUE(LoadControls("Graphs.vuiml")) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(DrawsAs("skin-graphs-panel"));
    const auto curves = Children<W::CGUICurveViewer>();
    const auto xys = Children<W::CXYCurvesViewer>();
    const auto histories = Children<W::CGUICurveOverTimeColorMap>();
    const auto maps = Children<W::CGUISurfaceColorMap>();
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(xys.size(), 1u);
    ASSERT_EQ(histories.size(), 1u);
    ASSERT_EQ(maps.size(), 1u);
    auto* ramp = Object<DataModel::IConstCaptureCurve>("ramp", DataModel::InterfaceIds::ConstCaptureCurve);
    ASSERT_NE(ramp, nullptr);
    // Pointers are compared, so three different kinds of graph must show the very curve object
    // that the model holds under "ramp".
    EXPECT_EQ(curves[0]->GetControl().GetCurve(), ramp);
    EXPECT_EQ(xys[0]->GetXControl().GetCurve(), ramp);
    EXPECT_EQ(histories[0]->GetControl().GetCurve(), ramp);
    EXPECT_NE(xys[0]->GetYControl().GetCurve(), nullptr);
    EXPECT_EQ(maps[0]->GetControl().GetSurface(),
              Object<DataModel::IConstCaptureSurface>("plane", DataModel::InterfaceIds::ConstCaptureSurface));

    // Flags, styles, counts and exposed values are all turned into double so that they fit one
    // table; `what` tells which row failed.
    struct SCase
    {
        const char* what;
        double actual, expected;
    };
    W::CXYCurvesGraphics& xy = xys[0]->GetCurvesGraphics();
    // The actual values are read while the table is built, before the writes below. The XY graph
    // exposes an orientation under its x_curve but none of its own, and the -1 row checks that
    // absence.
    const SCase cases[] = {
        {"line style", double(curves[0]->GetCurveGraphics().GetGraphStyle()), 0},
        {"bargraph style", double(curves[1]->GetCurveGraphics().GetGraphStyle()), 1},
        {"anti_alias false", double(curves[0]->GetCurveGraphics().IsAntiAlias()), 0},
        {"x_positions_count on the x axis", double(curves[1]->GetControl().GetXConfig().GetPositionsCount()), 8},
        {"XY bargraph draws dots", double(xy.GetGraphStyle()), 0},
        {"XY points bounded", double(xy.GetPositionsCount()), 65536},
        {"history duration", double(histories[0]->GetDrawer().GetDuration()), 5000},
        {"history paused by \"1\"", double(histories[0]->GetDrawer().IsPaused()), 1},
        {"line.anti_alias", Value("line.anti_alias"), 0},
        {"line.orientation", Value("line.orientation"), 0},
        {"line.x_extra_pixels", Value("line.x_extra_pixels"), 0},
        {"xy.graph_style", Value("xy.graph_style"), 0},
        {"xy.x_curve.orientation", Value("xy.x_curve.orientation"), 0},
        {"no xy.orientation", Value("xy.orientation"), -1},
        {"history.paused", Value("history.paused"), 1},
        {"map.y_extra_pixels", Value("map.y_extra_pixels"), 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_FALSE(curves[0]->IsMouseSensitive()); // graphs show; they take no mouse unless asked

    // Writes through the exposures reach the drawers; counts stay bounded.
    ASSERT_NE(Param("xy.graph_style"), nullptr);
    Param("xy.graph_style")->SetValue(1);
    // The XY graph numbers its styles differently from the curve viewer: here 0 draws dots and 1
    // is the curve, while for a curve viewer 0 is the line and 1 the bargraph.
    EXPECT_EQ(xy.GetGraphStyle(), W::CXYCurvesGraphics::kCurve);
    ASSERT_NE(Param("xy.positions_count"), nullptr);
    Param("xy.positions_count")->SetValue(1e9);
    // 1e9 is cut to 65536, while the 100 written next is within the bounds and arrives unchanged.
    EXPECT_EQ(xy.GetPositionsCount(), 65536);
    Param("xy.positions_count")->SetValue(100);
    EXPECT_EQ(xy.GetPositionsCount(), 100);
    ASSERT_NE(Param("line.x_positions_count"), nullptr);
    Param("line.x_positions_count")->SetValue(1e9);
    EXPECT_EQ(curves[0]->GetControl().GetXConfig().GetPositionsCount(), 65536);
    Param("history.paused")->SetValue(0);
    // The table found the history paused, so the 0 just written is a real change and not the state
    // it was loaded with.
    EXPECT_FALSE(histories[0]->GetDrawer().IsPaused());
    // A sample rate of 1e9 samples at most four cells per pixel.
    EXPECT_LE(maps[0]->GetDrawer().GetCells().GetSize().width, 4 * 30);
}

// Covers two ways to describe an axis: grid, ruler and colour scale take a param's descriptor,
// while the curve grid and the x scale take a curve.
TEST_F(SkinUIControlElements, GridsAndScalesFollowTheirAxes)
{
    ASSERT_TRUE(LoadControls("Scales.vuiml")) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(DrawsAs("skin-scales-panel"));
    const auto grids = Children<W::CGUIGrid>();
    const auto curveGrids = Children<W::CGUICurveGridViewer>();
    const auto rulers = Children<W::CGUIRuler>();
    const auto colorScales = Children<W::CGUIColorScaleViewer>();
    const auto xScales = Children<W::CGUIXCurveRuler>();
    ASSERT_EQ(grids.size(), 1u);
    ASSERT_EQ(curveGrids.size(), 1u);
    ASSERT_EQ(rulers.size(), 1u);
    ASSERT_EQ(colorScales.size(), 1u);
    ASSERT_EQ(xScales.size(), 1u);
    DataModel::ICaptureParam* steps = Param("steps");
    ASSERT_NE(steps, nullptr);
    // Addresses are compared: the widgets must refer to the descriptor inside `steps` itself, not
    // to an equal copy. The grid's y axis was given none and stays null.
    EXPECT_EQ(grids[0]->GetXConfig().GetParamInfo(), &steps->GetInfo());
    EXPECT_EQ(grids[0]->GetYConfig().GetParamInfo(), nullptr);
    EXPECT_EQ(rulers[0]->GetConfig().GetParamInfo(), &steps->GetInfo());
    EXPECT_EQ(colorScales[0]->GetConfig().GetParamInfo(), &steps->GetInfo());
    EXPECT_EQ(curveGrids[0]->GetControl().GetCurve(),
              Object<DataModel::IConstCaptureCurve>("ramp", DataModel::InterfaceIds::ConstCaptureCurve));
    // The curve grid was matched to "ramp" just above, so equality with it ties the x scale to the
    // same curve.
    EXPECT_EQ(xScales[0]->GetControl().GetCurve(), curveGrids[0]->GetControl().GetCurve());
    EXPECT_EQ(rulers[0]->GetRulerGraphics().GetOrientation(), 0);
    EXPECT_FALSE(grids[0]->IsMouseSensitive());

    W::CGridGraphics& grid = grids[0]->GetGridGraphics();
    EXPECT_EQ(Value("grid.x_subdiv_count"), 1.0);
    EXPECT_EQ(Value("grid.y_subdiv_count"), 0.0);
    EXPECT_EQ(Value("grid.x_extra_pixels"), 0.0);
    Param("grid.y_subdiv_count")->SetValue(1e9);
    // The count was 0 before the write, and 1e9 is held at the same limit of 65536 as the
    // positions of the graphs.
    EXPECT_EQ(grid.GetYSubdivCount(), 65536);
    // The ruler's font, exposed once, in skin units.
    ASSERT_NE(Param("ruler.font_size"), nullptr);
    // The size is read first and raised by 2, so the check does not depend on the default font and
    // the write is sure to change it.
    const double size = Value("ruler.font_size");
    Param("ruler.font_size")->SetValue(size + 2);
    EXPECT_EQ(rulers[0]->GetRulerGraphics().GetFont().GetDescription().GetHeight(), int(size + 2));
}

// A failing element is reported and fails the load, while the elements after it are still
// built; the rest load quietly or with a warning.
TEST(SkinUIControlElementsFailures, AreReportedAndTheRestOfTheSkinLoads)
{
    // One row is one element put in a skin of its own, with the outcome of the load and the texts
    // expected in its report.
    struct SCase
    {
        const char* element;
        bool loads;
        const char* error;   // "" : no error
        const char* warning; // "" : no warning
    };
    // An id that is unknown or of the wrong kind fails the load, and so does a broken formula such
    // as '1+'. Missing pictures and numbers far out of range load without a word, and a grid with
    // no axis connected loads with a warning.
    const SCase cases[] = {
        {"<IMAGE_PARAM_KNOB param_id='gain' image='missing.png'/>", true, "", ""},
        {"<IMAGE_PARAM_SLIDER param_id='gain' image='missing.png' thumb_image='none.png'/>", true, "", ""},
        {"<IMAGE_PARAM_KNOB param_id='nothing'/>", false, "nothing: Unknown identifier", ""},
        {"<IMAGE_PARAM_SLIDER param_id='nothing'/>", false, "nothing: Unknown identifier", ""},
        {"<CURVE_GRAPH curve_id='nocurve'/>", false, "nocurve: Unknown identifier", ""},
        {"<XY_CURVES_GRAPH x_curve_id='ramp' y_curve_id='nocurve'/>", false, "nocurve", ""},
        {"<SURFACE_COLORMAP_2DPLOT surface_id='ramp'/>", false, "ramp", ""},
        {"<RULER param_info_id='nowhere'/>", false, "nowhere: Unknown identifier (object does not exist).", ""},
        // A param info id names a param's descriptor: the param itself or a string is another kind.
        {"<RULER param_info_id='name'/>", false, "name: Unknown parameter info identifier (wrong object type).", ""},
        {"<COLOR_SCALE param_info_id='gain'/>", false, "gain: Unknown parameter info identifier (wrong object type).",
         ""},
        {"<VIEW_3D><GRID_3D x_param_info_id='gain.info' y_param_info_id='name'/></VIEW_3D>", false,
         "name: Unknown parameter info identifier (wrong object type).", nullptr},
        {"<IMAGE_PARAM_MENU_BUTTON param_id='gain' display_param_info_id='name'/>", false,
         "name: Unknown parameter info identifier (wrong object type).", nullptr},
        {"<COLOR_SCALE param_info_id='gain.info'/>", true, "", ""},
        {"<CURVE_YSCALE curve_id='gain'/>", false, "gain", ""},
        {"<GRID/>", true, "", "GRID, not connected to any parameter information (x or y)"},
        {"<GRID y_param_info_id='gain.info'/>", true, "", ""},
        {"<IMAGE_PARAM_KNOB param_id='gain' scaling='1+'/>", false, "'1+' is an invalid formula.", ""},
        {"<IMAGE_PARAM_KNOB param_id='gain' images_count='99999999999' pixel_range='1e300'/>", true, "", ""},
        {"<IMAGE_PARAM_SLIDER param_id='gain' margin_before='2147483647' margin_after='2147483647'"
         " thumb_h_center='-99999999' positions_count='-7' height='1e12'/>",
         true, "", ""},
        {"<XY_CURVES_GRAPH positions_count='-5' line_width='1e308' x_zoom='x'/>", true, "", ""},
        {"<CURVE_OVER_TIME_COLOR_MAP duration_ms='-1' sample_rate='nan' width='1e12'/>", true, "", ""},
        {"<GRID x_param_info_id='gain.info' x_subdiv_count='2147483647' line_width='-3'/>", true, "", ""},
    };
    // The three objects that rows can refer to. Ids such as 'nothing' or 'nocurve' are unknown
    // because they are not here, while surface_id='ramp' and curve_id='gain' name objects that
    // exist but are of another kind. 'gain.info' is the descriptor that comes with the param.
    const char* model = "<PARAM id='gain'/><STRING id='name'/><FORMULA_CURVE id='ramp' formula='x'/>";
    for (const SCase& c : cases)
        Tests::ExpectElementFailureContained(model, c.element, c.loads, c.error, c.warning);
}

} // namespace

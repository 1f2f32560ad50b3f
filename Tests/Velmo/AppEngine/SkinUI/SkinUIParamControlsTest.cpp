/*
 * Loads small skins whose PROBE elements pass their attributes to the parameter-control and
 * curve-viewer steps, then checks both the controls and the skin objects published under the
 * element's id. Those objects work in both directions: a control's state is read through them, and
 * writing them changes the control or its bound parameter. The controls are declared before the
 * skin fixture, so the fixture is destroyed first.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"

#include <gtest/gtest.h>

#include "SkinUIProbeSkin.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/CurveViewerControl.h"

namespace
{

using namespace Velmo;

TEST(SkinUIParamControls, ValueAndCapturingObjectsAndFineRatio)
{
    DataModel::Controls::CParamControl knob, plain;
    Tests::SProbeSkin f;
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='gain' max='1'/></MODEL>"
                       "<PROBE id='k' fine_ratio='4' value.name='Knob value'/><PROBE/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& attributes) {
                           // The element without an id goes to the second knob, which shows the
                           // defaults.
                           const bool named = attributes.GetValue("id") != nullptr;
                           return AppEngine::SkinUI::ApplyDraggableParamControlAttributes(h, named ? knob : plain,
                                                                                          attributes, "");
                       }))
        << f.Messages(0);
    EXPECT_EQ(knob.GetFineFactor(), 4);
    EXPECT_EQ(plain.GetFineFactor(), 10);
    auto* gain = f.Find<DataModel::ICaptureParam>("gain", DataModel::InterfaceIds::CaptureParam);
    // k.value forwards to the parameter bound here, so 0.75 written to it arrives in gain, and
    // 0.25 written to gain is read back from it.
    knob.SetParam(gain);

    auto* value = f.Find<DataModel::ICaptureParam>("k.value", DataModel::InterfaceIds::CaptureParam);
    auto* capturing = f.Find<DataModel::IConstCaptureParam>("k.capturing", DataModel::InterfaceIds::ConstCaptureParam);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(capturing, nullptr);
    EXPECT_EQ(value->GetInfo().GetType(), 1);
    EXPECT_STREQ(value->GetInfo().GetName(), "Knob value");
    // Without a capturing.name attribute the object's name is its full id.
    EXPECT_STREQ(capturing->GetInfo().GetName(), "k.capturing");
    value->SetValue(0.75);
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.75);
    gain->SetValue(0.25);
    EXPECT_DOUBLE_EQ(value->GetValue(), 0.25);
    knob.BeginCapture();
    // The object follows the knob's capture state, 1 between BeginCapture and EndCapture and 0
    // after.
    EXPECT_EQ(capturing->GetValue(), 1);
    knob.EndCapture();
    EXPECT_EQ(capturing->GetValue(), 0);
    knob.SetParam(nullptr); // the knob outlives the skin's model
}

TEST(SkinUIParamControls, CurveViewerAxesAndOrientation)
{
    // One viewer per PROBE, in document order: the orientation word is compared exactly.
    DataModel::Controls::CCurveViewer viewers[3];
    int next = 0;
    Tests::SProbeSkin f;
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                       "<PROBE id='c' orientation='vertical' x_zoom='2' y_reverse='true' orientation.name='Up'/>"
                       "<PROBE orientation='Vertical' x_positions_count='4'/>"
                       "<PROBE id='d' a_x_offset='0.5'/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& attributes) {
                           // Read before the call, because next++ below is an argument too and C++
                           // does not fix the order in which arguments are evaluated. The steps
                           // run with next at 0, 1 and 2, and only the last uses the prefix a_.
                           const bool last = next == 2;
                           // The elements' name for the step, and the viewers' own.
                           const auto apply = next == 1 ? AppEngine::SkinUI::ApplyCurveViewerAxisAttributes
                                                        : AppEngine::SkinUI::ApplyCurveViewAttributes;
                           return apply(h, viewers[next++], attributes, last ? "a_" : "");
                       }))
        << f.Messages(0);
    EXPECT_TRUE(viewers[0].IsVertical());
    EXPECT_DOUBLE_EQ(viewers[0].GetXConfig().GetZoom(), 2);
    EXPECT_TRUE(viewers[0].GetYConfig().IsReverse());
    EXPECT_FALSE(viewers[0].GetXConfig().IsReverse());
    EXPECT_FALSE(viewers[1].IsVertical());
    EXPECT_EQ(viewers[1].GetXConfig().GetPositionsCount(), 4);
    EXPECT_DOUBLE_EQ(viewers[2].GetXConfig().GetOffset(), 0.5);

    auto* orientation = f.Find<DataModel::ICaptureParam>("c.orientation", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(orientation, nullptr);
    EXPECT_STREQ(orientation->GetInfo().GetName(), "Up");
    EXPECT_EQ(orientation->GetValue(), 1);
    // Writing 0 turns the viewer horizontal again, so the object still drives the control after
    // loading.
    orientation->SetValue(0);
    EXPECT_FALSE(viewers[0].IsVertical());
    EXPECT_NE(f.Find<DataModel::ICaptureParam>("c.x_zoom", DataModel::InterfaceIds::CaptureParam), nullptr);
    // The prefix becomes part of the object id, and the object exists although this element has no
    // orientation attribute.
    EXPECT_NE(f.Find<DataModel::ICaptureParam>("d.a_orientation", DataModel::InterfaceIds::CaptureParam), nullptr);
}

} // namespace

#include "Velmo/AppEngine/SkinUI/SkinUIParamControls.h"

#include <gtest/gtest.h>

#include "SkinUIProbeSkin.h"
#include "Velmo/Audio/Plugin/GUI/ParamControl.h"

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
                           const bool named = attributes.GetValue("id") != nullptr;
                           return AppEngine::SkinUI::ApplyDraggableParamControlAttributes(h, named ? knob : plain,
                                                                                          attributes, "");
                       }))
        << f.Messages(0);
    EXPECT_EQ(knob.GetFineFactor(), 4);
    EXPECT_EQ(plain.GetFineFactor(), 10);
    auto* gain = f.Find<DataModel::ICaptureParam>("gain", DataModel::InterfaceIds::CaptureParam);
    knob.SetParam(gain);

    auto* value = f.Find<DataModel::ICaptureParam>("k.value", DataModel::InterfaceIds::CaptureParam);
    auto* capturing = f.Find<DataModel::IConstCaptureParam>("k.capturing", DataModel::InterfaceIds::ConstCaptureParam);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(capturing, nullptr);
    EXPECT_EQ(value->GetInfo().GetType(), 1);
    EXPECT_STREQ(value->GetInfo().GetName(), "Knob value");
    EXPECT_STREQ(capturing->GetInfo().GetName(), "k.capturing");
    value->SetValue(0.75);
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.75);
    gain->SetValue(0.25);
    EXPECT_DOUBLE_EQ(value->GetValue(), 0.25);
    knob.BeginCapture();
    EXPECT_EQ(capturing->GetValue(), 1);
    knob.EndCapture();
    EXPECT_EQ(capturing->GetValue(), 0);
    knob.SetParam(nullptr); // the knob outlives the skin's model
}

} // namespace

#include "Velmo/AppEngine/SkinUI/SkinUIExposures.h"

#include <gtest/gtest.h>

#include "SkinUIProbeSkin.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"

namespace
{

using namespace Velmo;

TEST(SkinUIExposures, PushedStateIsAWritableParam)
{
    DataModel::GUIWidgets::CPushableWidgetState state(nullptr), unnamed(nullptr);
    Tests::SProbeSkin f;
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL><PROBE id='btn'/><PROBE/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const auto& attributes) {
                           return AppEngine::SkinUI::ExposePushedState(
                               h, attributes.GetValue("id") != nullptr ? state : unnamed, attributes);
                       }))
        << f.Messages(0);
    auto* pushed = f.Find<DataModel::ICaptureParam>("btn.pushed", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->GetValue(), 0);
    pushed->SetValue(1);
    EXPECT_TRUE(state.IsPushed());
    std::unique_ptr<char[]> text(pushed->GetValueAsText());
    EXPECT_STREQ(text.get(), "down");
    state.SetPushed(false);
    EXPECT_EQ(pushed->GetValue(), 0);
}

} // namespace

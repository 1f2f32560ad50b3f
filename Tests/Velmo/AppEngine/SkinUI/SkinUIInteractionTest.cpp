#include "Velmo/AppEngine/SkinUI/SkinUIInteraction.h"

#include <gtest/gtest.h>

#include "../../GUI/Win32TestHelpers.h"
#include "Platform/Win32/Win32Testing.h"
#include "SkinUIProbeSkin.h"
#include "Support/FunctionCommand.h"
#include "Velmo/GUI/Widget.h"

namespace
{

using namespace Velmo;
using namespace Velmo::Win32;

struct CInputWidget : GUI::CWidget
{
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return CreateChildWindow(parent.GetNativeHandle(), false, true, 0);
    }
};

TEST(SkinUIInteraction, AttributesAndInputDerivedObjects)
{
    Testing::ResetInput();
    Tests::Recorder recorder;
    HWND top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, {0, 0, 200, 100});
    CInputWidget widget;
    ASSERT_TRUE(widget.CreateChildWindow(top, false, true, 0));
    SetWindowPos(widget.GetNativeHandle(), nullptr, 10, 10, 100, 50, SWP_NOZORDER | SWP_SHOWWINDOW);

    Tests::SProbeSkin f;
    f.handler.SetPixelScaleFactor(2);
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                       "<PROBE id='w' opacity='50%' visible='true'/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& attributes) {
                           return AppEngine::SkinUI::ApplyInteractionAttributes(h, widget, attributes, false, nullptr);
                       }))
        << f.Messages(0);
    EXPECT_FLOAT_EQ(widget.GetOpacity(), 0.5f);
    EXPECT_FALSE(widget.IsMouseSensitive()); // no flag, no drag source, no attribute
    auto value = [&](const char* id) {
        auto* param = f.Find<DataModel::IConstCaptureParam>(id, DataModel::InterfaceIds::ConstCaptureParam);
        return param != nullptr ? param->GetValue() : -1.0;
    };
    EXPECT_DOUBLE_EQ(value("w.opacity"), 0.5);
    auto* opacity = f.Find<DataModel::ICaptureParam>("w.opacity", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(opacity, nullptr);
    opacity->SetValue(0.25);
    EXPECT_FLOAT_EQ(widget.GetOpacity(), 0.25f);

    widget.SetMouseSensitive(true);
    int wheelDown = 0;
    Tests::CFunctionCommand countDown([&] { ++wheelDown; });
    auto* down = f.Find<Core::IEventProvider>("w.mouse_wheel_down", DataModel::InterfaceIds::EventProvider);
    ASSERT_NE(down, nullptr);
    down->AddListener(countDown);
    Testing::MoveMouse(30, 20); // (20, 10) in the widget
    Tests::PumpMessages();
    EXPECT_DOUBLE_EQ(value("w.mouse_position.x"), 10);
    EXPECT_DOUBLE_EQ(value("w.mouse_position.y"), 5);
    Testing::PressMouseButton(0, true);
    Testing::PressMouseButton(1, true);
    Tests::PumpMessages();
    EXPECT_DOUBLE_EQ(value("w.mouse_down"), 3);
    Testing::PressMouseButton(0, false);
    Testing::PressMouseButton(1, false);
    Tests::PumpMessages();
    EXPECT_DOUBLE_EQ(value("w.mouse_down"), 0);
    SetFocus(widget.GetNativeHandle());
    Testing::TurnMouseWheel(-240);
    Tests::PumpMessages();
    EXPECT_EQ(wheelDown, 2);
    down->RemoveListener(countDown);
    Testing::ResetInput();
    DestroyWindow(top);
}

} // namespace

/*
 * Queues open commands for two child widgets and a frame window, runs the handler's default open
 * list, then reads the resulting native windows back through Win32. The root state supplies the
 * parent widget, and the handler's record of the last widget made in an element tells the next one
 * which sibling to follow.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"

#include <gtest/gtest.h>

#include "../../GUI/Win32TestHelpers.h"
#include "SkinUIProbeSkin.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/Widget.h"

namespace
{

using namespace Velmo;
using namespace Velmo::Win32;

struct CChildWidget : GUI::CWidget
{
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return CreateChildWindow(parent.GetNativeHandle(), false, false, 0);
    }
};

TEST(SkinUIOpenCommands, WidgetsAndWindowsOpenUnderTheirHostInOrder)
{
    Tests::Recorder recorder;
    HWND top = Tests::CreateRecordingWindow(&recorder, nullptr, 0, {0, 0, 200, 100});
    CChildWidget parent, first, second;
    ASSERT_TRUE(parent.CreateChildWindow(top, false, false, 0));
    GUI::CFrameWindow window;

    Tests::SProbeSkin f;
    auto& h = f.handler;
    AppEngine::CSkinUIElementsHandler::CHandlerState root;
    root.widget = &parent;
    h.SetRootState(root);
    AppEngine::SkinUI::AddOpenWidgetCommand(h, first); // placed by default: no sibling yet
    h.PushWidgetEntry({nullptr, &first, nullptr, nullptr});
    h.PopWidgetEntry(); // "first" is now the last widget made in the root element
    AppEngine::SkinUI::AddOpenWidgetCommand(h, second);
    AppEngine::SkinUI::AddOpenWindowCommand(h, window);
    h.SetPartialBuild(true);
    GUI::CFrameWindow ignored;
    AppEngine::SkinUI::AddOpenWindowCommand(h, ignored); // a partial build queues nothing
    h.SetPartialBuild(false);

    EXPECT_TRUE(h.GetDefaultOpenList().Execute());
    EXPECT_EQ(GetParent(first.GetNativeHandle()), parent.GetNativeHandle());
    EXPECT_EQ(GetParent(second.GetNativeHandle()), parent.GetNativeHandle());
    // GW_HWNDNEXT is the sibling just below in z-order, so this shows that the second widget
    // directly follows the first.
    EXPECT_EQ(GetWindow(first.GetNativeHandle(), GW_HWNDNEXT), second.GetNativeHandle());
    EXPECT_NE(window.GetNativeHandle(), nullptr);
    EXPECT_EQ(ignored.GetNativeHandle(), nullptr);
    // A failed expectation above does not stop the test, so the handle is checked again here.
    if (window.GetNativeHandle() != nullptr)
        DestroyWindow(window.GetNativeHandle());
    // Destroying the top window also destroys its child windows, while the widget objects behind
    // them still exist.
    DestroyWindow(top);
}

} // namespace

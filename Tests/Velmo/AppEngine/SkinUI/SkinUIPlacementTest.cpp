// Placing widgets and windows: light widgets join their parent or get a native window of their
// own, cells join the current group, windows open an empty cell level.
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"

#include <gtest/gtest.h>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/Layout/GroupLayoutCell.h"

#include "../../GUI/LightWidgetTestHelpers.h"
#include "../../GUI/Win32TestHelpers.h"

namespace
{

using namespace Velmo;
using Handler = AppEngine::CSkinUIElementsHandler;

// Answers each GetSkinUI call with the one skin UI it was given. It keeps a reference, so that UI
// must outlive it.
struct SPlacementProvider : AppEngine::ISkinUIProvider
{
    explicit SPlacementProvider(AppEngine::ISkinUI& ui) : ui(ui) {}
    AppEngine::ISkinUI* GetSkinUI(Core::IMessageLog*, AppEngine::CSkinParser*) override { return &ui; }
    AppEngine::ISkinUI& ui;
};

// Builds a factory around one root cell and one light parent widget, without reading any skin
// text. Members are destroyed in reverse order of declaration: the factory goes before the
// provider, UI, parser and log whose addresses it was given, and the parent and root cell go last.
struct SPlacement
{
    Layout::CGroupLayoutCell root{0, 0, 0, 0, 0, Layout::CGroupLayoutCell::kColumn};
    GUI::Testing::CTestWidget parent{Core::C2DSize(100, 100)};
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    SPlacementProvider provider{ui};
    AppEngine::CSkinUIFactory factory{&log, &parser, &provider, nullptr, nullptr};
    Handler& handler = factory.GetHandler();

    // The root state plays the enclosing element: new cells join root and new light widgets join
    // parent, unless lightMode is false and they get a native host.
    explicit SPlacement(bool lightMode)
    {
        Handler::CHandlerState state;
        state.rootCell = &root;
        state.lightWidget = &parent;
        state.lightMode = lightMode;
        handler.SetRootState(state);
    }
    ~SPlacement()
    {
        // The handler is reset first, while the cells and widgets its state points to still exist.
        handler.Reset();
        parent.RemoveAllChildren();
        root.RemoveAllChildren(); // the cells go before the widgets they lay out
        ui.Clear();
    }
};

// Adds light widgets with light mode on and then off. In both modes AddLightWidget leaves a widget
// entry and a cell entry on the handler's stacks, so the caller must pop both before adding a
// sibling.
TEST(SkinUIPlacement, LightWidgetsShareTheirParentInLightModeOnly)
{
    const Containers::CNamedAttributes none;
    {
        SPlacement p(true);
        auto* first = new GUI::Testing::CTestWidget(Core::C2DSize(10, 10));
        auto* second = new GUI::Testing::CTestWidget(Core::C2DSize(10, 10));
        first->SetSize(Core::C2DSize(30, 20));
        ASSERT_TRUE(AppEngine::SkinUI::AddLightWidget(p.handler, first, none, {}, 1));
        EXPECT_EQ(first->GetParent(), &p.parent);
        EXPECT_EQ(p.handler.GetCurrentWidgetEntry().lightWidget, first);
        ASSERT_NE(p.handler.GetCurrentCell(), nullptr);
        EXPECT_EQ(p.handler.GetCurrentCell()->GetParent(), &p.root);
        p.handler.PopWidgetEntry();
        p.handler.PopCellEntry();
        // With both entries popped the current level is the root again; without the pops this
        // widget would be added inside the first one.
        ASSERT_TRUE(AppEngine::SkinUI::AddLightWidget(p.handler, second, none, {}, 1));
        EXPECT_EQ(second->GetParent(), &p.parent); // siblings in document order
        p.handler.PopWidgetEntry();
        p.handler.PopCellEntry();
    }
    {
        // Light mode off, or a system widget: a native window of its own hosts it.
        SPlacement p(false);
        auto* widget = new GUI::Testing::CTestWidget(Core::C2DSize(10, 10));
        ASSERT_TRUE(AppEngine::SkinUI::AddLightWidget(p.handler, widget, none, {}, 1)); // the adapter owns it
        // In a native host the widget is a root, so it has no light parent and is reached through
        // the adapter.
        EXPECT_EQ(widget->GetParent(), nullptr);
        auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(p.handler.GetCurrentWidgetEntry().widget);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->GetRootWidget(), widget);
        EXPECT_EQ(p.handler.GetCurrentWidgetEntry().lightWidget, widget); // nested elements join it
        p.handler.PopWidgetEntry();
        p.handler.PopCellEntry();
    }
}

} // namespace

/*
 * Checks the nesting bookkeeping that CSkinUIElementsHandler keeps while skin elements are built,
 * and the item slots of CSkinUICollectionItemFactory. Widget entries, cells and open lists are
 * pushed as an element opens and popped as it closes, and the root state shows through again once
 * the stacks are empty. Creation records travel the other way, from a closing child up to its
 * parent. FinishParsing ends a build by running queued commands and switching the root cells'
 * layouts. No skin is parsed: the tests call the handler directly with placeholder pointers and
 * bare layout cells.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

#include <gtest/gtest.h>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Windows/SkinUICollectionItemFactory.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/Layout/GroupLayoutCell.h"

namespace
{

using namespace Velmo;
using AppEngine::CSkinUIElementsHandler;
using SWidgetEntry = CSkinUIElementsHandler::SWidgetEntry;

// Distinct addresses standing for GUI objects; never dereferenced.
char guiObjects[8];
// The index must stay within 0 to 7. Window(1) and Widget(1) share one address and differ only in
// type, so a mix-up of window and widget shows only where their indices differ.
GUI::IWindow* Window(int i) { return reinterpret_cast<GUI::IWindow*>(&guiObjects[i]); }
GUI::IWidget* Widget(int i) { return reinterpret_cast<GUI::IWidget*>(&guiObjects[i]); }
GUI::ILightWidget* Light(int i) { return reinterpret_cast<GUI::ILightWidget*>(&guiObjects[i]); }

struct SHandlerFixture
{
    // Declared first because the members below take its address: it is built before them and
    // destroyed after them.
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    CSkinUIElementsHandler handler{&log, &parser, &ui, nullptr, nullptr};

    // Index 0 is taken by the root entry, so tests number their own objects from 1 to tell them
    // from the root's.
    SHandlerFixture()
    {
        CSkinUIElementsHandler::CHandlerState root;
        root.window = Window(0);
        root.widget = Widget(0);
        handler.SetRootState(root);
    }
};

TEST(SkinUIElementsHandler, CreationRecordNamesTheLastWindowAndWidgetMadeInside)
{
    SHandlerFixture f;
    auto& h = f.handler;
    // A parent element with its own window and widget.
    h.PushWidgetEntry({Window(1), Widget(1), nullptr, nullptr});
    // A child that made its own window: the parent's record names it.
    h.PushWidgetEntry({Window(2), Widget(2), Light(2), nullptr});
    h.PopWidgetEntry();
    EXPECT_EQ(h.GetCurrentCreationRecord().lastWindow, Window(2));
    EXPECT_EQ(h.GetCurrentCreationRecord().lastWidget, Widget(2));
    EXPECT_EQ(h.GetCurrentCreationRecord().lastLightWidget, Light(2));

    // A child reusing the parent's window and widget, inside which a grandchild made
    // window 3 and widget 4: the parent takes the child's own record.
    h.PushWidgetEntry({Window(1), Widget(1), nullptr, nullptr});
    // Window 3 and widget 4 have different indices, so swapped record fields would fail the checks
    // below. The first pop hands 3 and 4 to the child's record. The second finds the child's entry
    // equal to the parent's and passes that record on instead of window 1 and widget 1.
    h.PushWidgetEntry({Window(3), Widget(4), nullptr, nullptr});
    h.PopWidgetEntry();
    h.PopWidgetEntry();
    EXPECT_EQ(h.GetCurrentCreationRecord().lastWindow, Window(3));
    EXPECT_EQ(h.GetCurrentCreationRecord().lastWidget, Widget(4));

    // The parent closes: the root record names the parent's window and widget.
    h.PopWidgetEntry();
    // Depth 0 still leaves a current entry, the one set by SetRootState. The root creation record
    // is likewise never popped, so its depth stays 1 even after a surplus pop.
    EXPECT_EQ(h.GetWidgetDepth(), 0u);
    EXPECT_EQ(h.GetCurrentCreationRecord().lastWindow, Window(1));
    EXPECT_EQ(h.GetCurrentCreationRecord().lastWidget, Widget(1));
    EXPECT_EQ(h.GetCurrentWidgetEntry(), (SWidgetEntry{Window(0), Widget(0), nullptr, nullptr}));
    h.PopWidgetEntry(); // empty: nothing happens
    EXPECT_EQ(h.GetCreationRecordDepth(), 1u);
}

TEST(SkinUIElementsHandler, WindowEndClosesTwoLevelsAndItsOpenList)
{
    SHandlerFixture f;
    auto& h = f.handler;
    AppEngine::SkinUI::CWidgetOpenList windowList;
    const CSkinUIElementsHandler::SFontEntry font;
    // A window element: its open list, the window level and the content level.
    h.PushOpenList(&windowList);
    // Each level pushes one cell and one widget entry, so the single EndWindow call has to take
    // two of each off, plus the open list pushed once before the loop.
    for (int level = 0; level < 2; ++level)
    {
        h.PushCell(nullptr, font, 0.0, 0x112233);
        h.PushWidgetEntry({Window(1), nullptr, nullptr, nullptr});
    }
    EXPECT_EQ(h.GetCurrentOpenList(), &windowList);
    EXPECT_EQ(h.GetCurrentTextColor(), 0x112233u);
    EXPECT_TRUE(h.EndWindow());
    EXPECT_EQ(h.GetCellDepth(), 0u);
    EXPECT_EQ(h.GetWidgetDepth(), 0u);
    EXPECT_EQ(h.GetCurrentTextColor(), 0u);
    EXPECT_EQ(h.GetCurrentOpenList(), &h.GetDefaultOpenList());
}

TEST(SkinUIElementsHandler, PartialBuildCompletesWithoutOpening)
{
    SHandlerFixture f;
    auto& h = f.handler;
    h.SetPartialBuild(true);
    int ran = 0;
    struct SCommand : Core::TIReturnCommand<bool>
    {
        explicit SCommand(int& ran) : ran(ran) {}
        // Counts through a reference to the test's local, so the result can be read without
        // touching the command after it was handed over.
        bool Execute() override { return ++ran, true; }
        int& ran;
    };
    h.AddPostOpenCommand(new SCommand(ran));
    EXPECT_TRUE(h.FinishParsing());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(h.GetCompletedOpenList(), nullptr);
}

TEST(SkinUIElementsHandler, CompletionSwitchesTheRootLayoutsAndScalesByTheCurrentCell)
{
    for (const bool rootEnabled : {true, false})
    {
        SCOPED_TRACE(rootEnabled);
        CoreUtilities::CMemMessageLog log;
        AppEngine::CSkinParser parser{&log};
        AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
        CSkinUIElementsHandler handler{&log, &parser, &ui, nullptr, nullptr};
        Layout::CGroupLayoutCell root(-1, -1, 0, 0, 0, 1);
        Layout::CGroupLayoutCell window(-1, -1, 0, 0, 0, 1);
        root.SetScaling(2.0);
        // The root starts in the opposite state, so the final check passes only if FinishParsing
        // really switched it. The further root cell starts off and must end on in both runs,
        // whatever the root's setting.
        root.SetLayoutEnabled(!rootEnabled, false);
        window.SetLayoutEnabled(false, false);
        CSkinUIElementsHandler::CHandlerState state;
        state.rootCell = &root;
        handler.SetRootState(state);
        handler.SetRootLayoutEnabled(rootEnabled);
        handler.SetPixelScaleFactor(1.5);
        // No cell is pushed, so the root cell is the current one: 1.5 * 2.0 = 3.0.
        EXPECT_DOUBLE_EQ(handler.GetPixelScaleFactor(), 3.0); // own factor times the cell's scaling
        handler.AddFurtherRootCell(&window);

        EXPECT_TRUE(handler.FinishParsing());
        EXPECT_EQ(root.IsLayoutEnabled(), rootEnabled);
        EXPECT_TRUE(window.IsLayoutEnabled());
    }
}

TEST(SkinUICollectionItemFactory, BatchesSuspendTheCellLayoutAndStatesFollowTheSlots)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    Layout::CGroupLayoutCell cell(-1, -1, 0, 0, 0, 1);
    cell.SetLayoutEnabled(true, false);
    CSkinUIElementsHandler::CHandlerState state;
    state.rootCell = &cell;
    AppEngine::CSkinUICollectionItemFactory items(&ui, nullptr, nullptr, state, nullptr);
    EXPECT_EQ(items.GetModel(), &ui.GetSkinModel());

    items.BeginUpdate(); // the cell stays off while a batch of items is built
    EXPECT_FALSE(cell.IsLayoutEnabled());
    // Makes two empty slots, 0 and 1, with start states 0 to 2. The state at index 2 has no root
    // cell yet, as no item has been built before it.
    items.PrepareResize(2);
    EXPECT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items.GetItem(1), nullptr);
    EXPECT_EQ(items.GetStartState(2).rootCell, nullptr); // one start state more than slots
    Containers::CNamedAttributes variables;
    EXPECT_FALSE(items.CreateItem(5, "x", variables)); // beyond the slots
    // The argument is a change in count, not a new count: 2 - 1 = 1. With -5 the result would be
    // -4, so the count stays at 1 rather than dropping to 0.
    items.FinishResize(-1);
    EXPECT_EQ(items.GetCount(), 1);
    items.FinishResize(-5); // never below zero
    EXPECT_EQ(items.GetCount(), 1);
    // Slot 0 exists but holds no item and slot 7 does not exist; both give null.
    EXPECT_EQ(items.ReleaseItem(0), nullptr);
    EXPECT_EQ(items.ReleaseItem(7), nullptr);
    items.EndUpdate(true);
    EXPECT_TRUE(cell.IsLayoutEnabled());
    // The first start state is the one passed to the constructor, and it outlasts the resizing.
    EXPECT_EQ(items.GetStartState(0).rootCell, &cell);
}

} // namespace

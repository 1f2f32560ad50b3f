/*
 * Checks how windows made without a widget are presented as IWidget objects, and the free
 * functions that work on plain window handles. GetWidgetFromWindow creates an adapter on the first
 * request and returns the same one afterwards; the adapter goes with its window, or earlier if it
 * is deleted. The fixture supplies one top-level window whose messages a Recorder logs, and a
 * test's handler sees each message before default processing. Recorders have to live longer than
 * the windows that report to them.
 */
#include "Velmo/GUI/WidgetAdapter.h"
#include "Velmo/GUI/WidgetIterator.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowFunctions.h"

#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WidgetAdapterTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::Win32;
using Velmo::Tests::Recorder;

namespace
{
// Gives each test a visible 200 x 100 top-level window. The recorder is a member because messages
// still reach it while TearDown destroys the window, and the IsWindow check is there for tests
// that destroy it themselves.
class WidgetAdapter : public ::testing::Test
{
protected:
    void SetUp() override { top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 200, 100}); }
    void TearDown() override
    {
        if (IsWindow(top))
            DestroyWindow(top);
        Tests::PumpMessages();
    }

    Recorder recorder;
    HWND top = nullptr;
};
} // namespace

TEST_F(WidgetAdapter, ForeignWindowsGetOneAdapterThatGoesWithTheWindow)
{
    // The count covers adapters beyond this test, so the checks compare with this starting value
    // instead of fixed numbers.
    const int before = CWidgetAdapter::GetAdapterCount();
    EXPECT_EQ(GetWidgetFromWindow(nullptr), nullptr);
    IWidget* adapter = GetWidgetFromWindow(top);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(GetWidgetFromWindow(top), adapter);
    EXPECT_TRUE(IsWidgetWindow(top));
    EXPECT_EQ(CWidgetAdapter::GetAdapterCount(), before + 1);
    EXPECT_EQ(adapter->GetSize(), Core::C2DSize(200, 100));
    // Messages still reach the window's own procedure.
    SendMessageW(top, WM_USER + 3, 0, 0);
    EXPECT_EQ(recorder.Count(WM_USER + 3), 1);

    // A message sent while the window is being destroyed still finds the adapter;
    // it goes only after the outermost message returned.
    int duringDestroy = -1;
    recorder.handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_DESTROY)
        {
            SendMessageW(hwnd, WM_USER + 4, 0, 0);
            duringDestroy = CWidgetAdapter::GetAdapterCount();
        }
        // False means the message is not handled here, so destruction takes its normal course.
        return false;
    };
    DestroyWindow(top);
    // The handler holds this body's locals: gone before the fixture's windows are.
    recorder.handler = nullptr;
    EXPECT_EQ(duringDestroy, before + 1);
    EXPECT_EQ(CWidgetAdapter::GetAdapterCount(), before);
    EXPECT_EQ(GetWidgetFromWindow(top), nullptr);
}

TEST_F(WidgetAdapter, DeletingAnAdapterLetsTheForeignWindowLive)
{
    // Taken before an adapter exists, so the comparison after the delete shows that the window's
    // procedure is back to what it was.
    const LONG_PTR procedure = GetWindowLongPtrW(top, GWLP_WNDPROC);
    auto* adapter = dynamic_cast<CWidgetAdapter*>(GetWidgetFromWindow(top));
    ASSERT_NE(adapter, nullptr);
    delete adapter;
    EXPECT_TRUE(IsWindow(top));
    EXPECT_EQ(GetWindowLongPtrW(top, GWLP_WNDPROC), procedure);
    EXPECT_FALSE(IsWidgetWindow(top));
    // Another copy of the module marks the window under its own name: this copy still adapts it.
    SetWindowObject(top, GlobalAddAtomA("0x7f00dead::_CWidgetBase::Ptr_"), this);
    // The mark just stored holds the fixture's address, which is no widget. A lookup that took it
    // for one would return a bad pointer; a new adapter is expected instead.
    auto* fresh = dynamic_cast<CWidgetAdapter*>(GetWidgetFromWindow(top));
    ASSERT_NE(fresh, nullptr);
    delete fresh;
}

TEST_F(WidgetAdapter, AllWindowsIterationSeesForeignChildrenThroughAdapters)
{
    Recorder children;
    HWND a = Tests::CreateRecordingWindow(&children, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10});
    HWND b = Tests::CreateRecordingWindow(&children, top, WS_CHILD | WS_VISIBLE, RECT{10, 0, 20, 10});
    IWidget* parent = GetWidgetFromWindow(top);
    // The caller owns the iterator. Both children are foreign windows, so asking for widgets only
    // finds none.
    std::unique_ptr<Containers::IConstIterator<IWidget>> widgetsOnly(parent->GetChildren(false));
    widgetsOnly->Begin();
    EXPECT_TRUE(widgetsOnly->IsAtEnd());
    std::unique_ptr<Containers::IConstIterator<IWidget>> all(parent->GetChildren(true));
    std::vector<HWND> seen;
    for (all->Begin(); !all->IsAtEnd(); all->Next())
        seen.push_back(all->Get()->GetNativeHandle());
    // A new child window is placed on top of its siblings, so a before b is the order from bottom
    // to top.
    const std::vector<HWND> expected{a, b};
    EXPECT_EQ(seen, expected);
    // Done here because the children's recorder is a local and would be gone by the time TearDown
    // destroyed them.
    DestroyWindow(top);
}

TEST_F(WidgetAdapter, WindowFunctions)
{
    // Opacity: 1.0 leaves layered mode, 0.999 truncates to 254.
    SetNativeOpacity(top, 0.999f);
    BYTE alpha = 0;
    GetLayeredWindowAttributes(top, nullptr, &alpha, nullptr);
    // 0.999 * 255 is 254.745; rounding would give 255.
    EXPECT_EQ(alpha, 254);
    EXPECT_NE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    SetNativeOpacity(top, 1.0f);
    EXPECT_EQ(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_LAYERED, 0);

    // Clamping into the 1920 x 1080 virtual screen.
    EXPECT_EQ(ClampToVirtualScreen(Core::C2DRectangle(-50, -50, 4000, 3000)), Core::C2DPoint(0, 0));
    // Position and size come in, a position comes out: 1920 - 100 = 1820 and 1080 - 50 = 1030. The
    // rectangle in the check before is larger than the screen and is held at the top left corner.
    EXPECT_EQ(ClampToVirtualScreen(Core::C2DRectangle(1900, 1070, 100, 50)), Core::C2DPoint(1820, 1030));
    EXPECT_EQ(ClampToVirtualScreen(Core::C2DRectangle(10, 20, 100, 50)), Core::C2DPoint(10, 20));

    Recorder childLog;
    HWND child = Tests::CreateRecordingWindow(&childLog, top, WS_CHILD | WS_VISIBLE, RECT{5, 5, 15, 15});
    EXPECT_EQ(GetTopLevelWindow(child), top);

    // Marks and names.
    SetNullWindowMark(top, true);
    EXPECT_TRUE(IsNullWindow(top));
    SetNullWindowMark(top, false);
    EXPECT_FALSE(IsNullWindow(top));
    EXPECT_FALSE(IsModifierKeyDown(2));
    // The child reports to a local recorder, so it has to go before this body ends.
    DestroyWindow(child);
}

} // namespace WidgetAdapterTestLocal

// Drag and drop through the light-widget adapter: the counted registration of sources and
// drop types with the window, and drags between light widgets driven by injected input.
#include "Velmo/GUI/LightWidgetAdapter.h"

#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/GUI/DragDropMouseEvent.h"
#include "Velmo/GUI/DragDropSourceBase.h"
#include "Velmo/System/Clipboard.h"

#include "Platform/Win32/Win32Testing.h"

#include "LightWidgetTestHelpers.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LightWidgetAdapterDragDropTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::GUI::Testing;
using namespace Velmo::Win32;
using Core::C2DPoint;
using Core::C2DSize;

namespace
{
const char* const kText = "LightDragTest::Text";
const char* const kOther = "LightDragTest::Other";

struct CSameAdapt
{
    static const char* Get(const char* value) { return value; }
};
using CTypes = std::vector<const char*>;
using CTypesIterator = Containers::TStdConstValueIterator<CTypes, CSameAdapt, const char*>;

std::vector<std::string> Types(const IDragDropTarget& target)
{
    std::vector<std::string> names;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> it(target.BuildSupportedTypesIterator());
    for (it->Begin(); !it->IsAtEnd(); it->Next())
        names.push_back(it->GetValue());
    return names;
}

class CTextProvider : public IClipboardDataProvider
{
public:
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override
    {
        return new CTypesIterator(types);
    }
    bool SaveDataForType(System::IClipboard& clipboard, const char* type) const override
    {
        return clipboard.SetData("text", 4, type);
    }
    CTypes types{kText};
};

// A drop target that logs each call with the position it was given and accepts copies.
class CLoggedTarget : public IDragDropTarget
{
public:
    CLoggedTarget(std::string name, CTypes types, std::vector<std::string>& log)
        : name(std::move(name)), types(std::move(types)), log(log)
    {
    }
    bool IsActiveAt(const C2DPoint&) override { return true; }
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override
    {
        return new CTypesIterator(types);
    }
    int OnDragEnter(System::IClipboard&, const IMouseEvent& event, int allowed) override
    {
        return Log("enter", event, allowed);
    }
    int OnDragOver(System::IClipboard&, const IMouseEvent& event, int allowed) override
    {
        Log("over", event, allowed);
        return allowed & 1;
    }
    void OnDragLeave() override { log.push_back("leave " + name); }
    int QueryDrop(System::IClipboard&, const IMouseEvent&, int allowed) override { return allowed & 1; }
    int OnDrop(System::IClipboard&, const IMouseEvent& event, int allowed) override
    {
        return Log("drop", event, allowed);
    }

    std::string name;
    CTypes types;
    std::vector<std::string>& log;
    std::vector<C2DPoint> positions;

private:
    int Log(const char* what, const IMouseEvent& event, int allowed)
    {
        log.push_back(std::string(what) + " " + name);
        positions.push_back(event.GetPosition());
        return allowed & 1;
    }
};

class CSource : public CDragDropSourceBase
{
public:
    void EndDrag(int operation) override
    {
        ends.push_back(operation);
        CDragDropSourceBase::EndDrag(operation);
    }
    std::vector<int> ends;
};

class CTestAdapter : public CLightWidgetAdapter
{
public:
    using CLightWidgetAdapter::CLightWidgetAdapter;
    bool CreateIn(HWND parent) { return CreateChildWindow(parent, true, true, 0); }
    bool IsDropRegistered() const { return dragDropHelper.IsRegistered(); }
};

class LightWidgetAdapterDragDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win32::Testing::ResetInput();
        src.SetPosition(C2DPoint(10, 10));
        dst.SetPosition(C2DPoint(100, 10));
        over.SetPosition(C2DPoint(130, 10));  // overlaps dst, on top of it
        root.AddChild(&src, 0, nullptr);
        root.AddChild(&dst, 0, nullptr);
        root.AddChild(&over, 0, nullptr);
        source.AddDataProvider(provider);
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 240, 100});
        ASSERT_TRUE(adapter.CreateIn(top));
        adapter.Show(true);
        Tests::PumpMessages();
    }
    void TearDown() override
    {
        adapter.Destroy();
        DestroyWindow(top);
        Tests::PumpMessages();
        Win32::Testing::ResetInput();
        root.RemoveAllChildren();
    }

    std::function<void()> MoveTo(int x, int y)
    {
        return [this, x, y] {
            POINT p{x, y};
            ClientToScreen(adapter.GetNativeHandle(), &p);
            Win32::Testing::MoveMouse(p.x, p.y);
        };
    }
    static std::function<void()> Button(bool down)
    {
        return [down] { Win32::Testing::PressMouseButton(0, down); };
    }
    // Runs the steps, one per tick, and every message they cause.
    void Run(std::vector<std::function<void()>> steps) { EXPECT_TRUE(Tests::RunTimedSteps(std::move(steps))); }

    std::vector<std::string> log;
    CTestWidget root{C2DSize(200, 60)};
    CTestWidget src{C2DSize(30, 30)}, dst{C2DSize(40, 30)}, over{C2DSize(40, 30)};
    CSource source;
    CTextProvider provider;
    CLoggedTarget dstTarget{"dst", {kText}, log}, overTarget{"over", {kText, kOther}, log};
    CTestAdapter adapter{&root, 0};
    Tests::Recorder recorder;
    HWND top = nullptr;
};

} // namespace

TEST_F(LightWidgetAdapterDragDrop, SourcesAndDropTypesAreCountedAndTheWindowRegisteredWhileNeeded)
{
    EXPECT_EQ(adapter.GetDragSource(), nullptr);
    EXPECT_EQ(adapter.GetDropTarget(), nullptr);
    EXPECT_FALSE(adapter.IsDropRegistered());

    ASSERT_TRUE(src.AddDragDropSource(&source));
    ASSERT_NE(adapter.GetDragSource(), nullptr);
    EXPECT_TRUE(adapter.GetDragSource()->IsActiveAt(C2DPoint(15, 15)));
    EXPECT_FALSE(adapter.GetDragSource()->IsActiveAt(C2DPoint(60, 15)));
    src.Enable(false);  // a disabled widget starts no drag
    EXPECT_FALSE(adapter.GetDragSource()->IsActiveAt(C2DPoint(15, 15)));
    src.Enable(true);

    ASSERT_TRUE(dst.AddDragDropTarget(&dstTarget));
    ASSERT_TRUE(over.AddDragDropTarget(&overTarget));
    CLightWidgetAdapterDropTarget* target = adapter.GetDropTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(adapter.IsDropRegistered());
    EXPECT_EQ(Types(*target), (std::vector<std::string>{kOther, kText}));
    EXPECT_TRUE(target->IsActiveAt(C2DPoint(135, 15)));
    EXPECT_FALSE(target->IsActiveAt(C2DPoint(15, 15)));

    // The type both targets registered stays until the last of them goes.
    ASSERT_TRUE(dst.RemoveDragDropTarget(&dstTarget));
    EXPECT_EQ(Types(*adapter.GetDropTarget()), (std::vector<std::string>{kOther, kText}));
    ASSERT_TRUE(dst.AddDragDropTarget(&dstTarget));
    ASSERT_TRUE(over.RemoveDragDropTarget(&overTarget));
    EXPECT_EQ(Types(*adapter.GetDropTarget()), std::vector<std::string>{kText});
    EXPECT_TRUE(adapter.IsDropRegistered());

    // A widget that leaves the tree takes its registrations along.
    root.RemoveChild(&dst);
    EXPECT_EQ(adapter.GetDropTarget(), nullptr);
    EXPECT_FALSE(adapter.IsDropRegistered());
    root.AddChild(&dst, 0, nullptr);
    ASSERT_NE(adapter.GetDropTarget(), nullptr);
    EXPECT_EQ(Types(*adapter.GetDropTarget()), std::vector<std::string>{kText});
    ASSERT_TRUE(dst.RemoveDragDropTarget(&dstTarget));
    EXPECT_EQ(adapter.GetDropTarget(), nullptr);

    ASSERT_TRUE(src.RemoveDragDropSource(&source));
    EXPECT_EQ(adapter.GetDragSource(), nullptr);
    // An unbalanced release is ignored.
    adapter.GetInputManager().EnableDragSources(false);
    adapter.GetInputManager().RegisterDropType(kText, false);
    EXPECT_EQ(adapter.GetDragSource(), nullptr);
    EXPECT_EQ(adapter.GetDropTarget(), nullptr);
}

TEST_F(LightWidgetAdapterDragDrop, DragGoesFromWidgetToWidgetInTheirOwnCoordinates)
{
    ASSERT_TRUE(src.AddDragDropSource(&source));
    ASSERT_TRUE(dst.AddDragDropTarget(&dstTarget));
    ASSERT_TRUE(over.AddDragDropTarget(&overTarget));
    Tests::PumpMessages();

    Run({MoveTo(15, 15), Button(true), MoveTo(25, 15), MoveTo(110, 20), MoveTo(111, 20), MoveTo(150, 25),
         MoveTo(151, 25), Button(false)});
    ASSERT_EQ(source.ends, std::vector<int>{1});
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "enter dst");
    EXPECT_EQ(log.back(), "drop over");
    // dst is left before over is entered, and over is never left: the drop ends the drag.
    auto leave = std::find(log.begin(), log.end(), "leave dst");
    auto enter = std::find(log.begin(), log.end(), "enter over");
    ASSERT_NE(leave, log.end());
    EXPECT_LT(leave, enter);
    EXPECT_EQ(std::find(log.begin(), log.end(), "leave over"), log.end());
    // Positions are the widgets' own: dst sits at (100, 10), over at (130, 10).
    EXPECT_EQ(dstTarget.positions.front(), C2DPoint(10, 10));
    EXPECT_EQ(overTarget.positions.back(), C2DPoint(21, 15));

    // A drop where no light widget takes it is refused and leaves the last target. Pressed
    // away from the first press, so it is no double click.
    log.clear();
    Run({MoveTo(20, 32), Button(true), MoveTo(30, 32), MoveTo(110, 20), MoveTo(111, 20), MoveTo(80, 50),
         MoveTo(81, 50), Button(false)});
    EXPECT_EQ(source.ends, (std::vector<int>{1, 0}));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "enter dst");
    EXPECT_EQ(log.back(), "leave dst");
    EXPECT_EQ(std::find(log.begin(), log.end(), "drop dst"), log.end());
}

namespace
{
class CNullClipboard : public System::IClipboard
{
public:
    bool Clear() override { return true; }
    bool SetData(const void*, int, const char*) override { return true; }
    bool IsFormatAvailable(const char*) override { return false; }
    int GetSequenceNumber() override { return 0; }
    Core::IConstBuffer* GetData(const char*) override { return nullptr; }
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() override { return nullptr; }
};

CDragDropMouseEvent At(int x, int y)
{
    return CDragDropMouseEvent(nullptr, 0, C2DPoint(x, y));
}
} // namespace

TEST_F(LightWidgetAdapterDragDrop, SourceForwardsOnlyDuringADragAndTargetSwitchesOnQueryAndDrop)
{
    ASSERT_TRUE(src.AddDragDropSource(&source));
    CLightWidgetAdapterDragSource& drag = *adapter.GetDragSource();
    CNullClipboard clipboard;
    // Without a drag nothing is forwarded.
    EXPECT_EQ(drag.GetDragImage(), nullptr);
    EXPECT_EQ(drag.BuildSupportedTypesIterator(), nullptr);
    EXPECT_FALSE(drag.IsTypeSupported(kText));
    EXPECT_FALSE(drag.SaveDataForType(clipboard, kText));
    EXPECT_EQ(drag.GetDragImagePosition(), C2DPoint(0, 0));
    EXPECT_EQ(drag.BeginDrag(C2DPoint(60, 15), At(60, 15)), 0);

    EXPECT_EQ(drag.BeginDrag(C2DPoint(15, 15), At(15, 15)), 3);
    EXPECT_TRUE(source.IsDragging());
    EXPECT_TRUE(drag.IsTypeSupported(kText));
    EXPECT_FALSE(drag.IsTypeSupported(kOther));
    EXPECT_EQ(drag.GetDragImagePosition(), C2DPoint(10, 10));  // the widget's place in the adapter
    drag.EndDrag(1);
    EXPECT_EQ(source.ends, std::vector<int>{1});
    EXPECT_FALSE(drag.IsTypeSupported(kText));
    drag.EndDrag(1);  // a second end reaches nobody
    EXPECT_EQ(source.ends, std::vector<int>{1});

    ASSERT_TRUE(dst.AddDragDropTarget(&dstTarget));
    ASSERT_TRUE(over.AddDragDropTarget(&overTarget));
    CLightWidgetAdapterDropTarget& drop = *adapter.GetDropTarget();
    EXPECT_EQ(drop.OnDragEnter(clipboard, At(60, 15), 3), 0);
    EXPECT_EQ(drop.OnDragOver(clipboard, At(110, 20), 3), 1);  // entering dst answers
    EXPECT_EQ(drop.QueryDrop(clipboard, At(135, 20), 3), 1);   // leaves dst for over, then asks
    EXPECT_EQ(drop.OnDrop(clipboard, At(135, 20), 3), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter dst", "leave dst", "enter over", "drop over"}));
    EXPECT_EQ(overTarget.positions.back(), C2DPoint(5, 10));
    // The drop ended the drag: a new one starts from scratch, and one over no widget drops nothing.
    log.clear();
    EXPECT_EQ(drop.OnDragEnter(clipboard, At(60, 15), 3), 0);
    EXPECT_EQ(drop.OnDrop(clipboard, At(60, 15), 3), 0);
    EXPECT_EQ(drop.OnDragEnter(clipboard, At(110, 20), 3), 1);
    EXPECT_EQ(drop.OnDrop(clipboard, At(110, 20), 3), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter dst", "drop dst"}));

    // A widget that leaves the tree mid-drag is not called again, not even to leave or end.
    // over keeps a source and a target, so the adapter's own ones stay.
    log.clear();
    CSource spare;
    ASSERT_TRUE(over.AddDragDropSource(&spare));
    EXPECT_EQ(drag.BeginDrag(C2DPoint(15, 15), At(15, 15)), 3);
    EXPECT_EQ(drop.OnDragEnter(clipboard, At(110, 20), 3), 1);
    root.RemoveChild(&src);
    root.RemoveChild(&dst);
    ASSERT_EQ(adapter.GetDragSource(), &drag);
    ASSERT_EQ(adapter.GetDropTarget(), &drop);
    EXPECT_EQ(drop.OnDragOver(clipboard, At(110, 20), 3), 0);
    drop.OnDragLeave();
    drag.EndDrag(2);
    EXPECT_EQ(log, std::vector<std::string>{"enter dst"});
    EXPECT_EQ(source.ends, std::vector<int>{1});
    ASSERT_TRUE(over.RemoveDragDropSource(&spare));
}

TEST_F(LightWidgetAdapterDragDrop, AdapterGoesWhileWidgetsStillHoldSourcesAndTargets)
{
    CTestWidget otherRoot{C2DSize(100, 50)}, child{C2DSize(30, 30)};
    otherRoot.AddChild(&child, 0, nullptr);
    auto other = std::make_unique<CTestAdapter>(&otherRoot, 0);
    ASSERT_TRUE(other->CreateIn(top));
    ASSERT_TRUE(child.AddDragDropSource(&source));
    ASSERT_TRUE(child.AddDragDropTarget(&dstTarget));
    EXPECT_TRUE(other->IsDropRegistered());
    other->Destroy();
    other.reset();
    // The widgets no longer reach a host: removing their items calls nobody.
    EXPECT_TRUE(child.RemoveDragDropSource(&source));
    EXPECT_TRUE(child.RemoveDragDropTarget(&dstTarget));
    otherRoot.RemoveAllChildren();
}

} // namespace LightWidgetAdapterDragDropTestLocal

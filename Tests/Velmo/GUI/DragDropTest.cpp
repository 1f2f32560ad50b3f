// Drag and drop: operation choice, the ready-made source and target, and whole drags between
// native widgets through the in-process OLE loop, driven by injected input.
#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/GUI/DragDropMouseEvent.h"
#include "Velmo/GUI/DragDropOperation.h"
#include "Velmo/GUI/DragDropSourceBase.h"
#include "Velmo/GUI/DragDropTargetBase.h"
#include "Velmo/GUI/DroppedFileList.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/Win32DataObjectClipboard.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/Clipboard.h"

#include "Platform/Ole/Ole.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace DragDropTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using Velmo::Core::C2DPoint;

namespace
{

// Providers and receivers in these tests meet only through this name: data stored under another
// type is not found by CTextReceiver::LoadData.
const char* const kType = "DragDropTest::Text";

// Identity adapter: the vector already holds the `const char*` values that the iterator hands out,
// so nothing needs converting.
struct CSameAdapt
{
    static const char* Get(const char* value) { return value; }
};
using CTypes = std::vector<const char*>;
using CTypesIterator = Containers::TStdConstValueIterator<CTypes, CSameAdapt, const char*>;

// Writes a fixed text for its types.
class CTextProvider : public IClipboardDataProvider
{
public:
    // Inside the initialisers `std::move(text)` and `std::move(types)` name the parameters, which
    // hide the members of the same name.
    CTextProvider(std::string text, CTypes types) : text(std::move(text)), types(std::move(types)) {}
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override
    {
        return new CTypesIterator(types);
    }
    bool SaveDataForType(System::IClipboard& clipboard, const char* type) const override
    {
        // The text goes under whichever type is asked for, without checking it against `types`.
        // The length leaves out the terminating zero, so readers must go by size.
        return clipboard.SetData(text.data(), int(text.size()), type);
    }
    std::string text;
    CTypes types;
};

// Reads text of its type; accepts only text starting with "ok:" (anything else is refused, as
// damaged data must be) and keeps what it loaded.
class CTextReceiver : public IClipboardDataReceiver
{
public:
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override
    {
        return new CTypesIterator(types);
    }
    // Looks only at whether the type is present, not at its content. Damaged text therefore still
    // gets an offer on enter and fails later, in LoadData.
    bool CanLoadData(System::IClipboard& clipboard) override { return clipboard.IsFormatAvailable(kType); }
    bool LoadData(System::IClipboard& clipboard) override
    {
        // The returned buffer belongs to the caller, so the unique_ptr frees it on every return
        // path. Null means the type could not be read.
        std::unique_ptr<Core::IConstBuffer> buffer(clipboard.GetData(kType));
        if (!buffer)
            return false;
        const std::string text(static_cast<const char*>(buffer->GetData()), size_t(buffer->GetSize()));
        // With start position 0, rfind can match only at the very beginning: "ok:one" gives 0 and
        // passes, while "corrupt" gives npos and is refused.
        if (text.rfind("ok:", 0) != 0)
            return false;
        // Reached only by accepted text, so the size of `loaded` counts successful loads, not
        // attempts.
        loaded.push_back(text);
        return true;
    }
    CTypes types{kType};
    std::vector<std::string> loaded;
};

// Bytes by type name, for the bases' tests.
class CMapClipboard : public System::IClipboard
{
public:
    // Holds its own copy of the bytes, so a buffer stays valid after the clipboard is cleared or
    // the type is overwritten.
    class CBytes : public Core::IConstBuffer
    {
    public:
        explicit CBytes(std::string bytes) : bytes(std::move(bytes)) {}
        const void* GetData() const override { return bytes.data(); }
        int64_t GetSize() const override { return int64_t(bytes.size()); }
        std::string bytes;
    };
    bool Clear() override
    {
        data.clear();
        return true;
    }
    bool SetData(const void* bytes, int length, const char* type) override
    {
        // Copies exactly `length` bytes, so the caller's memory may go away afterwards. A second
        // call for the same type replaces the first.
        data[type] = std::string(static_cast<const char*>(bytes), size_t(length));
        return true;
    }
    bool IsFormatAvailable(const char* type) override { return data.count(type) != 0; }
    int GetSequenceNumber() override { return 0; }
    Core::IConstBuffer* GetData(const char* type) override
    {
        auto it = data.find(type);
        // A missing type gives null, which CTextReceiver::LoadData turns into a failed load.
        // Otherwise the caller receives a new buffer to delete.
        return it != data.end() ? new CBytes(it->second) : nullptr;
    }
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() override { return nullptr; }
    std::map<std::string, std::string> data;
};

// A plain mouse event with chosen key bits.
CDragDropMouseEvent Event(DWORD keys, C2DPoint point = {})
{
    // The key bits are passed in rather than read from the keyboard, so the unit tests do not
    // depend on what is really pressed.
    return CDragDropMouseEvent(nullptr, keys, point);
}

// Records its name instead of a number, so a test can check the order in which several commands
// ran. The log is held by reference and must outlive the command.
class CCounter : public Core::ICommand
{
public:
    explicit CCounter(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void Execute() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

} // namespace

TEST(DragDropOperation, ChoiceFollowsKeysAndAllowedMask)
{
    // Without keys the preference runs 2, then 1, then 4: mask 7 gives 2, and mask 5 lacks 2 and
    // so gives 1. Control asks for 1 and Alt for 4, but a key whose operation is not allowed falls
    // back: Alt with mask 3 gives 2. An empty mask, or one with unknown bits only, such as 8,
    // gives 0.
    constexpr DWORD ctrl = MK_CONTROL, alt = Ole::MK_ALT;
    struct Case
    {
        DWORD keys;
        int allowed;
        int expected;
    } cases[] = {
        {0, 7, 2},        {ctrl, 7, 1},    {ctrl, 2, 2},  {alt, 7, 4},      {alt, 3, 2},
        {ctrl | alt, 4, 4}, {0, 1, 1},     {0, 4, 4},     {0, 5, 1},        {0, 0, 0},
        {ctrl, 0, 0},     {0, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDragDropOperation(Event(c.keys), c.allowed), c.expected) << c.keys << " " << c.allowed;

    // Only a value that is exactly one operation survives. 3 combines two, and 0x10001 is refused
    // although its low bit alone would be valid, so the whole value must be compared.
    for (int value : {-1, 0, 3, 5, 6, 7, 8, 0x10001})
        EXPECT_EQ(NormaliseDragDropOperation(value), 0) << value;
    for (int value : {1, 2, 4})
        EXPECT_EQ(NormaliseDragDropOperation(value), value);
    // Cutting a mask, unlike normalising one operation, keeps combinations and drops only the bits
    // above the lowest three.
    EXPECT_EQ(CutDragDropMask(0x7FFFFFFF), 7);
}

TEST(DragDropOperation, MouseEventReadsTheOleKeyState)
{
    // One modifier bit and two button bits are set. The checks on the other indices make sure that
    // no bit shows up under a neighbouring index.
    const auto event = Event(MK_SHIFT | MK_RBUTTON | MK_XBUTTON2, C2DPoint(3, -4));
    EXPECT_TRUE(event.IsModifierDown(1));
    EXPECT_FALSE(event.IsModifierDown(0));
    EXPECT_FALSE(event.IsModifierDown(2));
    EXPECT_FALSE(event.IsModifierDown(3));
    EXPECT_TRUE(event.IsButtonDown(1));
    EXPECT_TRUE(event.IsButtonDown(3));
    EXPECT_FALSE(event.IsButtonDown(0));
    EXPECT_FALSE(event.IsButtonDown(4));
    EXPECT_TRUE(event.IsAnyButtonDown());
    // Modifiers and buttons share one key word, so modifier bits alone must not count as a pressed
    // button.
    EXPECT_FALSE(Event(MK_SHIFT | MK_CONTROL).IsAnyButtonDown());
    EXPECT_EQ(event.GetPosition(), C2DPoint(3, -4));
    EXPECT_EQ(event.GetNativeEvent()->GetMessage(), 0u);
}

TEST(DragDropOperation, ThresholdIsHalfTheDragRectangle)
{
    const int half = GetSystemMetrics(SM_CXDRAG) / 2;
    // A half of zero would leave no distance inside the threshold, and the checks below rely on
    // one.
    ASSERT_GT(half, 0);
    const C2DPoint origin(10, 10);
    // The limit itself is still inside: with a half of 2, (12, 8) does not start a drag but (13,
    // 10) does. Each axis is compared alone, so moving the full half on both is not enough.
    EXPECT_FALSE(ExceedsDragThreshold(origin, C2DPoint(10 + half, 10 - half)));
    EXPECT_FALSE(ExceedsDragThreshold(origin, C2DPoint(10 - half, 10)));
    EXPECT_TRUE(ExceedsDragThreshold(origin, C2DPoint(10 + half + 1, 10)));
    EXPECT_TRUE(ExceedsDragThreshold(origin, C2DPoint(10, 10 - half - 1)));
}

TEST(DragDropSourceBase, FirstProviderServesATypeAndMoveRunsCommandsInOrder)
{
    CDragDropSourceBase source;
    // The result of AddDataProvider tells whether the provider brought a new type. `second` offers
    // only a type that `first` already serves, so it gets false; `third` overlaps too but adds B,
    // so it gets true.
    CTextProvider first("ok:first", {kType, "DragDropTest::A"});
    CTextProvider second("ok:second", {kType});
    CTextProvider third("ok:third", {kType, "DragDropTest::B"});
    EXPECT_TRUE(source.AddDataProvider(first));
    EXPECT_FALSE(source.AddDataProvider(second));
    EXPECT_TRUE(source.AddDataProvider(third));
    EXPECT_TRUE(source.IsTypeSupported(kType));
    EXPECT_FALSE(source.IsTypeSupported("DragDropTest::C"));

    std::vector<std::string> log;
    CCounter a(log, "a"), b(log, "b");
    // The source is given pointers to these commands, so they have to stay alive through the
    // EndDrag calls below.
    source.AddOnMoveCommand(&a);
    source.AddOnMoveCommand(&b);
    int draggingChanges = 0, operationChanges = 0;
    struct CCount : Core::ICommand
    {
        int& n;
        explicit CCount(int& n) : n(n) {}
        void Execute() override { ++n; }
    } countDragging(draggingChanges), countOperation(operationChanges);
    source.GetDraggingChangedEvent().AddListener(countDragging);
    source.GetOperationChangedEvent().AddListener(countOperation);

    // The default mask is 3, copy and move together.
    EXPECT_EQ(source.BeginDrag(C2DPoint(), Event(MK_LBUTTON)), 3);
    EXPECT_TRUE(source.IsDragging());
    EXPECT_FALSE(source.GiveFeedback(1));
    // The operation from the last feedback can be read during the drag; EndDrag sets it back to 0.
    EXPECT_EQ(source.GetDragOperation(), 1);
    // Ending with 1, a copy, must leave the move commands alone. The next drag ends with 2 and
    // runs them in the order they were added.
    source.EndDrag(1);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(source.IsDragging());
    EXPECT_EQ(source.GetDragOperation(), 0);

    source.BeginDrag(C2DPoint(), Event(MK_LBUTTON));
    source.EndDrag(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    // Two drags, each reporting one change at its begin and one at its end.
    EXPECT_EQ(draggingChanges, 4);

    // Move not allowed: no command even when a target claims to have moved.
    log.clear();
    source.SetAllowedOperations(1);
    source.BeginDrag(C2DPoint(), Event(MK_LBUTTON));
    source.EndDrag(2);
    EXPECT_TRUE(log.empty());
    source.Enable(false);
    EXPECT_FALSE(source.IsActiveAt(C2DPoint()));
}

TEST(DragDropTargetBase, ReceiversDecideWhatIsOfferedAndWhatIsLoaded)
{
    CDragDropTargetBase target;
    CTextReceiver copyOnly;
    // The receiver is limited to operation 1. That limits what OnDragEnter offers but, as the
    // cases show, not what OnDrop returns.
    target.AddDataReceiver(copyOnly, 1);
    std::unique_ptr<Containers::IConstValueIterator<const char*>> types(target.BuildSupportedTypesIterator());
    // Begin places the iterator on the first element before anything is read from it.
    types->Begin();
    ASSERT_FALSE(types->IsAtEnd());
    EXPECT_STREQ(types->GetValue(), kType);

    int dropped = 0;
    struct CCount : Core::ICommand
    {
        int& n;
        explicit CCount(int& n) : n(n) {}
        void Execute() override { ++n; }
    } countDropped(dropped);
    target.GetDroppedEvent().AddListener(countDropped);

    // In the first case the offer is 3 cut by the receiver's 1, so 1, while the drop without keys
    // chooses 2 from the full mask 3. In the third case 2 and 1 share no bit, so nothing is
    // offered, yet the drop still loads and returns 2.
    struct Case
    {
        const char* text; // null: the data holds no readable type
        DWORD keys;
        int allowed;
        int offered;
        int done;
    } cases[] = {
        {"ok:one", 0, 3, 1, 2},          // offers copy only; the drop itself chooses from `allowed`
        {"ok:two", MK_CONTROL, 3, 1, 1},
        {"ok:three", 0, 2, 0, 2},
        {"broken", 0, 3, 1, 0},          // refused by its receiver on load
        {nullptr, 0, 3, 0, 0},           // nothing readable
    };
    int expectedDropped = 0;
    for (const Case& c : cases)
    {
        // A new clipboard for each case keeps the previous text from reaching the case that has
        // none.
        CMapClipboard clipboard;
        if (c.text != nullptr)
            clipboard.SetData(c.text, int(std::strlen(c.text)), kType);
        const auto event = Event(c.keys);
        EXPECT_EQ(target.OnDragEnter(clipboard, event, c.allowed), c.offered) << c.text;
        EXPECT_EQ(target.IsDropping(), c.offered != 0) << c.text;
        EXPECT_EQ(target.OnDrop(clipboard, event, c.allowed), c.done) << c.text;
        // The event fires after every drop here, including those that return 0. A listener learns
        // that the drop is over, not that data arrived.
        EXPECT_EQ(dropped, ++expectedDropped);
        EXPECT_FALSE(target.IsDropping());
        EXPECT_EQ(target.GetDropOperation(), 0);
    }
    EXPECT_EQ(copyOnly.loaded, (std::vector<std::string>{"ok:one", "ok:two", "ok:three"}));
    // A leave with no drag in progress must be accepted and change nothing.
    target.OnDragLeave();
    EXPECT_FALSE(target.IsDropping());
}

namespace
{

// A source that logs how drags begin and end; active left of x = 20; refuses the first
// `refusals` drags.
class CLoggedSource : public CDragDropSourceBase
{
public:
    // The base is asked as well, so Enable(false) still switches this source off inside its band.
    bool IsActiveAt(const C2DPoint& point) override { return point.x < 20 && CDragDropSourceBase::IsActiveAt(point); }
    int BeginDrag(const C2DPoint& origin, const IMouseEvent& event) override
    {
        // Counts every request to start, including those refused below.
        ++begins;
        const int mask = CDragDropSourceBase::BeginDrag(origin, event);
        // Returning 0 refuses the start. With `refusals` at 1 the first call compares 1 and
        // returns 0; the next compares 0 and returns the real mask. The counter then goes below
        // zero, which still means no refusal.
        return refusals-- > 0 ? 0 : mask;
    }
    void EndDrag(int operation) override
    {
        // Logged before the base runs its end-of-drag work, so the operation recorded is the one
        // passed in by the caller.
        ends.push_back(operation);
        CDragDropSourceBase::EndDrag(operation);
    }
    int begins = 0;
    int refusals = 0;
    std::vector<int> ends;
};

// A target over one horizontal band of its widget that logs enter and leave.
class CLoggedTarget : public CDragDropTargetBase
{
public:
    CLoggedTarget(std::string name, int from, int to, std::vector<std::string>& log)
        : name(std::move(name)), from(from), to(to), log(log)
    {
    }
    // The band includes `from` but not `to`, so bands 0 to 40 and 40 to 80 share no point and x =
    // 40 belongs to the second. The height is ignored.
    bool IsActiveAt(const C2DPoint& point) override { return point.x >= from && point.x < to; }
    int OnDragEnter(System::IClipboard& data, const IMouseEvent& event, int allowed) override
    {
        // Logged before the base decides, so an entry means that the target was called, not that
        // it offered anything.
        log.push_back("enter " + name);
        return CDragDropTargetBase::OnDragEnter(data, event, allowed);
    }
    void OnDragLeave() override
    {
        log.push_back("leave " + name);
        CDragDropTargetBase::OnDragLeave();
    }
    std::string name;
    int from, to;
    std::vector<std::string>& log;
};

// The least a widget needs for these tests: a native window and no drawing. CreateIn places it
// directly in a raw window that is not itself a widget.
class CPlainWidget : public CWidget
{
public:
    Graphics::I2DGraphics* GetGraphics() override { return nullptr; }
    bool CreateAsChild(IWidget& parent) override { return CreateChildWindow(parent.GetNativeHandle(), false, false, 0); }
    bool CreateIn(HWND parent) { return CreateChildWindow(parent, false, true, 0); }
};

// The source widget covers 40 by 40 pixels and the target widget 80 by 40, side by side in one top
// window with a gap between them. Test coordinates are relative to the widget named in each step.
class DragDropWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Injected input state outlasts a test, so it is reset here and in TearDown; a key or
        // button left down would change the next drag.
        Testing::ResetInput();
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 240, 100});
        sourceWidget.SetSize(Core::C2DSize(40, 40));
        sourceWidget.SetPosition(C2DPoint(10, 10));
        targetWidget.SetSize(Core::C2DSize(80, 40));
        targetWidget.SetPosition(C2DPoint(100, 10));
        // A target added before the window exists is registered with the window.
        ASSERT_TRUE(targetWidget.AddDragDropTarget(&left));
        ASSERT_TRUE(targetWidget.AddDragDropTarget(&right));
        ASSERT_TRUE(sourceWidget.CreateIn(top));
        ASSERT_TRUE(targetWidget.CreateIn(top));
        // Unlike the targets, the source is added once its window exists, so both orders are
        // exercised.
        ASSERT_TRUE(sourceWidget.AddDragDropSource(&source));
        source.AddDataProvider(provider);
        // Both targets share one receiver and allow copy and move, so `loaded` shows how many
        // drops loaded data, whichever target took them.
        left.AddDataReceiver(receiver, 3);
        right.AddDataReceiver(receiver, 3);
        source.AddOnMoveCommand(&moved);
        Tests::PumpMessages();
    }
    void TearDown() override
    {
        // The native windows go first, because the sources and targets are members that are
        // destroyed only after TearDown, and no window may still refer to them then.
        sourceWidget.Destroy();
        targetWidget.Destroy();
        DestroyWindow(top);
        Tests::PumpMessages();
        Testing::ResetInput();
    }

    POINT Screen(CWidget& widget, int x, int y)
    {
        // Injected mouse moves take screen coordinates, so the widget's client point has to be
        // converted.
        POINT point{x, y};
        ClientToScreen(widget.GetNativeHandle(), &point);
        return point;
    }
    // Returns a step to run later instead of moving at once. A drag keeps the thread in its own
    // loop until it ends, so the following input must come from timed steps. The position is
    // converted when the step runs, so the widget's window must still exist then.
    std::function<void()> MoveTo(CWidget& widget, int x, int y)
    {
        return [this, &widget, x, y] {
            const POINT p = Screen(widget, x, y);
            Testing::MoveMouse(p.x, p.y);
        };
    }
    static std::function<void()> Button(bool down)
    {
        return [down] { Testing::PressMouseButton(0, down); };
    }
    static std::function<void()> Key(int key, bool down)
    {
        return [key, down] { Testing::PressKey(key, down); };
    }
    // Runs the steps, one per tick, and every message they cause.
    void Run(std::vector<std::function<void()>> steps) { EXPECT_TRUE(Tests::RunTimedSteps(std::move(steps))); }

    Tests::Recorder recorder;
    HWND top = nullptr;
    CPlainWidget sourceWidget, targetWidget;
    // Shared by both targets, which makes the order between one's leave and the other's enter
    // visible. Declared before them because they keep references to it.
    std::vector<std::string> log;
    CLoggedSource source;
    CLoggedTarget left{"left", 0, 40, log}, right{"right", 40, 80, log};
    CTextProvider provider{"ok:data", {kType}};
    CTextReceiver receiver;
    std::vector<std::string> moves;
    CCounter moved{moves, "moved"};
};

} // namespace

TEST_F(DragDropWidgets, ControlDropCopiesAndPlainDropMovesOnce)
{
    // Moving from x = 5 to 12 crosses the threshold and starts the drag, and x = 10 in the target
    // widget lies in the left band. The extra one-pixel move lets the target see Control before
    // the release, and Control is let go only after the drop.
    Run({MoveTo(sourceWidget, 5, 5), Button(true), MoveTo(sourceWidget, 12, 5), MoveTo(targetWidget, 10, 10),
         Key(VK_CONTROL, true), MoveTo(targetWidget, 11, 10), Button(false), Key(VK_CONTROL, false)});
    EXPECT_EQ(source.ends, std::vector<int>{1});
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(receiver.loaded, std::vector<std::string>{"ok:data"});
    EXPECT_FALSE(source.IsDragging());
    EXPECT_FALSE(left.IsDropping());

    // Pressed away from the first press, so it is no double click.
    Run({MoveTo(sourceWidget, 5, 30), Button(true), MoveTo(sourceWidget, 12, 30), MoveTo(targetWidget, 50, 10),
         Button(false)});
    // Without a key the drop at x = 50, in the right band, chooses move, so 2 joins the earlier 1
    // and the move command runs for the first time.
    EXPECT_EQ(source.ends, (std::vector<int>{1, 2}));
    EXPECT_EQ(moves, std::vector<std::string>{"moved"});
    EXPECT_EQ(receiver.loaded.size(), 2u);
    EXPECT_EQ(left.GetDropOperation(), 0);
    EXPECT_EQ(right.GetDropOperation(), 0);
}

TEST_F(DragDropWidgets, ThresholdAndRefusedStartsAskAgain)
{
    const int half = GetSystemMetrics(SM_CXDRAG) / 2;
    source.refusals = 1;
    // Stops exactly on the limit, which does not count as exceeded. The button stays down so that
    // the next Run continues the same press.
    Run({MoveTo(sourceWidget, 5, 5), Button(true), MoveTo(sourceWidget, 5 + half, 5)});
    EXPECT_EQ(source.begins, 0);
    // One pixel more: asked, refused; the next move asks again and the drag runs.
    Run({MoveTo(sourceWidget, 6 + half, 5), MoveTo(sourceWidget, 7 + half, 5), MoveTo(targetWidget, 10, 10),
         Button(false)});
    // Two requests but a single end: a refused start is not followed by EndDrag.
    EXPECT_EQ(source.begins, 2);
    EXPECT_EQ(source.ends, std::vector<int>{2});
}

TEST_F(DragDropWidgets, PressOutsideActiveSourceStartsNothing)
{
    // The source is active only left of x = 20, so a press at 25 has no source under it, and the
    // distance moved afterwards does not matter.
    Run({MoveTo(sourceWidget, 25, 5), Button(true), MoveTo(sourceWidget, 35, 5), MoveTo(targetWidget, 10, 10),
         Button(false)});
    EXPECT_EQ(source.begins, 0);
    EXPECT_TRUE(log.empty());
    // A disabled source is not active anywhere.
    source.Enable(false);
    // The press is now inside the band, so only the disabled state can keep the drag from
    // starting.
    Run({MoveTo(sourceWidget, 5, 5), Button(true), MoveTo(sourceWidget, 15, 5), Button(false)});
    EXPECT_EQ(source.begins, 0);
}

TEST_F(DragDropWidgets, EscapeCancelsAndTargetsSeeLeaveBeforeEnter)
{
    // Both bands lie in one window, so moving from x = 10 to 50 changes the target without leaving
    // that window. The move to 52 stays in the right band and must not log a second enter.
    Run({MoveTo(sourceWidget, 5, 5), Button(true), MoveTo(sourceWidget, 12, 5), MoveTo(targetWidget, 10, 10),
         MoveTo(targetWidget, 50, 10), MoveTo(targetWidget, 52, 10), Key(VK_ESCAPE, true), Key(VK_ESCAPE, false),
         Button(false)});
    EXPECT_EQ(source.ends, std::vector<int>{0});
    // Cancelling also sends the leave to the current target, so each enter has its matching leave.
    EXPECT_EQ(log, (std::vector<std::string>{"enter left", "leave left", "enter right", "leave right"}));
    EXPECT_TRUE(receiver.loaded.empty());
    EXPECT_FALSE(right.IsDropping());

    // Leaving the window calls leave once; a release outside any target cancels.
    log.clear();
    Run({MoveTo(sourceWidget, 5, 30), Button(true), MoveTo(sourceWidget, 12, 30), MoveTo(targetWidget, 60, 10),
         MoveTo(sourceWidget, 20, 20), MoveTo(sourceWidget, 21, 20), Button(false)});
    // The source widget has no target. The second move inside it repeats "no target here" and must
    // not cause another leave.
    EXPECT_EQ(log, (std::vector<std::string>{"enter right", "leave right"}));
    EXPECT_EQ(source.ends, (std::vector<int>{0, 0}));
    EXPECT_TRUE(moves.empty());
}

TEST_F(DragDropWidgets, TargetsRemovedDuringTheDragAreNotCalledAgain)
{
    Run({MoveTo(sourceWidget, 5, 5), Button(true), MoveTo(sourceWidget, 12, 5), MoveTo(targetWidget, 10, 10),
         [this] {
             // Runs while the drag is over `left`. After removal a target may be destroyed by its
             // owner, so not even a closing leave may reach it; the log keeps only its enter.
             targetWidget.RemoveDragDropTarget(&left);
             targetWidget.RemoveDragDropTarget(&right);
         },
         MoveTo(targetWidget, 50, 10), MoveTo(targetWidget, 52, 10), Button(false)});
    EXPECT_EQ(log, std::vector<std::string>{"enter left"});
    // With no target left under the pointer, the release ends the drag as cancelled.
    EXPECT_EQ(source.ends, std::vector<int>{0});
    EXPECT_TRUE(receiver.loaded.empty());
}

TEST_F(DragDropWidgets, DamagedDataIsRefusedByItsReceiver)
{
    // SaveDataForType reads this member when it is called, so changing it before the drag is
    // enough. The type stays available; only the content fails the receiver's prefix check.
    provider.text = "corrupt";
    Run({MoveTo(sourceWidget, 5, 5), Button(true), MoveTo(sourceWidget, 12, 5), MoveTo(targetWidget, 10, 10),
         Button(false)});
    // The target offered a move (the type is there) but loading failed: nothing moved.
    EXPECT_EQ(source.ends, std::vector<int>{0});
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(receiver.loaded.empty());
}

TEST_F(DragDropWidgets, WindowIsRegisteredOnlyWhileItHasTargets)
{
    const HWND window = targetWidget.GetNativeHandle();
    // The direct registration calls below need OLE initialised on this thread. Paired with
    // OleUninitialize at the end.
    Ole::OleInitialize(nullptr);
    EXPECT_FALSE(targetWidget.RemoveDragDropTarget(nullptr));
    EXPECT_TRUE(targetWidget.RemoveDragDropTarget(&left));
    // Still registered: a second registration is refused.
    EXPECT_EQ(Ole::RegisterDragDrop(window, nullptr), E_INVALIDARG);
    EXPECT_TRUE(targetWidget.RemoveDragDropTarget(&right));
    // Removing the last target must already have revoked the window, so there is nothing left to
    // revoke.
    EXPECT_EQ(Ole::RevokeDragDrop(window), Ole::DRAGDROP_E_NOTREGISTERED);
    EXPECT_TRUE(targetWidget.AddDragDropTarget(&right));
    // Success proves that adding a target registered the window again. It also takes that
    // registration away without telling the widget.
    EXPECT_EQ(Ole::RevokeDragDrop(window), S_OK);
    // The source widget has sources only: never registered.
    EXPECT_EQ(Ole::RevokeDragDrop(sourceWidget.GetNativeHandle()), Ole::DRAGDROP_E_NOTREGISTERED);
    EXPECT_TRUE(sourceWidget.RemoveDragDropSource(&source));
    // The source is already gone, so removing it again reports false.
    EXPECT_FALSE(sourceWidget.RemoveDragDropSource(&source));
    Ole::OleUninitialize();
    // The widget still lists this target although the test has revoked its window, so the removal
    // has to cope with a missing registration.
    targetWidget.RemoveDragDropTarget(&right);
}

namespace
{
// Counts its references; never deletes itself (lives on the test's stack).
class CCountedDropTarget : public Ole::IDropTarget
{
public:
    Ole::HRESULT QueryInterface(Ole::REFIID, void** object) override
    {
        *object = nullptr;
        // The out pointer is cleared before failing, as COM requires of a refused QueryInterface.
        return Ole::E_NOINTERFACE;
    }
    Ole::ULONG AddRef() override { return ++references; }
    Ole::ULONG Release() override { return --references; }
    Ole::HRESULT DragEnter(Ole::IDataObject*, DWORD, POINT, DWORD*) override { return S_OK; }
    Ole::HRESULT DragOver(DWORD, POINT, DWORD*) override { return S_OK; }
    Ole::HRESULT DragLeave() override { return S_OK; }
    Ole::HRESULT Drop(Ole::IDataObject*, DWORD, POINT, DWORD*) override { return S_OK; }
    // Starts at 1 for the test's own reference. Balanced registering and revoking must bring it
    // back to exactly that.
    std::atomic<Ole::ULONG> references{1};
};
} // namespace

// UI threads of several editors register and revoke their own windows at once.
TEST(DragDropRegistration, ThreadsRegisterTheirOwnWindowsAtOnce)
{
    std::vector<std::thread> threads;
    // The threads only count failures; the main thread makes the one assertion after joining them.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures] {
            Tests::Recorder recorder;
            // Created on the thread that registers it, since a window belongs to its creating
            // thread and can be destroyed only there.
            const HWND window = Tests::CreateRecordingWindow(&recorder, nullptr, 0, RECT{0, 0, 10, 10});
            CCountedDropTarget target;
            Ole::OleInitialize(nullptr);
            for (int i = 0; i < 300; ++i)
            {
                // The checks run left to right and stop at the first failure: register, be refused
                // a second time, revoke. A successful round leaves the window unregistered for the
                // next one.
                if (Ole::RegisterDragDrop(window, &target) != S_OK ||
                    Ole::RegisterDragDrop(window, &target) != Ole::DRAGDROP_E_ALREADYREGISTERED ||
                    Ole::RevokeDragDrop(window) != S_OK)
                    ++failures;
            }
            Ole::OleUninitialize();
            // A count of 1 shows that all 300 rounds gave their references back. Registering after
            // OleUninitialize must then be refused, because this thread no longer has OLE.
            if (target.references != 1 || Ole::RegisterDragDrop(window, &target) != Ole::CO_E_NOTINITIALIZED)
                ++failures;
            DestroyWindow(window);
        });
    // Joining first makes the final count complete, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

} // namespace DragDropTestLocal

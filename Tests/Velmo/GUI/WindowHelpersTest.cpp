/*
 * Checks the window helpers against known numbers: DPI scaling, frame sizes, key codes, objects
 * attached to windows, styles, UTF-8 texts, class registration and centering. The two fixture
 * tests run at 144 DPI, on a window created after the thread became DPI aware. The plain tests set
 * no DPI of their own and lean on the fixture putting the shared settings back. Windows that
 * record their messages stand in for real ones, so each recorder has to live until its window is
 * destroyed.
 */
#include "Velmo/GUI/DpiApi.h"
#include "Velmo/GUI/GenericWindow.h"
#include "Velmo/GUI/Win32WindowClassManager.h"
#include "Velmo/GUI/WidgetAdapter.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"

#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WindowHelpersTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;

namespace
{
// A DPI aware thread at 150 % with one top-level window.
class WindowHelpersAt150 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the window is created, because a window takes its DPI awareness from the
        // thread that creates it.
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        Testing::SetSystemDpi(144);
        window = Tests::CreateRecordingWindow(&recorder, nullptr, 0, RECT{0, 0, 150, 75});
    }
    void TearDown() override
    {
        DestroyWindow(window);
        // These settings outlast the fixture. Later tests create windows without choosing a DPI,
        // and their expected positions hold only at 96.
        Testing::ResetDpiAwareness();
        Testing::SetSystemDpi(96);
        Testing::SetShcoreLoaded(true);
        CDpiApi::RestoreForTesting();
    }

    // The window is handed this address at creation; as a member the recorder is still alive when
    // TearDown destroys the window.
    Tests::Recorder recorder;
    HWND window = nullptr;
};
} // namespace

// Negative halves tell the rounding modes apart: -3 * 1.5 = -4.5 must give -5, where rounding
// halves upwards would give -4. Positive halves go up, so 5 * 1.5 = 7.5 gives 8.
TEST_F(WindowHelpersAt150, ConversionsRoundHalfAwayFromZero)
{
    ASSERT_TRUE(IsThreadDpiAware());
    EXPECT_FALSE(IsThreadDpiAwareNotPerMonitorV2());
    EXPECT_EQ(GetWindowDpi(window), 144u);
    EXPECT_DOUBLE_EQ(GetWindowScaleFactor(window), 1.5);

    struct Case
    {
        Core::C2DPoint logical;
        Core::C2DPoint physical;
    };
    for (const Case& c : {Case{{-3, 5}, {-5, 8}}, Case{{0, 1}, {0, 2}}, Case{{-1, 2}, {-2, 3}}, Case{{100, -100}, {150, -150}}})
        EXPECT_EQ(ToPhysical(window, c.logical), c.physical) << c.logical.x << "," << c.logical.y;
    EXPECT_EQ(ToPhysical(window, 7), 11);
    EXPECT_EQ(ToPhysical(window, Core::C2DSize(3, 4)), Core::C2DSize(5, 6));
    // Going back divides by 1.5 and rounds to the nearest: -5 gives -3.33 and so -3, 8 gives 5.33
    // and so 5. Both return to the logical point they came from above.
    EXPECT_EQ(ToLogical(window, Core::C2DPoint(-5, 8)), Core::C2DPoint(-3, 5));
    const Core::C2DRectangle back = ToLogical(window, Core::C2DRectangle(15, 30, 150, 75));
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.width, 100);
    EXPECT_EQ(back.height, 50);

    // The window is 150 x 75 device pixels: 100 x 50 logical matches the DPI
    // scale; a logical size off by a quarter pixel or more gives the true ratio.
    EXPECT_DOUBLE_EQ(GetEffectiveScaleX(window, Core::C2DSize(100, 50)), 1.5);
    // 30 logical pixels at 1.5 would be 45, but the window is 75 high, so the ratio 75 / 30 = 2.5
    // is used.
    EXPECT_DOUBLE_EQ(GetEffectiveScaleY(window, Core::C2DSize(100, 30)), 2.5);
    // An empty logical size has no ratio to divide by, so the DPI scale is the answer.
    EXPECT_DOUBLE_EQ(GetEffectiveScaleX(window, Core::C2DSize(0, 0)), 1.5);

    // The screen in logical pixels of an aware thread.
    EXPECT_EQ(GetSystemMetricForDpi(SM_CXSCREEN), 1280);
    RECT rect{0, 0, 100, 100};
    // The style goes on the window first: the helper receives no frame style in the call, so it
    // has to read it from there.
    SetWindowLongPtrW(window, GWL_STYLE, WS_CAPTION);
    AdjustWindowRectForDpi(window, rect, 0);
    EXPECT_EQ(rect.top, -(1 + 33));
}

TEST_F(WindowHelpersAt150, WithoutShcoreThereIsNoDpiSupport)
{
    // Must precede the construction of the table below, which would otherwise find its functions
    // and be complete.
    Testing::SetShcoreLoaded(false);
    CDpiApi incomplete;
    EXPECT_FALSE(incomplete.IsComplete());
    CDpiApi::OverrideForTesting(&incomplete);
    // An incomplete table counts as none, even when it is set as the override. The helpers then
    // fall back to 96 DPI and scale 1, although SetUp made the thread aware and the system DPI is
    // still 144.
    EXPECT_EQ(CDpiApi::Get(), nullptr);
    EXPECT_FALSE(IsThreadDpiAware());
    EXPECT_EQ(GetWindowDpi(window), 96u);
    EXPECT_DOUBLE_EQ(GetWindowScaleFactor(window), 1.0);
    EXPECT_EQ(ToPhysical(window, Core::C2DPoint(-3, 5)), Core::C2DPoint(-3, 5));
    EXPECT_EQ(SetThreadDpiAwareness(DPI_AWARENESS_CONTEXT_UNAWARE), nullptr);
    // Frames come from AdjustWindowRectEx, at the system's DPI for the thread.
    RECT rect{0, 0, 10, 10};
    SetWindowLongPtrW(window, GWL_STYLE, WS_BORDER);
    AdjustWindowRectForDpi(window, rect, 0);
    EXPECT_EQ(rect.left, -1);
}

// Left and top round down, right and bottom round up, and the size is their difference. In the
// last case x runs from -4.5 to 0, giving -5 and width 5; y runs from 1.25 to 2.5, giving 1 and
// height 2. A zero factor on one axis leaves the whole rectangle unscaled, even though the other
// factor is 2.
TEST(WindowHelpers, ScaleRectOutwardCoversEveryTouchedPixel)
{
    struct Case
    {
        Core::C2DRectangle in;
        double sx, sy;
        Core::C2DRectangle out;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, 1.5, 1.5, {1, 1, 2, 2}},
        {{0, 0, 10, 10}, 1, 1, {0, 0, 10, 10}},
        {{3, 3, 5, 5}, 0, 2, {3, 3, 5, 5}},
        {{-3, 1, 3, 1}, 1.5, 1.25, {-5, 1, 5, 2}},
    };
    for (const Case& c : cases)
    {
        const Core::C2DRectangle r = ScaleRectOutward(c.in, c.sx, c.sy);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height);
    }
    // Four times this x does not fit an int; the expected result is INT_MIN, although the product
    // is positive.
    EXPECT_EQ(ScaleRectOutward(Core::C2DRectangle(INT_MAX - 1, 0, 1, 1), 4, 1).x, INT_MIN);
}

TEST(WindowHelpers, KeyCodesAndModifiers)
{
    struct Case
    {
        unsigned virtualKey;
        int code;
        // Printed only when a case fails; the helper returns just the number.
        const char* name;
    };
    // Function keys are numbered consecutively from 18, so F13 is 18 + 12 = 30 and F20, the last
    // one mapped, is 37. Any other key tried here, such as a letter, 0 or 0x84 just past F20,
    // gives 38.
    const Case cases[] = {{VK_RETURN, 1, "Enter"},   {VK_SPACE, 2, "Space"},     {VK_TAB, 3, "Tab"},
                          {VK_ESCAPE, 4, "Esc"},     {VK_SHIFT, 5, "Shift"},     {VK_MENU, 6, "Alt"},
                          {VK_LWIN, 7, "Cmd"},       {VK_RWIN, 7, "Cmd"},        {VK_CONTROL, 8, "Ctrl"},
                          {VK_UP, 9, "ArrowUp"},     {VK_DOWN, 10, "ArrowDown"}, {VK_LEFT, 11, "ArrowLeft"},
                          {VK_RIGHT, 12, "ArrowRight"}, {VK_PRIOR, 13, "PgUp"},  {VK_NEXT, 14, "PgDn"},
                          {VK_INSERT, 15, "Insert"}, {VK_DELETE, 16, "Delete"},  {VK_BACK, 17, "Backspace"},
                          {VK_F1, 18, "F1"},         {VK_F13, 30, "F13"},        {VK_F20, 37, "F20"},
                          {'A', 38, "unknown"},      {0x84, 38, "unknown"},      {0, 38, "unknown"}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeFromVirtualKey(c.virtualKey), c.code) << c.name;
    // Modifier 2 has no virtual key and gives 0, the same answer as the out-of-range -1.
    const int modifiers[][2] = {{0, VK_MENU}, {1, VK_SHIFT}, {2, 0}, {3, VK_CONTROL}, {-1, 0}};
    for (const auto& m : modifiers)
        EXPECT_EQ(VirtualKeyFromModifier(m[0]), m[1]);
}

TEST(WindowHelpers, WindowObjectsUseModulePrefixedPropertyNames)
{
    Tests::Recorder recorder;
    HWND hwnd = Tests::CreateRecordingWindow(&recorder);
    const ATOM name = GetModulePropertyAtom("::_CWidgetBase::Ptr_");
    EXPECT_EQ(GetModulePropertyAtom("::_CWidgetBase::Ptr_"), name);
    // A null object means removal. With nothing stored yet it reports 0, whereas removing a stored
    // object below reports success.
    EXPECT_EQ(SetWindowObject(hwnd, name, nullptr), 0);
    int object = 0;
    EXPECT_TRUE(SetWindowObject(hwnd, name, &object));
    // The window hands back the very address it was given; the object itself stays with the
    // caller.
    EXPECT_EQ(GetWindowObject(hwnd, name), &object);
    // Another copy of the module (another prefix) or the bare name sees nothing.
    EXPECT_EQ(GetWindowObject(hwnd, GlobalAddAtomA("_CWidgetBase::Ptr_")), nullptr);
    EXPECT_EQ(GetWindowObject(hwnd, GlobalAddAtomA("0x1234::_CWidgetBase::Ptr_")), nullptr);
    const CText prefixed = GetModulePrefixedName("::_Suffix_");
    EXPECT_NE(std::strstr(prefixed.GetCString(), "::_Suffix_"), nullptr);
    EXPECT_EQ(std::strncmp(prefixed.GetCString(), "0x", 2), 0);

    EXPECT_TRUE(SetWindowObject(hwnd, name, nullptr));
    EXPECT_EQ(GetWindowObject(hwnd, name), nullptr);
    DestroyWindow(hwnd);
    EXPECT_EQ(GetWindowObject(hwnd, name), nullptr);
}

TEST(WindowHelpers, StylesAndUtf8Texts)
{
    Tests::Recorder recorder;
    HWND top = Tests::CreateRecordingWindow(&recorder, nullptr, 0);
    HWND child = Tests::CreateRecordingWindow(&recorder, top, WS_CHILD);
    EXPECT_TRUE(IsChildWindow(child));
    EXPECT_FALSE(IsChildWindow(top));
    SetStyleBits(child, WS_TABSTOP, true);
    EXPECT_TRUE(IsTabStopWindow(child));
    SetStyleBits(child, WS_TABSTOP, false);
    EXPECT_FALSE(HasStyle(child, WS_TABSTOP));
    SetExStyleBits(top, WS_EX_LAYERED, true);
    EXPECT_EQ(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_LAYERED, static_cast<LONG_PTR>(WS_EX_LAYERED));

    // Holds two-byte and three-byte UTF-8 sequences, so the text survives only if both directions
    // convert it properly to and from UTF-16.
    SetWindowTextUtf8(top, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    CText text;
    GetWindowTextUtf8(top, text);
    EXPECT_STREQ(text.GetCString(), "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    // A null window must be tolerated; getting past this call is the whole check.
    SetWindowTextUtf8(nullptr, "ignored");
    // Takes the child window with it.
    DestroyWindow(top);
}

TEST(WindowHelpers, ClassManagerRecordsEachClassOnceAndUnregistersAtTheEnd)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.hInstance = GetModuleInstance();
    windowClass.lpszClassName = u"VelmoTestManagedClass";
    {
        // The inner scope ends the manager's life before the class is registered again below. The
        // refused second Register leaves the record count at 1.
        CWin32WindowClassManager manager;
        EXPECT_TRUE(manager.Register(windowClass));
        EXPECT_FALSE(manager.Register(windowClass));
        EXPECT_EQ(manager.GetRecordCount(), 1);
    }
    // Gone with the manager, so it registers afresh.
    EXPECT_NE(RegisterClassExW(&windowClass), 0);
    // Registered directly and so unknown to any manager, the class has to be removed by hand.
    EXPECT_TRUE(UnregisterClassW(u"VelmoTestManagedClass", GetModuleInstance()));
}

TEST(WindowHelpers, CenteringUsesTheOwnerOrTheScreen)
{
    Tests::Recorder recorder;
    // 400 x 300 at (100, 100), so its centre is (300, 250). The 200 x 100 dialog then belongs at
    // (300 - 100, 250 - 50) = (200, 200).
    HWND owner = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{100, 100, 500, 400});
    HWND dialog = Tests::CreateRecordingWindow(&recorder, owner, WS_VISIBLE, RECT{0, 0, 200, 100});
    HWND lonely = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 3000, 100});
    IWidget* owned = GetWidgetFromWindow(dialog);
    CenterWindowOnOwner(*owned);
    EXPECT_EQ(owned->GetPosition(), Core::C2DPoint(200, 200));
    // Without an owner: the screen, kept inside the virtual screen.
    IWidget* alone = GetWidgetFromWindow(lonely);
    CenterWindowOnOwner(*alone);
    // On a 1920 x 1080 screen, x would be (1920 - 3000) / 2 = -540 and is moved to 0, keeping the
    // left edge visible; y is (1080 - 100) / 2 = 490.
    EXPECT_EQ(alone->GetPosition(), Core::C2DPoint(0, 490));
    // A window object (whose top-level window is its owner) centres over that owner too.
    CGenericWindow window;
    window.SetSize(Core::C2DSize(100, 50));
    ASSERT_TRUE(window.Create(owner));
    CenterWindowOnOwner(window);
    // Half of 100 x 50 off the owner's centre: (300 - 50, 250 - 25).
    EXPECT_EQ(window.GetPosition(), Core::C2DPoint(250, 225));
    window.Destroy();
    DestroyWindow(lonely);
    // Destroys the dialog too, as it is owned by this window.
    DestroyWindow(owner);
}

} // namespace WindowHelpersTestLocal

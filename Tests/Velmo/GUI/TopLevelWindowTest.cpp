// Top-level windows: state stored before creation and applied by it,
// closing by Escape and by the caption, hide-on-close, modal loops (owner
// disabling, ending, a quit request met inside), keys passed on to the owner,
// Tab navigation, content widgets, frame, generic and null windows, the
// default button manager and where Return goes.
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/GenericWindow.h"
#include "Velmo/GUI/NullWindow.h"
#include "Velmo/GUI/ReflectedMessages.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/WidgetAdapter.h"
#include "Velmo/GUI/WidgetRoot.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/Graphics/2DGraphicsBase.h"

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace TopLevelWindowTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using Velmo::Tests::Recorder;

namespace
{
// Appends a name to a shared log when run.
class CLogCommand : public Core::ICommand
{
public:
    CLogCommand(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    void Execute() override { log.push_back(name); }

private:
    std::vector<std::string>& log;
    std::string name;
};

// Runs a function when executed.
template <class F>
class CCallCommand : public Core::ICommand
{
public:
    explicit CCallCommand(F f) : f(f) {}
    void Execute() override { f(); }

private:
    F f;
};
template <class F>
CCallCommand<F>* Call(F f)
{
    return new CCallCommand<F>(f);
}

class CEmptyGraphics : public Graphics::C2DGraphicsBase
{
public:
    void Draw(Graphics::IDrawSurface&) override {}
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool IsTransparent() const override { return false; }
};

class CPlainWidget : public CWidget
{
public:
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    bool CreateAsChild(IWidget& parent) override { return CreateChildWindow(parent.GetNativeHandle(), false, false, 0); }
    CEmptyGraphics graphics;
};

// A child window of a test class with the given style.
HWND MakeChild(HWND parent, DWORD style, Recorder* recorder)
{
    return Tests::CreateRecordingWindow(recorder, parent, WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 20, 20});
}

class TopLevelWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::ResetInput();
        owner = Tests::CreateRecordingWindow(&ownerRecorder, nullptr, WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200});
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        Tests::PumpMessages();
        // A quit request left by a test must not reach the next one.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        {
        }
        Testing::ResetInput();
    }

    // Listener commands outlive the windows of a test body.
    Core::ICommand& Keep(Core::ICommand* command)
    {
        kept.emplace_back(command);
        return *command;
    }

    Recorder ownerRecorder;
    HWND owner = nullptr;
    std::vector<std::unique_ptr<Core::ICommand>> kept;
};
} // namespace

TEST_F(TopLevelWindow, StateStoredBeforeCreationIsAppliedByIt)
{
    CFrameWindow window;
    EXPECT_FALSE(window.IsCreated());
    window.SetTitle("Einstellungen \xC3\xA4");
    window.SetSize(Core::C2DSize(240, 160));
    window.SetPosition(Core::C2DPoint(30, 40));
    window.SetOpacity(0.999f);
    EXPECT_EQ(window.GetNativeHandle(), nullptr);
    EXPECT_EQ(window.GetClientSize(), Core::C2DSize());

    std::vector<std::string> log;
    window.GetCreatedEvent().AddListener(Keep(new CLogCommand(log, "created")));
    ASSERT_TRUE(window.Create(owner));
    const HWND hwnd = window.GetNativeHandle();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"created"});
    EXPECT_EQ(CWindowBase::FromWindow(hwnd), &window);
    EXPECT_STREQ(window.GetTitle(), "Einstellungen \xC3\xA4");
    EXPECT_EQ(window.GetSize(), Core::C2DSize(240, 160));
    EXPECT_EQ(window.GetPosition(), Core::C2DPoint(30, 40));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(window.GetTopLevelWindow(), owner);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & 0x02CF0000u, 0x02CF0000u);

    // 0.999 gives alpha 254 and stays layered; 1 leaves layered mode.
    BYTE alpha = 0;
    ASSERT_TRUE(window.IsTransparent());
    GetLayeredWindowAttributes(hwnd, nullptr, &alpha, nullptr);
    EXPECT_EQ(alpha, 254);
    window.SetOpacity(1.0f);
    EXPECT_FALSE(window.IsTransparent());

    // Show and Enable take effect when the invoker's message is processed.
    window.Show(false);
    EXPECT_FALSE(window.IsShown());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    Tests::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    window.Enable(false);
    Tests::PumpMessages();
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_FALSE(window.IsEnabled());

    window.Destroy();
    EXPECT_FALSE(window.IsCreated());
    EXPECT_EQ(CWindowBase::FromWindow(hwnd), nullptr);
    // A new native window can be made again.
    window.Enable(true);
    ASSERT_TRUE(window.Create(nullptr));
    EXPECT_TRUE(IsWindow(window.GetNativeHandle()));
}

TEST_F(TopLevelWindow, EscapeClosesACloseOnEscapeWindowAsTheUser)
{
    std::vector<std::string> log;
    CFrameWindow window;
    window.SetCloseOnEscape(true);
    window.GetClosedByUserEvent().AddListener(Keep(new CLogCommand(log, "closed by user")));
    window.GetDestroyedEvent().AddListener(Keep(new CLogCommand(log, "destroyed")));
    ASSERT_TRUE(window.Create(owner));
    SendMessageW(window.GetNativeHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(window.IsCreated());
    EXPECT_EQ(log, (std::vector<std::string>{"closed by user", "destroyed"}));

    // Without the flag, Escape is just a key: the window stays and its owner gets it.
    CFrameWindow other;
    other.GetClosedByUserEvent().AddListener(Keep(new CLogCommand(log, "other closed")));
    ASSERT_TRUE(other.Create(owner));
    SendMessageW(other.GetNativeHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Tests::PumpMessages();
    EXPECT_TRUE(other.IsCreated());
    EXPECT_EQ(ownerRecorder.Count(WM_KEYDOWN), 1);

    // The caption's close command destroys it as the user's wish too.
    SendMessageW(other.GetNativeHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(other.IsCreated());
    EXPECT_EQ(log.back(), "other closed");
}

TEST_F(TopLevelWindow, DoModalDisablesTheOwnerAndRestoresItsStateAndFocus)
{
    CFrameWindow window;
    ASSERT_TRUE(window.Create(owner));
    CFrameWindow* modal = &window;
    bool ownerDisabledInside = false;
    window.GetThreadInvoker().InvokeAsync(Call([&] {
        ownerDisabledInside = !IsWindowEnabled(owner);
        modal->EndModal();
    }),
                                          1);
    window.DoModal();
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetFocus(), owner);

    // An owner that was disabled before stays disabled.
    EnableWindow(owner, FALSE);
    window.GetThreadInvoker().InvokeAsync(Call([&] { modal->EndModal(); }), 1);
    window.DoModal();
    EXPECT_FALSE(IsWindowEnabled(owner));
}

std::vector<std::string> modalWindowLines;
void KeepModalWindowLine(const char* line)
{
    modalWindowLines.emplace_back(line);
}

TEST_F(TopLevelWindow, AModalWindowIsPlayedByTheAnswererAndClosedWhenNobodyAnswers)
{
    CFrameWindow window;
    ASSERT_TRUE(window.Create(owner));
    SetWindowTextW(window.GetNativeHandle(), u"Skin Settings");
    std::vector<std::string> asked;
    int waits = 0;
    Testing::SetModalAnswerer([&](const ModalRequest& request) {
        asked.push_back(request.text);
        ModalAnswer answer;
        // Waits twice, with something to wake for, then closes it like the close box.
        if (++waits <= 2)
        {
            answer.action = ModalAnswer::Action::Wait;
            PostMessageW(owner, WM_NULL, 0, 0);
        }
        return answer;
    });
    window.DoModal();
    Testing::SetModalAnswerer(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>(3, "Skin Settings")));
    EXPECT_FALSE(window.IsCreated());
    EXPECT_TRUE(IsWindowEnabled(owner));

    // A window that refuses the close command still leaves its loop when nobody answers.
    modalWindowLines.clear();
    CGenericWindow generic; // not closable: its class has no close command
    ASSERT_TRUE(generic.Create(owner));
    SetWindowTextW(generic.GetNativeHandle(), u"Busy");
    const ModalLogSink previousSink = SetModalLogSink(&KeepModalWindowLine);
    generic.DoModal();
    SetModalLogSink(previousSink);
    EXPECT_FALSE(generic.IsModalLoopRunning());
    EXPECT_EQ(modalWindowLines, std::vector<std::string>{"Unattended modal window cancelled: Busy"});
}

TEST_F(TopLevelWindow, DestroyingAModalWindowEndsDoModal)
{
    CFrameWindow window;
    ASSERT_TRUE(window.Create(owner));
    PostMessageW(window.GetNativeHandle(), WM_CLOSE, 0, 0);
    window.DoModal();
    EXPECT_FALSE(window.IsCreated());
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(TopLevelWindow, AQuitRequestMetInAModalLoopEndsItAndIsPostedAgain)
{
    CFrameWindow window;
    ASSERT_TRUE(window.Create(owner));
    PostQuitMessage(7);
    window.DoModal();
    EXPECT_FALSE(window.IsModalLoopRunning());
    EXPECT_TRUE(window.IsCreated());
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(TopLevelWindow, KeysTheWindowDoesNotAcceptArePostedToTheOwner)
{
    CFrameWindow window;
    ASSERT_TRUE(window.Create(owner));
    const HWND hwnd = window.GetNativeHandle();
    SendMessageW(hwnd, WM_KEYDOWN, 0x74, 0);
    SendMessageW(hwnd, WM_KEYUP, 0x74, 0);
    Tests::PumpMessages();
    EXPECT_EQ(ownerRecorder.Count(WM_KEYDOWN), 1);
    EXPECT_EQ(ownerRecorder.Count(WM_KEYUP), 1);

    // A window without owner keeps them.
    CFrameWindow lonely;
    ASSERT_TRUE(lonely.Create(nullptr));
    SendMessageW(lonely.GetNativeHandle(), WM_KEYDOWN, 0x74, 0);
    Tests::PumpMessages();
    EXPECT_EQ(ownerRecorder.Count(WM_KEYDOWN), 1);
}

TEST_F(TopLevelWindow, TabFocusesTheEnabledTabStopChildrenInTurn)
{
    // The recorders outlive the children, which go with the window.
    Recorder a, b, c;
    CFrameWindow window;
    ASSERT_TRUE(window.Create(nullptr));
    const HWND hwnd = window.GetNativeHandle();
    const HWND first = MakeChild(hwnd, WS_TABSTOP, &a);
    const HWND disabled = MakeChild(hwnd, WS_TABSTOP | WS_DISABLED, &b);
    const HWND plain = MakeChild(hwnd, 0, &c);
    ASSERT_TRUE(first && disabled && plain);
    // GW_CHILD is the top of the z-order: the last made.
    Win32::SetFocus(hwnd);
    SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), first);
    // From the only tab stop, the walk wraps around back to it.
    SetFocus(first);
    window.SetFocus(true);
    EXPECT_TRUE(window.HasFocus());
    SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), first);
}

// Shift+Tab walks the other way (the window reads the sided Shift keys).
TEST_F(TopLevelWindow, ShiftTabWalksTheTabStopsBackwards)
{
    Recorder a, b, c;
    CFrameWindow window;
    ASSERT_TRUE(window.Create(nullptr));
    const HWND hwnd = window.GetNativeHandle();
    const HWND children[] = {MakeChild(hwnd, WS_TABSTOP, &a), MakeChild(hwnd, WS_TABSTOP, &b),
                             MakeChild(hwnd, WS_TABSTOP, &c)};
    Win32::SetFocus(children[1]);
    window.SetFocus(true);
    SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
    const HWND forward = GetFocus();
    EXPECT_NE(forward, children[1]);
    DisplayBridge::PressKey(VK_SHIFT, true);
    Tests::PumpMessages();
    SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), children[1]);
    DisplayBridge::PressKey(VK_SHIFT, false);
    Tests::PumpMessages();
}

TEST_F(TopLevelWindow, ParentsThatAreMessageOnlyOrNullWindowsAreRefusedAsOwners)
{
    Recorder messages;
    const HWND messageOnly = Tests::CreateRecordingWindow(&messages);
    ASSERT_NE(messageOnly, nullptr);
    CFrameWindow window;
    ASSERT_TRUE(window.Create(HWND_MESSAGE));
    EXPECT_EQ(GetWindow(window.GetNativeHandle(), GW_OWNER), nullptr);
    DestroyWindow(messageOnly);

    CNullWindow null;
    EXPECT_FALSE(null.IsShown());
    EXPECT_FALSE(null.IsCreated());
    EXPECT_EQ(null.GetNativeHandle(), nullptr);
    null.SetTitle("host");
    null.SetSize(Core::C2DSize(50, 60));
    null.SetPosition(Core::C2DPoint(5, 6));
    EXPECT_EQ(null.GetSize(), Core::C2DSize(50, 60));
    EXPECT_EQ(null.GetPosition(), Core::C2DPoint(5, 6));
    ASSERT_TRUE(null.Create(nullptr));
    const HWND nullHandle = null.GetNativeHandle();
    EXPECT_TRUE(IsNullWindow(nullHandle));
    EXPECT_FALSE(IsWindowVisible(nullHandle));
    EXPECT_STREQ(null.GetTitle(), "host");

    CFrameWindow frame;
    CGenericWindow generic;
    EXPECT_FALSE(frame.Create(nullHandle));
    EXPECT_FALSE(generic.Create(nullHandle));
    EXPECT_FALSE(frame.IsCreated());
    EXPECT_FALSE(generic.IsCreated());
}

TEST_F(TopLevelWindow, ContentWidgetSizesTheClientAreaAndFollowsIt)
{
    CFrameWindow window;
    window.SetSize(Core::C2DSize(300, 300));
    ASSERT_TRUE(window.Create(nullptr));
    const int adapters = CWidgetAdapter::GetAdapterCount();
    auto* content = new CPlainWidget;
    content->SetSize(Core::C2DSize(120, 80));
    ASSERT_TRUE(content->CreateInWindow(window));
    EXPECT_EQ(window.GetContentWidget(), content);
    EXPECT_EQ(GetParent(content->GetNativeHandle()), window.GetNativeHandle());
    EXPECT_EQ(window.GetClientSize(), Core::C2DSize(120, 80));
    content->SetSize(Core::C2DSize(150, 90));
    EXPECT_EQ(window.GetClientSize(), Core::C2DSize(150, 90));
    // Handed over owned: the window deletes it with itself.
    window.SetContentWidget(content, true);
    bool deleted = false;
    content->GetDeletedEvent().AddListener(Keep(Call([&] { deleted = true; })));
    window.Destroy();
    Tests::PumpMessages();
    EXPECT_EQ(CWidgetAdapter::GetAdapterCount(), adapters);
    window.SetContentWidget(nullptr, false);
    EXPECT_TRUE(deleted);

    // Without a window a widget cannot be created in it.
    CPlainWidget orphan;
    EXPECT_FALSE(orphan.CreateInWindow(window));

    // Deleting a window object whose handle still lives lets the adapter go too.
    {
        CFrameWindow temporary;
        ASSERT_TRUE(temporary.Create(nullptr));
        auto* inner = new CPlainWidget;
        ASSERT_TRUE(inner->CreateInWindow(temporary));
        temporary.SetContentWidget(inner, true);
        EXPECT_EQ(CWidgetAdapter::GetAdapterCount(), adapters + 1);
    }
    Tests::PumpMessages();
    EXPECT_EQ(CWidgetAdapter::GetAdapterCount(), adapters);
}

namespace
{
// A push button that records what the manager tells it.
class CTestButton : public CPlainWidget, public virtual IButton
{
public:
    void SetDefault(bool value) override { told.push_back(value); isDefault = value; }
    void Click() override { ++clicks; }
    void RaiseFocus() { focusEvent.Notify(); }

    std::vector<bool> told;
    bool isDefault = false;
    int clicks = 0;
};

// A system control as the toolkit makes one ("Button", "Edit"); a button counts its presses,
// by its own click and by the window's default button alike.
class CNativeControl : public CWidget, public virtual IButton
{
public:
    CNativeControl(const char* className, DWORD style) : className(className), style(style) {}
    bool CreateAsChild(IWidget& parent) override
    {
        return CreateNativeWindow(0, className, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, &parent);
    }
    void HandleNativeEvent(INativeEvent& event) override
    {
        if (event.GetMessage() == kReflectedMessageBase + WM_COMMAND && HIWORD(event.GetWParam()) == BN_CLICKED)
            ++presses;
        CWidget::HandleNativeEvent(event);
    }
    void SetDefault(bool value) override { SendMessageW(handle, BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE); }
    void Click() override { ++presses; }

    const char* className;
    DWORD style;
    int presses = 0;
};

struct GenericCase
{
    int flags;
    DWORD style;
    DWORD exStyle;
    bool closable;
};
} // namespace

TEST_F(TopLevelWindow, GenericWindowFlagsChooseStylesAndClasses)
{
    const GenericCase cases[] = {
        {0x00, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 0, false},
        {0x23, WS_SYSMENU | WS_MINIMIZEBOX | WS_BORDER | WS_CLIPCHILDREN, 0, true},
        {0x08, WS_POPUP | WS_CLIPCHILDREN, 0, false},
        {0x04 | 0x10 | 0x20 | 0x80, WS_SYSMENU | WS_MAXIMIZEBOX | WS_BORDER | WS_THICKFRAME | WS_CLIPCHILDREN, 0, false},
        {0x40 | 0x01, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, true},
    };
    for (const GenericCase& c : cases)
    {
        SCOPED_TRACE(c.flags);
        CGenericWindow window;
        window.SetCreationFlags(c.flags);
        ASSERT_TRUE(window.Create(nullptr));
        const HWND hwnd = window.GetNativeHandle();
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & ~WS_VISIBLE, c.style);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), c.exStyle);
        WCHAR name[128] = {};
        GetClassNameW(hwnd, name, 128);
        const std::u16string className(name);
        EXPECT_EQ(className.size() > 7 && className.compare(className.size() - 7, 7, u"NoClose") == 0, !c.closable);
        // The caption's close command works only for a closable window.
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(window.IsCreated(), !c.closable);
    }
}

TEST_F(TopLevelWindow, TheDefaultButtonFollowsTheFocusAndEnterClicksIt)
{
    CTestButton a, b, c;
    CFrameWindow window;
    CDefaultButtonManager& manager = window.GetDefaultButtonManager();
    manager.AddButton(&a);
    manager.AddButton(&b);
    a.RaiseFocus();
    EXPECT_EQ(manager.GetDefaultButton(), &a);
    b.RaiseFocus();
    EXPECT_EQ(manager.GetDefaultButton(), &b);
    EXPECT_EQ(a.told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(b.isDefault);

    // An unknown button is registered by becoming the default.
    manager.SetDefaultButton(&c);
    b.RaiseFocus();
    c.RaiseFocus();
    EXPECT_EQ(manager.GetDefaultButton(), &c);
    // Null clears without telling anybody.
    const size_t toldBefore = c.told.size();
    manager.SetDefaultButton(nullptr);
    EXPECT_EQ(c.told.size(), toldBefore);

    // Applied again when the native window is made; Enter clicks it.
    manager.SetDefaultButton(&a);
    a.told.clear();
    ASSERT_TRUE(window.Create(nullptr));
    EXPECT_EQ(a.told, (std::vector<bool>{false, true}));
    SendMessageW(window.GetNativeHandle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(a.clicks, 1);

    // Cleared: focus changes no longer move the default.
    manager.Clear();
    b.RaiseFocus();
    EXPECT_EQ(manager.GetDefaultButton(), &a);
}

// Return presses the push button that has the keyboard, the default one or another; from any
// other control it goes to the window's default button; a disabled button takes nothing.
TEST_F(TopLevelWindow, ReturnPressesTheFocusedPushButtonElseTheDefaultOne)
{
    ASSERT_TRUE(RegisterSystemControlClasses());
    // Made before the window: its default button manager lets go of them when it goes.
    CNativeControl defaultButton("Button", BS_PUSHBUTTON), button("Button", BS_PUSHBUTTON),
        checkBox("Button", BS_AUTOCHECKBOX), field("Edit", 0);
    CFrameWindow window;
    window.SetSize(Core::C2DSize(300, 120));
    ASSERT_TRUE(window.Create(nullptr));
    window.Show(true);
    CPlainWidget panel;
    panel.SetSize(Core::C2DSize(300, 120));
    ASSERT_TRUE(panel.CreateInWindow(window));
    int x = 0;
    for (CNativeControl* control : {&defaultButton, &button, &checkBox, &field})
    {
        control->SetSize(Core::C2DSize(60, 24));
        control->SetPosition(Core::C2DPoint(x += 70, 10));
        ASSERT_TRUE(control->CreateAsChild(panel));
    }
    window.GetDefaultButtonManager().SetDefaultButton(&defaultButton);
    struct Case
    {
        const char* name;
        CNativeControl* focus;
        bool disabled;
        int defaultPresses;
        int buttonPresses;
    };
    const Case cases[] = {
        {"another push button", &button, false, 0, 1},
        {"the default button", &defaultButton, false, 1, 0},
        {"a check box", &checkBox, false, 1, 0},
        {"a field", &field, false, 1, 0},
        {"a disabled push button", &button, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetActiveWindow(window.GetNativeHandle());
        Win32::SetFocus(c.focus->GetNativeHandle());
        EnableWindow(c.focus->GetNativeHandle(), c.disabled ? FALSE : TRUE);
        Tests::PumpMessages();
        ASSERT_EQ(GetFocus(), c.focus->GetNativeHandle());
        defaultButton.presses = button.presses = 0;
        Testing::PressKey(VK_RETURN, true);
        Testing::PressKey(VK_RETURN, false);
        Tests::PumpMessages();
        EXPECT_EQ(defaultButton.presses, c.defaultPresses);
        EXPECT_EQ(button.presses, c.buttonPresses);
        EXPECT_EQ(SendMessageW(checkBox.GetNativeHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        EnableWindow(c.focus->GetNativeHandle(), TRUE);
    }
    window.Destroy();
}

TEST_F(TopLevelWindow, DpiChangesKeepTheLogicalClientSize)
{
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    {
        CFrameWindow window;
        window.SetSize(Core::C2DSize(200, 150));
        ASSERT_TRUE(window.Create(nullptr));
        const HWND hwnd = window.GetNativeHandle();
        const Core::C2DSize client = window.GetClientSize();
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));

        // The size proposed for 192 DPI: twice the client, plus the frame at 192 DPI.
        RECT expected{0, 0, client.width * 2, client.height * 2};
        AdjustWindowRectExForDpi(&expected, style, FALSE, 0, 192);
        SIZE proposed{};
        EXPECT_EQ(SendMessageW(hwnd, WM_GETDPISCALEDSIZE, 192, reinterpret_cast<LPARAM>(&proposed)), 1);
        EXPECT_EQ(proposed.cx, expected.right - expected.left);
        EXPECT_EQ(proposed.cy, expected.bottom - expected.top);

        Testing::SetSystemDpi(192);
        Tests::PumpMessages();
        EXPECT_EQ(window.GetClientSize(), client);
        RECT physical{};
        Win32::GetClientRect(hwnd, &physical);
        EXPECT_EQ(physical.right, client.width * 2);
        EXPECT_EQ(physical.bottom, client.height * 2);
    }
    Testing::SetSystemDpi(96);
    Testing::ResetDpiAwareness();
}

} // namespace TopLevelWindowTestLocal

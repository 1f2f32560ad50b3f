// Pop-up menus shown on an X display and answered with real pointer and keyboard input.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/Menus.h"
#include "Win32TestHelpers.h"

#include "OnScreenUser.h"

namespace Velmo::Tests
{
namespace
{
// Alpha (&A, id 1), Beta (id 2, checked), a separator, Gamma (greyed, id 3), Sub with One
// (id 11) and Two (id 12, radio-checked).
struct ScreenMenu
{
    ScreenMenu()
    {
        menu = CreatePopupMenu();
        sub = CreatePopupMenu();
        Add(sub, 11, u"One");
        Add(sub, 12, u"Two", MFS_CHECKED, MFT_RADIOCHECK);
        Add(menu, 1, u"&Alpha\tCtrl+A");
        Add(menu, 2, u"Beta", MFS_CHECKED);
        Add(menu, 0, nullptr, 0, MFT_SEPARATOR);
        Add(menu, 3, u"Gamma", MFS_GRAYED);
        Add(menu, 4, u"Sub", 0, 0, sub);
        owner = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, RECT{100, 100, 600, 500});
    }
    ~ScreenMenu()
    {
        DestroyMenu(menu);
        if (IsWindow(owner))
            DestroyWindow(owner);
    }
    static void Add(HMENU to, UINT id, const char16_t* text, UINT state = 0, UINT type = 0, HMENU subMenu = nullptr)
    {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | (text ? MIIM_STRING : 0) | (subMenu ? MIIM_SUBMENU : 0);
        info.wID = id;
        info.fState = state;
        info.fType = type;
        info.dwTypeData = const_cast<WCHAR*>(text);
        info.hSubMenu = subMenu;
        InsertMenuItemW(to, UINT(GetMenuItemCount(to)), TRUE, &info);
    }

    HMENU menu = nullptr;
    HMENU sub = nullptr;
    Recorder recorder;
    HWND owner = nullptr;
};

// Row centres of a menu's items on screen, from its window: `rows` rows of one height inside a
// 2-pixel frame, and for the main menu a separator of 7 pixels after the second.
struct MenuRows
{
    MenuRows(const ScreenRect& window, int rows, bool separator)
        : window(window), separator(separator), row((window.height - 4 - (separator ? 7 : 0)) / rows)
    {
    }
    int Y(int item) const { return window.y + 2 + row * item + (separator && item > 2 ? 7 - row : 0) + row / 2; }
    int X() const { return window.x + window.width / 2; }
    ScreenRect window;
    bool separator;
    int row;
};

using MenusOnScreen = OnScreenTest;

// Runs the thread's messages as a program's loop does (keys translated into characters) until
// `done` holds (bounded).
bool RunUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done() || std::chrono::steady_clock::now() > limit)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(MenusOnScreen, TheMouseRefusesAGreyedItemOpensASubMenuByHoverKeepsItWhileCrossingAndChoosesInIt)
{
    ScreenMenu fixture;
    std::vector<ScreenRect> shown;
    uint32_t highlight = 0;
    bool greyedKeepsIt = false, crossedKeepsIt = false, restClosesIt = false;
    const BOOL chosen = WithUser(
        [&](CScreenUser& user) {
            ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 1 && user.PointerTaken(); }));
            const MenuRows rows(user.Popups()[0], 4, true);
            user.Click(rows.X(), rows.Y(3)); // Gamma, greyed: the menu stays
            greyedKeepsIt = user.Popups().size() == 1;
            user.MoveTo(rows.X(), rows.Y(4));
            ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 2; }));
            shown = user.Popups();
            // The lit row reaches the display a little after the sub-menu is mapped.
            user.WaitFor([&] { return (highlight = user.PixelAt(rows.window.x + 6, rows.Y(4))) == 0x0078D7u; }, 10);
            // Crossing Gamma on the way keeps the sub-menu; resting on Alpha closes it, and
            // Sub opens it again.
            user.MoveTo(rows.X(), rows.Y(3));
            crossedKeepsIt = user.Popups().size() == 2;
            user.MoveTo(rows.X(), rows.Y(0));
            restClosesIt = user.WaitFor([&] { return user.Popups().size() == 1; }, 3);
            user.MoveTo(rows.X(), rows.Y(4));
            ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 2; }));
            const MenuRows subRows(shown[1], 2, false);
            user.MoveTo(rows.X(), rows.Y(3));
            user.MoveTo(subRows.X(), subRows.Y(0));
            user.Click(subRows.X(), subRows.Y(1));
        },
        [&] { return TrackPopupMenu(fixture.menu, TPM_RETURNCMD, 200, 150, 0, fixture.owner, nullptr); });
    EXPECT_EQ(chosen, 12);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].x, 200);
    EXPECT_EQ(shown[0].y, 150);
    // The sub-menu opens to the right of its item, and the item under the pointer is lit.
    EXPECT_GE(shown[1].x, shown[0].x + shown[0].width - 4);
    EXPECT_EQ(highlight, 0x0078D7u);
    EXPECT_TRUE(greyedKeepsIt);
    EXPECT_TRUE(crossedKeepsIt);
    EXPECT_TRUE(restClosesIt);
}

TEST_F(MenusOnScreen, KeysWalkTheMenusRefuseAGreyedItemAndChooseByMnemonicOrFirstLetter)
{
    ScreenMenu fixture;
    size_t afterGreyed = 0;
    const BOOL walked = WithUser(
        [&](CScreenUser& user) {
            ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 1; }));
            for (int i = 0; i < 3; ++i)
                user.Press(XK_Down); // Alpha, Beta, then Gamma past the separator
            user.Press(XK_Return);   // greyed: nothing happens
            afterGreyed = user.Popups().size();
            user.Press(XK_Down);  // Sub
            user.Press(XK_Right); // opens it on One
            user.Press(XK_Down);  // Two
            user.Press(XK_Left);  // back out
            user.WaitFor([&] { return user.Popups().size() == 1; });
            user.Press(XK_Right);
            user.Press(XK_Return); // One
        },
        [&] { return TrackPopupMenu(fixture.menu, 0, 200, 150, 0, fixture.owner, nullptr); });
    EXPECT_EQ(walked, TRUE);
    EXPECT_EQ(afterGreyed, 1u);
    PumpMessages();
    ASSERT_EQ(fixture.recorder.Count(WM_COMMAND), 1);
    const auto command = std::find_if(fixture.recorder.messages.begin(), fixture.recorder.messages.end(),
                                      [](const Received& received) { return received.message == WM_COMMAND; });
    EXPECT_EQ(command->wParam, 11u);

    // "b" moves to Beta (no item marks it) and Return takes it; "a" is Alpha's mnemonic.
    const struct
    {
        const char* typed;
        bool thenReturn;
        UINT id;
    } cases[] = {{"b", true, 2}, {"a", false, 1}};
    for (const auto& c : cases)
    {
        const BOOL id = WithUser(
            [&](CScreenUser& user) {
                ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 1; }));
                user.Type(c.typed);
                if (c.thenReturn)
                    user.Press(XK_Return);
            },
            [&] { return TrackPopupMenu(fixture.menu, TPM_RETURNCMD, 200, 150, 0, fixture.owner, nullptr); });
        EXPECT_EQ(id, BOOL(c.id)) << c.typed;
    }
}

TEST_F(MenusOnScreen, APressOutsideClosesTheMenuWithoutReachingTheWindowBelowAndMenusStayOnScreen)
{
    ScreenMenu fixture;
    ASSERT_TRUE(PumpUntil([&] { return Platform::X11::GetXWindow(fixture.owner) != 0; }));
    // On the owner beside the menu, then on the bare screen.
    const POINT outside[] = {{500, 450}, {900, 700}};
    for (const POINT& at : outside)
    {
        const BOOL id = WithUser(
            [&](CScreenUser& user) {
                ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 1 && user.PointerTaken(); }));
                user.Click(at.x, at.y);
            },
            [&] { return TrackPopupMenu(fixture.menu, TPM_RETURNCMD, 200, 150, 0, fixture.owner, nullptr); });
        EXPECT_EQ(id, 0);
        PumpMessages();
        EXPECT_EQ(fixture.recorder.Count(WM_LBUTTONDOWN) + fixture.recorder.Count(WM_LBUTTONUP), 0) << at.x;
    }

    // Opened at the screen's bottom-right corner: flipped left and up.
    ScreenRect corner;
    WithUser(
        [&](CScreenUser& user) {
            ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 1; }));
            corner = user.Popups()[0];
            user.Press(XK_Escape);
        },
        [&] { return TrackPopupMenu(fixture.menu, TPM_RETURNCMD, 1020, 760, 0, fixture.owner, nullptr); });
    EXPECT_EQ(corner.x + corner.width, 1020);
    EXPECT_EQ(corner.y + corner.height, 760);
}
// A person who types right after the right click that opens a menu, without waiting to see
// it, chooses with those keys: the menu owns the keyboard from the moment it shows.
TEST_F(MenusOnScreen, KeysTypedRightAfterTheRightClickThatOpensAMenuChooseInIt)
{
    ScreenMenu fixture;
    std::atomic<BOOL> chosen{-1};
    fixture.recorder.handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_RBUTTONUP)
            return false;
        POINT at{short(LOWORD(uintptr_t(lParam))), short(HIWORD(uintptr_t(lParam)))};
        ClientToScreen(hwnd, &at);
        chosen = TrackPopupMenu(fixture.menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
        result = 0;
        return true;
    };
    ASSERT_TRUE(PumpUntil([&] { return Platform::X11::GetXWindow(fixture.owner) != 0; }));
    const auto owner = ::Window(Platform::X11::GetXWindow(fixture.owner));
    for (int round = 0; round < 3; ++round)
    {
        chosen = -1;
        WithUser(
            [&](CScreenUser& user) {
                // The mixer has the keyboard, as a window a person works in does.
                ASSERT_TRUE(user.WaitFor([&] { return user.Focus() == owner; }));
                user.Click(300, 300, 3);
                user.Type("b"); // Beta
                user.Press(XK_Return);
            },
            [&] { return RunUntil([&] { return chosen != -1; }); });
        EXPECT_EQ(chosen, 2) << "round " << round;
    }
}
// The drop-down list of a combo box: a press on the bare screen closes it without a choice, and
// typed letters find items on the closed box.
TEST_F(MenusOnScreen, AComboBoxListClosesOnAPressOutsideAndLettersFindItems)
{
    ASSERT_TRUE(EnsureComboBoxClass());
    ScreenMenu fixture;
    const HWND combo = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 200, 24,
                                       fixture.owner, reinterpret_cast<HMENU>(INT_PTR(7)), nullptr, nullptr);
    ASSERT_TRUE(combo);
    for (const char16_t* text : {u"Alpha", u"Beta", u"Gamma", u"Gauge"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Platform::X11::GetXWindow(fixture.owner) != 0; }));
    RECT box{};
    GetWindowRect(combo, &box);

    size_t opened = 0, afterOutside = 0;
    std::atomic<bool> scripted{false};
    WithUser(
        [&](CScreenUser& user) {
            user.Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
            user.WaitFor([&] { return user.Popups().size() == 1; }, 3);
            opened = user.Popups().size();
            user.Click(900, 700);
            user.WaitFor([&] { return user.Popups().empty(); }, 3);
            afterOutside = user.Popups().size();
            user.MoveTo((box.left + box.right) / 2, box.bottom + 40); // keys go where the pointer is
            user.Type("gg"); // Gamma, then Gauge: the next item starting with "g"
            scripted = true;
        },
        [&] { return RunUntil([&] { return scripted.load(); }); });
    RunUntil([] { return true; });
    EXPECT_EQ(opened, 1u);
    EXPECT_EQ(afterOutside, 0u);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
}
// A menu taller than the screen fits it and scrolls to the item the keys reach.
TEST_F(MenusOnScreen, AMenuTallerThanTheScreenScrollsToTheItemTheKeysReach)
{
    ScreenMenu fixture;
    const HMENU tall = CreatePopupMenu();
    for (UINT id = 100; id < 180; ++id)
    {
        const std::u16string text = u"Item " + std::u16string{char16_t(u'0' + id / 10 % 10), char16_t(u'0' + id % 10)};
        ScreenMenu::Add(tall, id, text.c_str());
    }
    ScreenRect shown;
    const BOOL id = WithUser(
        [&](CScreenUser& user) {
            // The keys go to the menu as soon as it shows.
            ASSERT_TRUE(user.WaitFor([&] { return user.Popups().size() == 1; }));
            shown = user.Popups()[0];
            user.Press(XK_End);
            user.Press(XK_Up);
            user.Press(XK_Return);
        },
        [&] { return TrackPopupMenu(tall, TPM_RETURNCMD, 200, 150, 0, fixture.owner, nullptr); });
    DestroyMenu(tall);
    EXPECT_EQ(id, 178);
    EXPECT_EQ(shown.y, 0);
    EXPECT_EQ(shown.height, 768);
}
} // namespace
} // namespace Velmo::Tests

// Menus of the window layer: handles and their lifetime, items, item states, the per-window
// system menu and its Close item against the caption close command, and the pop-up menu's
// form played by the modal answerer through the keys a person presses.
#include "Platform/Win32/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Velmo/GUI/MenuHelpers.h"
#include "Win32TestHelpers.h"

namespace Velmo::Tests
{
namespace
{
std::vector<std::string> menuLogLines;

void KeepMenuLogLine(const char* line)
{
    menuLogLines.emplace_back(line);
}

// Installs an answerer and a log sink for one test.
struct MenuAnswererScope
{
    explicit MenuAnswererScope(Testing::ModalAnswerer answerer)
    {
        menuLogLines.clear();
        previousSink = SetModalLogSink(&KeepMenuLogLine);
        Testing::SetModalAnswerer(std::move(answerer));
    }
    ~MenuAnswererScope()
    {
        Testing::SetModalAnswerer(nullptr);
        SetModalLogSink(previousSink);
    }
    ModalLogSink previousSink = nullptr;
};

ModalAnswer ChoosePath(std::vector<int> path)
{
    ModalAnswer answer;
    answer.action = ModalAnswer::Action::Choose;
    answer.menuPath = std::move(path);
    return answer;
}

MENUITEMINFOW ItemInfo(UINT mask)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = mask;
    return info;
}

void AppendItem(HMENU menu, const char* text, UINT id, UINT state = MFS_ENABLED, HMENU sub = nullptr)
{
    MENUITEMINFOW info = ItemInfo(MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_STATE | (sub ? MIIM_SUBMENU : 0));
    info.wID = id;
    info.fState = state;
    info.hSubMenu = sub;
    ASSERT_TRUE(GUI::InsertMenuItemUtf8(menu, static_cast<UINT>(-1), TRUE, info, text)) << text;
}

void AppendSeparator(HMENU menu)
{
    MENUITEMINFOW info = ItemInfo(MIIM_FTYPE);
    info.fType = MFT_SEPARATOR;
    ASSERT_TRUE(InsertMenuItemW(menu, static_cast<UINT>(-1), TRUE, &info));
}

void SetNotifyByPosition(HMENU menu)
{
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_STYLE;
    info.dwStyle = MNS_NOTIFYBYPOS;
    ASSERT_TRUE(SetMenuInfo(menu, &info));
}

std::u16string ItemText(HMENU menu, UINT position)
{
    WCHAR buffer[64] = {};
    MENUITEMINFOW info = ItemInfo(MIIM_STRING);
    info.dwTypeData = buffer;
    info.cch = 64;
    return GetMenuItemInfoW(menu, position, TRUE, &info) ? std::u16string(buffer) : u"<none>";
}
TEST(Win32Menus, DestroyMenuTakesAttachedSubMenusAndStaleHandlesFail)
{
    const HMENU menu = CreateMenu();
    ASSERT_NE(menu, nullptr);
    // A window handle or a made-up value is no menu.
    Recorder recorder;
    const HWND window = CreateRecordingWindow(&recorder);
    for (HMENU foreign : {reinterpret_cast<HMENU>(window), reinterpret_cast<HMENU>(uintptr_t{0x1234}), HMENU{}})
    {
        SetLastError(0);
        EXPECT_EQ(EnableMenuItem(foreign, 0, MF_BYPOSITION | MF_GRAYED), -1);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
        EXPECT_FALSE(DestroyMenu(foreign));
    }
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    DestroyWindow(window);
}

TEST(Win32Menus, EnableMenuItemGivesThePreviousStateByCommandAndByPosition)
{
    Recorder recorder;
    const HWND window = CreateRecordingWindow(&recorder, nullptr, WS_SYSMENU);
    const HMENU system = GetSystemMenu(window, FALSE);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(GetSystemMenu(window, FALSE), system);

    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_DISABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_ENABLED), MF_DISABLED);
    EXPECT_EQ(EnableMenuItem(system, 0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(system, 0, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
    // No such item: a command nobody has, a position past the end.
    EXPECT_EQ(EnableMenuItem(system, 0x4321, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(EnableMenuItem(system, 99, MF_BYPOSITION | MF_GRAYED), -1);
    DestroyWindow(window);
    // The window took its system menu with it.
    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_GRAYED), -1);
    EXPECT_EQ(GetSystemMenu(window, FALSE), nullptr);
}

TEST(Win32Menus, AGreyedCloseInTheSystemMenuRefusesTheCloseCommandUntilReverted)
{
    Recorder recorder;
    HWND window = CreateRecordingWindow(&recorder, nullptr, WS_SYSMENU);
    const HMENU system = GetSystemMenu(window, FALSE);
    for (UINT flags : {MF_GRAYED, MF_DISABLED})
    {
        EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | flags);
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(IsWindow(window)) << flags;
        EXPECT_EQ(recorder.Count(WM_CLOSE), 0);
    }
    // Re-enabled: the command closes again.
    EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_ENABLED);
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));

    // Reverting drops the window's copy: a fresh one has Close enabled.
    window = CreateRecordingWindow(&recorder, nullptr, WS_SYSMENU);
    const HMENU greyed = GetSystemMenu(window, FALSE);
    EnableMenuItem(greyed, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetSystemMenu(window, TRUE), nullptr);
    EXPECT_EQ(EnableMenuItem(greyed, static_cast<UINT>(SC_CLOSE), MF_GRAYED), -1);
    const HMENU fresh = GetSystemMenu(window, FALSE);
    EXPECT_NE(fresh, greyed);
    EXPECT_EQ(EnableMenuItem(fresh, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_ENABLED), MF_ENABLED);
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));
}
TEST(Win32Menus, ItemsAreInsertedReadChangedAndRemovedByPositionAndByCommand)
{
    const HMENU menu = CreatePopupMenu();
    const HMENU sub = CreatePopupMenu();
    AppendItem(menu, "Open", 10);
    AppendItem(menu, "Größe", 11);
    AppendItem(menu, "More", 12, MFS_ENABLED, sub);
    AppendItem(sub, "Deep", 20);
    // Before position 0, and before the item with command 12 (found by command).
    AppendSeparator(menu);
    MENUITEMINFOW first = ItemInfo(MIIM_STRING | MIIM_ID | MIIM_DATA);
    first.wID = 9;
    first.dwItemData = 0xBEEF;
    ASSERT_TRUE(GUI::InsertMenuItemUtf8(menu, 0, TRUE, first, "New"));
    MENUITEMINFOW beforeMore = ItemInfo(MIIM_STRING | MIIM_ID);
    beforeMore.wID = 13;
    ASSERT_TRUE(GUI::InsertMenuItemUtf8(menu, 12, FALSE, beforeMore, "Save"));
    ASSERT_EQ(GetMenuItemCount(menu), 6);
    const std::u16string expected[] = {u"New", u"Open", u"Größe", u"Save", u"More", u""};
    for (UINT i = 0; i < 6; ++i)
        EXPECT_EQ(ItemText(menu, i), expected[i]) << i;

    MENUITEMINFOW read = ItemInfo(MIIM_ID | MIIM_DATA | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STATE);
    ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &read));
    EXPECT_EQ(read.wID, 9u);
    EXPECT_EQ(read.dwItemData, 0xBEEFu);
    ASSERT_TRUE(GetMenuItemInfoW(menu, 20, FALSE, &read)); // by command, found in the sub-menu
    EXPECT_EQ(read.hSubMenu, nullptr);
    ASSERT_TRUE(GetMenuItemInfoW(menu, 4, TRUE, &read));
    EXPECT_EQ(read.hSubMenu, sub);
    ASSERT_TRUE(GetMenuItemInfoW(menu, 5, TRUE, &read));
    EXPECT_EQ(read.fType, MFT_SEPARATOR);

    // A short buffer gets the text cut and terminated; no buffer asks for the length.
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    MENUITEMINFOW text = ItemInfo(MIIM_STRING);
    text.dwTypeData = small;
    text.cch = 4;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 2, TRUE, &text));
    EXPECT_EQ(std::u16string(small), u"Grö");
    text.dwTypeData = nullptr;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 2, TRUE, &text));
    EXPECT_EQ(text.cch, 5u);

    MENUITEMINFOW change = ItemInfo(MIIM_STATE | MIIM_STRING);
    change.fState = MFS_CHECKED;
    change.dwTypeData = const_cast<WCHAR*>(u"Opened");
    ASSERT_TRUE(SetMenuItemInfoW(menu, 10, FALSE, &change));
    EXPECT_EQ(ItemText(menu, 1), u"Opened");
    EXPECT_EQ(CheckMenuItem(menu, 1, MF_BYPOSITION | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 1, MF_BYPOSITION | MF_UNCHECKED), MF_UNCHECKED);

    // Removing the sub-menu's item leaves the sub-menu alive; destroying takes attached ones.
    ASSERT_TRUE(RemoveMenu(menu, 4, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(sub), 1);
    EXPECT_FALSE(RemoveMenu(menu, 99, MF_BYCOMMAND));
    AppendItem(menu, "Again", 14, MFS_ENABLED, sub);
    ASSERT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(GetMenuItemCount(sub), -1);

    // Bad records and sub-menus that are no menus or would make a cycle are refused.
    const HMENU outer = CreatePopupMenu();
    const HMENU inner = CreatePopupMenu();
    AppendItem(outer, "Inner", 1, MFS_ENABLED, inner);
    MENUITEMINFOW loop = ItemInfo(MIIM_SUBMENU);
    for (HMENU bad : {outer, inner, sub})
    {
        loop.hSubMenu = bad;
        EXPECT_FALSE(InsertMenuItemW(inner, 0, TRUE, &loop));
    }
    MENUITEMINFOW wrongSize = ItemInfo(MIIM_ID);
    wrongSize.cbSize = 8;
    EXPECT_FALSE(InsertMenuItemW(inner, 0, TRUE, &wrongSize));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetMenuItemCount(inner), 0);
    DestroyMenu(outer);
}

// A small menu: "Open" (1), a separator, "Locked" greyed (3), "Recent" with the sub-menu
// "a.preset" (10) and "b.preset" (11).
struct TrackedMenu
{
    TrackedMenu()
    {
        AppendItem(menu, "Open", 1);
        AppendSeparator(menu);
        AppendItem(menu, "Locked", 3, MFS_GRAYED);
        AppendItem(sub, "a.preset", 10);
        AppendItem(sub, "b.preset", 11);
        AppendItem(menu, "Recent", 4, MFS_ENABLED, sub);
        owner = CreateRecordingWindow(&recorder);
    }
    ~TrackedMenu()
    {
        DestroyMenu(menu);
        DestroyWindow(owner);
    }
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    Recorder recorder;
    HWND owner = nullptr;
};

TEST(Win32PopupMenu, TheAnswererReadsTheLabelsAndItsChoiceIsPostedToTheOwner)
{
    TrackedMenu tracked;
    SetNotifyByPosition(tracked.sub);
    struct Case
    {
        std::vector<int> path;
        UINT flags;
        BOOL result;
        UINT message; // posted to the owner, 0 for none
        WPARAM wParam;
        bool fromSub;
        const char* logged; // the refusal logged, null for none
    };
    const Case cases[] = {
        {{0}, 0, TRUE, WM_COMMAND, 1, false, nullptr},
        {{3, 1}, 0, TRUE, WM_MENUCOMMAND, 1, true, nullptr},
        {{3, 0}, TPM_RETURNCMD, 10, 0, 0, false, nullptr},
        {{1}, 0, TRUE, 0, 0, false, "Menu choice 1 refused: a separator"},
        {{2}, TPM_RETURNCMD, 0, 0, 0, false, "Menu choice 2 refused: a greyed item"},
        {{3}, 0, TRUE, 0, 0, false, "Menu choice 3 refused: a sub-menu"},
        {{3, 2}, 0, TRUE, 0, 0, false, "Menu choice 3/2 refused: no such item"},
        {{0, 0}, 0, TRUE, 0, 0, false, "Menu choice 0/0 refused: no such item"},
        {{-1}, 0, TRUE, 0, 0, false, "Menu choice -1 refused: no such item"},
        {{}, TPM_RETURNCMD, 0, 0, 0, false, "Menu choice (empty) refused: no such item"},
    };
    for (const Case& c : cases)
    {
        std::vector<ModalRequest> asked;
        MenuAnswererScope scope([&](const ModalRequest& request) {
            asked.push_back(request);
            return ChoosePath(c.path);
        });
        tracked.recorder.messages.clear();
        EXPECT_EQ(TrackPopupMenu(tracked.menu, TPM_RIGHTBUTTON | c.flags, 5, 5, 0, tracked.owner, nullptr), c.result);
        PumpMessages();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, ModalKind::Menu);
        EXPECT_EQ(asked[0].window, tracked.owner);
        EXPECT_EQ(asked[0].text, "Open\n-\nLocked (greyed)\nRecent\n  a.preset\n  b.preset");
        const UINT posted = tracked.recorder.Count(WM_COMMAND) ? WM_COMMAND : tracked.recorder.Count(WM_MENUCOMMAND) ? WM_MENUCOMMAND : 0;
        EXPECT_EQ(posted, c.message) << ::testing::PrintToString(c.path);
        if (c.message)
        {
            const Received& got = tracked.recorder.messages.back();
            EXPECT_EQ(got.wParam, c.wParam);
            EXPECT_EQ(got.lParam, c.fromSub ? reinterpret_cast<LPARAM>(tracked.sub) : 0);
        }
        EXPECT_EQ(menuLogLines, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

TEST(Win32PopupMenu, WaitPumpsTheThreadAndAQuitOrNoAnswererDismisses)
{
    TrackedMenu tracked;
    // Wait: the loop runs posted messages and asks again.
    int asked = 0;
    {
        MenuAnswererScope scope([&](const ModalRequest&) {
            if (++asked == 1)
            {
                PostMessageW(tracked.owner, WM_USER + 5, 0, 0);
                ModalAnswer wait;
                wait.action = ModalAnswer::Action::Wait;
                return wait;
            }
            EXPECT_EQ(tracked.recorder.Count(WM_USER + 5), 1);
            return ChoosePath({0});
        });
        EXPECT_EQ(TrackPopupMenu(tracked.menu, TPM_RETURNCMD, 0, 0, 0, tracked.owner, nullptr), 1);
    }
    EXPECT_EQ(asked, 2);

    // A quit taken inside the loop is posted again and dismisses the menu.
    {
        MenuAnswererScope scope([&](const ModalRequest&) {
            PostQuitMessage(4);
            ModalAnswer wait;
            wait.action = ModalAnswer::Action::Wait;
            return wait;
        });
        EXPECT_EQ(TrackPopupMenu(tracked.menu, TPM_RETURNCMD, 0, 0, 0, tracked.owner, nullptr), 0);
    }
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);

    // The owner goes while the menu waits: the menu closes without asking again.
    {
        Recorder ownerRecorder;
        const HWND owner = CreateRecordingWindow(&ownerRecorder);
        int askedBeforeClosing = 0;
        MenuAnswererScope scope([&](const ModalRequest&) {
            ++askedBeforeClosing;
            DestroyWindow(owner);
            PostThreadMessageW(GetCurrentThreadId(), WM_USER + 6, 0, 0);
            ModalAnswer wait;
            wait.action = ModalAnswer::Action::Wait;
            return wait;
        });
        EXPECT_EQ(TrackPopupMenu(tracked.menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
        EXPECT_EQ(askedBeforeClosing, 1);
    }

    // Nobody to answer: dismissed, and the labels are logged.
    menuLogLines.clear();
    const ModalLogSink previousSink = SetModalLogSink(&KeepMenuLogLine);
    EXPECT_EQ(TrackPopupMenu(tracked.menu, TPM_RETURNCMD, 0, 0, 0, tracked.owner, nullptr), 0);
    SetModalLogSink(previousSink);
    EXPECT_EQ(menuLogLines, std::vector<std::string>{"Unattended menu cancelled: Open\n-\nLocked (greyed)\nRecent\n  a.preset\n  b.preset"});
}

// Without a presenter the menu's form still runs: its first level is a window of the layer
// that holds the capture while the answerer is asked, and keys a person presses on it choose
// as the answerer's choice does.
TEST(Win32PopupMenu, TheFormRunsHeadlessAndTakesAPersonsKeys)
{
    ASSERT_EQ(GetWindowPresenter(), nullptr);
    TrackedMenu tracked;
    HWND shown = nullptr;
    std::u16string shownClass;
    int asked = 0;
    MenuAnswererScope scope([&](const ModalRequest&) {
        ++asked;
        shown = GetCapture();
        WCHAR className[32] = {};
        GetClassNameW(shown, className, 32);
        shownClass = className;
        EXPECT_TRUE(IsWindowVisible(shown));
        // End to "Recent", Right into its sub-menu (its first item lit), Down, Return.
        for (int key : {0x23 /* VK_END */, int(VK_RIGHT), int(VK_DOWN), int(VK_RETURN)})
        {
            Testing::PressKey(key, true);
            Testing::PressKey(key, false);
        }
        ModalAnswer wait;
        wait.action = ModalAnswer::Action::Wait;
        return wait;
    });
    EXPECT_EQ(TrackPopupMenu(tracked.menu, TPM_RETURNCMD, 0, 0, 0, tracked.owner, nullptr), 11);
    EXPECT_EQ(asked, 1) << "the keys chose before the answerer was asked again";
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shownClass, u"Velmo.Win32.PopupMenu");
    EXPECT_FALSE(IsWindow(shown)) << "the form goes with the menu";
    EXPECT_EQ(GetCapture(), nullptr);
}

// The answer's keys queue behind keys a person typed before it, as a second person's would: an
// Escape typed first closes the menu and the answer never lands; a highlight moved first does
// not move the walk, which starts from Home on each level.
TEST(Win32PopupMenu, AnAnswersKeysQueueBehindThePersonsKeys)
{
    struct Case
    {
        int typedFirst;
        UINT result;
    };
    for (const Case& c : {Case{int(VK_ESCAPE), 0u}, Case{int(VK_DOWN), 11u}, Case{0x23 /* VK_END */, 11u}})
    {
        TrackedMenu tracked;
        MenuAnswererScope scope([&](const ModalRequest&) {
            Testing::PressKey(c.typedFirst, true);
            Testing::PressKey(c.typedFirst, false);
            return ChoosePath({3, 1});
        });
        EXPECT_EQ(TrackPopupMenu(tracked.menu, TPM_RETURNCMD, 0, 0, 0, tracked.owner, nullptr), c.result)
            << c.typedFirst;
    }
}

// The answerer chooses only what the form's keys reach: a path deeper than the levels the form
// opens is refused although every step of it names an enabled item.
TEST(Win32PopupMenu, AChoiceTheKeysCannotReachIsRefused)
{
    Recorder recorder;
    const HWND owner = CreateRecordingWindow(&recorder);
    for (const int depth : {3, 20})
    {
        // "Deeper" items `depth` levels down to "Bottom" (7).
        const HMENU menu = CreatePopupMenu();
        HMENU level = menu;
        for (int i = 0; i < depth; ++i)
        {
            const HMENU sub = CreatePopupMenu();
            AppendItem(level, "Deeper", UINT(100 + i), MFS_ENABLED, sub);
            level = sub;
        }
        AppendItem(level, "Bottom", 7);
        MenuAnswererScope scope([&](const ModalRequest&) { return ChoosePath(std::vector<int>(size_t(depth) + 1, 0)); });
        const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
        EXPECT_EQ(chosen, depth == 3 ? 7 : 0) << depth;
        if (depth == 20)
        {
            ASSERT_EQ(menuLogLines.size(), 1u);
            EXPECT_NE(menuLogLines[0].find(" refused: out of the menu's reach"), std::string::npos) << menuLogLines[0];
        }
        DestroyMenu(menu);
    }
    DestroyWindow(owner);
}

TEST(Win32PopupMenu, StaleHandlesAndANestedMenuFail)
{
    TrackedMenu tracked;
    const HMENU gone = CreatePopupMenu();
    DestroyMenu(gone);
    int asked = 0;
    MenuAnswererScope scope([&](const ModalRequest&) {
        ++asked;
        // A second pop-up menu while one runs is refused.
        SetLastError(0);
        EXPECT_EQ(TrackPopupMenu(tracked.sub, TPM_RETURNCMD, 0, 0, 0, tracked.owner, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_POPUP_ALREADY_ACTIVE);
        return ModalAnswer{};
    });
    SetLastError(0);
    EXPECT_EQ(TrackPopupMenu(gone, 0, 0, 0, 0, tracked.owner, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(TrackPopupMenu(tracked.menu, 0, 0, 0, 0, reinterpret_cast<HWND>(tracked.menu), nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(TrackPopupMenu(tracked.menu, 0, 0, 0, 0, tracked.owner, nullptr), TRUE);
    EXPECT_EQ(asked, 1);
    for (auto call : {+[](HMENU m) { return GetMenuItemCount(m) == -1; },
                      +[](HMENU m) { return CheckMenuItem(m, 0, MF_BYPOSITION) == static_cast<DWORD>(-1); },
                      +[](HMENU m) { return !RemoveMenu(m, 0, MF_BYPOSITION); }})
    {
        SetLastError(0);
        EXPECT_TRUE(call(gone));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    }
}
} // namespace
} // namespace Velmo::Tests

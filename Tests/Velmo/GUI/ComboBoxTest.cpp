// The window layer's combo box: list messages and their errors, the
// notifications of the user's choices (test API, mouse, keys), the font, and
// the pixels of the closed box.
#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/ComboBoxTesting.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ComboBoxTestLocal
{

using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using Velmo::Tests::Recorder;

namespace
{
// Passed as the HMENU argument when the combo box is created, and expected back in the low word of
// WM_COMMAND's wParam.
constexpr int kComboId = 42;
constexpr UINT kSetFontMessage = 0x0030;
constexpr UINT kGetFontMessage = 0x0031;

// A visible top-level window holding one drop-down list combo box; the parent
// logs every notification with the selection the combo box reports meanwhile.
class ComboBox : public ::testing::Test
{
protected:
    // The handler is installed before the windows exist and compares against `combo`, which stays
    // null until CreateWindowExW returns, so the log holds nothing from the creation itself. The
    // style has no CBS_SORT, so the items keep the order they are added in: Alpha 0, beta 1, Gamma
    // 2.
    void SetUp() override
    {
        ASSERT_TRUE(EnsureComboBoxClass());
        parent.handler = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
            if (message == WM_COMMAND && reinterpret_cast<HWND>(lParam) == combo)
            {
                EXPECT_EQ(LOWORD(wParam), kComboId);
                // The selection is queried while the notification is still being handled, so the
                // log shows what a parent would read at that moment. CB_ERR is -1, so an entry
                // such as {CBN_DROPDOWN, -1} means nothing was selected yet.
                notifications.emplace_back(HIWORD(wParam), static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
            }
            return false;
        };
        top = Velmo::Tests::CreateRecordingWindow(&parent, nullptr, WS_VISIBLE, RECT{0, 0, 200, 60});
        combo = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 10, 10,
                                150, 24, top, reinterpret_cast<HMENU>(static_cast<intptr_t>(kComboId)), nullptr,
                                nullptr);
        ASSERT_NE(combo, nullptr);
        for (const char16_t* text : {u"Alpha", u"beta", u"Gamma"})
            Add(text);
        Velmo::Tests::PumpMessages();
    }
    // Destroying the parent destroys the combo box with it. This has to happen while the fixture
    // is alive, because the handler captures `this`.
    void TearDown() override
    {
        DestroyWindow(top);
        Velmo::Tests::PumpMessages();
        Testing::ResetInput();
    }

    LRESULT Add(const char16_t* text) { return SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    LRESULT Selection() { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }

    using Log = std::vector<std::pair<int, int>>; // notification code, selection seen
    Recorder parent;
    HWND top = nullptr;
    HWND combo = nullptr;
    Log notifications;
};

// Only the pointer is stored, so the text must live until the message is sent; the string literals
// used here do.
LPARAM Text(const char16_t* text)
{
    return reinterpret_cast<LPARAM>(text);
}

// Dark pixels (any channel below 128) inside a rectangle of a window's client area.
int DarkPixels(HWND window, const RECT& area)
{
    // The real width of the image is needed to find a pixel, because rows are stored one after
    // another: pixel (x, y) is at y * width + x. An area wider than the window would run on into
    // the next row instead of failing.
    int width = 0;
    const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(window, &width);
    int dark = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
        {
            const uint32_t pixel = pixels.at(static_cast<size_t>(y * width + x));
            // All three colour channels must be below 128 for a pixel to count. The highlight
            // colour 0xFF0078D7 therefore is not dark: its red 0x00 and green 0x78 (120) pass, but
            // its blue 0xD7 (215) does not.
            if (((pixel >> 16) & 0xFF) < 128 && ((pixel >> 8) & 0xFF) < 128 && (pixel & 0xFF) < 128)
                ++dark;
        }
    return dark;
}
} // namespace

TEST_F(ComboBox, ListMessagesFollowWindowsIncludingTheirErrors)
{
    struct Step
    {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT expected;
    };
    // WPARAM is unsigned, and a constant -1 in the braces below would be a narrowing error without
    // this cast.
    const auto index = [](intptr_t i) { return static_cast<WPARAM>(i); };
    // Items at the start: Alpha, beta, Gamma. Steps run in order.
    const Step steps[] = {
        {"count", CB_GETCOUNT, 0, 0, 3},
        {"no selection at first", CB_GETCURSEL, 0, 0, CB_ERR},
        {"select an item", CB_SETCURSEL, 1, 0, 1},
        {"selection read back", CB_GETCURSEL, 0, 0, 1},
        {"insert before the selection", CB_INSERTSTRING, 0, Text(u"Zero"), 0},
        {"selection follows its item", CB_GETCURSEL, 0, 0, 2},
        {"insert past the end", CB_INSERTSTRING, 5, Text(u"x"), CB_ERR},
        {"insert at -1 appends", CB_INSERTSTRING, index(-1), Text(u"Last"), 4},
        {"add null text", CB_ADDSTRING, 0, 0, CB_ERR},
        {"text length", CB_GETLBTEXTLEN, 1, 0, 5},
        {"text length past the end", CB_GETLBTEXTLEN, 5, 0, CB_ERR},
        {"text length of -1", CB_GETLBTEXTLEN, index(-1), 0, CB_ERR},
        {"text past the end", CB_GETLBTEXT, 5, 0, CB_ERR},
        {"item data", CB_SETITEMDATA, 3, 1234, TRUE},
        {"item data read back", CB_GETITEMDATA, 3, 0, 1234},
        {"item data past the end", CB_SETITEMDATA, 5, 1, CB_ERR},
        {"item data of -1", CB_GETITEMDATA, index(-1), 0, CB_ERR},
        {"find ignores case", CB_FINDSTRINGEXACT, index(-1), Text(u"BETA"), 2},
        {"find wraps round after the start", CB_FINDSTRINGEXACT, 2, Text(u"beta"), 2},
        {"find whole texts only", CB_FINDSTRINGEXACT, index(-1), Text(u"bet"), CB_ERR},
        {"delete past the end", CB_DELETESTRING, 5, 0, CB_ERR},
        {"delete before the selection", CB_DELETESTRING, 0, 0, 4},
        {"selection follows again", CB_GETCURSEL, 0, 0, 1},
        {"delete the selected item", CB_DELETESTRING, 1, 0, 3},
        {"selection is gone", CB_GETCURSEL, 0, 0, CB_ERR},
        {"item data moved with its item", CB_GETITEMDATA, 1, 0, 1234},
        {"select past the end", CB_SETCURSEL, 3, 0, CB_ERR},
        {"select -1", CB_SETCURSEL, index(-1), 0, CB_ERR},
        {"select, then an invalid index clears", CB_SETCURSEL, 2, 0, 2},
        {"invalid index", CB_SETCURSEL, 7, 0, CB_ERR},
        {"cleared", CB_GETCURSEL, 0, 0, CB_ERR},
        {"reset", CB_RESETCONTENT, 0, 0, CB_OKAY},
        {"empty", CB_GETCOUNT, 0, 0, 0},
        {"find in an empty list", CB_FINDSTRINGEXACT, index(-1), Text(u"beta"), CB_ERR},
    };
    // The steps share one list, so a new step shifts the indices expected after it. After the two
    // insertions the list is Zero, Alpha, beta, Gamma, Last with beta selected at 2; deleting Zero
    // leaves 4 items and beta at 1; deleting beta leaves Alpha, Gamma, Last, with Gamma's item
    // data now at 1. A failing step does not stop the loop, so the first failure reported is the
    // one to look at.
    for (const Step& step : steps)
        EXPECT_EQ(SendMessageW(combo, step.message, step.wParam, step.lParam), step.expected) << step.what;

    Add(u"Kappa");
    char16_t buffer[16] = {u'?', u'?', u'?', u'?', u'?', u'?', u'?'};
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 5);
    EXPECT_EQ(std::u16string(buffer), u"Kappa");
    EXPECT_TRUE(notifications.empty()) << "no message above notifies";
}

TEST_F(ComboBox, ChoosingAnItemChangesTheSelectionBeforeNotifying)
{
    ASSERT_TRUE(Testing::ChooseComboBoxItem(combo, 2));
    // CBN_SELCHANGE already sees 2, so a parent that asks for the selection in that handler gets
    // the new item. Only CBN_DROPDOWN still sees the old state.
    EXPECT_EQ(notifications,
              (Log{{CBN_DROPDOWN, -1}, {CBN_SELCHANGE, 2}, {CBN_SELENDOK, 2}, {CBN_CLOSEUP, 2}}));
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));

    // The selected item again: no change to report.
    notifications.clear();
    ASSERT_TRUE(Testing::ChooseComboBoxItem(combo, 2));
    EXPECT_EQ(notifications, (Log{{CBN_DROPDOWN, 2}, {CBN_SELENDOK, 2}, {CBN_CLOSEUP, 2}}));

    notifications.clear();
    ASSERT_TRUE(Testing::DismissComboBox(combo));
    EXPECT_EQ(notifications, (Log{{CBN_DROPDOWN, 2}, {CBN_SELENDCANCEL, 2}, {CBN_CLOSEUP, 2}}));

    // What no user can do changes nothing.
    notifications.clear();
    // With three items, 3 is one past the end, and `top` is not a combo box at all.
    EXPECT_FALSE(Testing::ChooseComboBoxItem(combo, 3));
    EXPECT_FALSE(Testing::ChooseComboBoxItem(combo, -1));
    EXPECT_FALSE(Testing::ChooseComboBoxItem(top, 0));
    EnableWindow(combo, FALSE);
    EXPECT_FALSE(Testing::ChooseComboBoxItem(combo, 0));
    EXPECT_FALSE(Testing::DismissComboBox(combo));
    // Disabling the box stops the user's choices but not the program's: CB_SETCURSEL still selects
    // item 0 and, as on an enabled box, sends no notification.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_TRUE(notifications.empty());
}

TEST_F(ComboBox, ShowDropDownOpensAndCancels)
{
    EXPECT_TRUE(SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0));
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Repeating the current state must be silent: two requests to open and two to close give only
    // three log entries. Closing by message counts as a cancel, hence CBN_SELENDCANCEL.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(notifications, (Log{{CBN_DROPDOWN, -1}, {CBN_SELENDCANCEL, -1}, {CBN_CLOSEUP, -1}}));
}

TEST_F(ComboBox, MouseAndKeysPlayTheList)
{
    RECT rect{};
    GetWindowRect(combo, &rect);
    // The mouse is placed in screen coordinates, which is what GetWindowRect returns.
    Testing::MoveMouse(rect.left + 20, rect.top + 10);
    Testing::PressMouseButton(0, true);
    Testing::PressMouseButton(0, false);
    Velmo::Tests::PumpMessages();
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(notifications, (Log{{CBN_SETFOCUS, -1}, {CBN_DROPDOWN, -1}}));

    const auto press = [](int key) {
        Testing::PressKey(key, true);
        Testing::PressKey(key, false);
        Velmo::Tests::PumpMessages();
    };
    notifications.clear();
    press(VK_DOWN);
    press(VK_DOWN);
    press(VK_RETURN);
    // With nothing selected, the first Down goes to item 0 and the second to 1, each reported
    // while the list is still open. Return only confirms, so it adds no further CBN_SELCHANGE.
    EXPECT_EQ(notifications, (Log{{CBN_SELCHANGE, 0}, {CBN_SELCHANGE, 1}, {CBN_SELENDOK, 1}, {CBN_CLOSEUP, 1}}));

    // The closed box steps through the items; the ends stop it.
    notifications.clear();
    press(VK_DOWN);
    press(VK_DOWN);
    press(VK_UP);
    // Three presses give two entries: Down moves from 1 to 2, the second Down has nowhere to go,
    // and Up returns to 1.
    EXPECT_EQ(notifications, (Log{{CBN_SELCHANGE, 2}, {CBN_SELCHANGE, 1}}));
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));

    // Escape cancels an open list; losing the focus closes it the same way.
    notifications.clear();
    // Function key codes are consecutive, so this is F4, which opens the list.
    press(VK_F1 + 3);
    press(VK_ESCAPE);
    press(VK_F1 + 3);
    // No messages are pumped before the check, so the list has to close within this call, and its
    // notifications come before CBN_KILLFOCUS.
    SetFocus(top);
    EXPECT_EQ(notifications, (Log{{CBN_DROPDOWN, 1},
                                  {CBN_SELENDCANCEL, 1},
                                  {CBN_CLOSEUP, 1},
                                  {CBN_DROPDOWN, 1},
                                  {CBN_SELENDCANCEL, 1},
                                  {CBN_CLOSEUP, 1},
                                  {CBN_KILLFOCUS, 1}}));
}

TEST_F(ComboBox, OpenListShowsItsItemsAndTakesTheMouse)
{
    RECT box{};
    GetWindowRect(combo, &box);
    const auto click = [](int x, int y) {
        Testing::MoveMouse(x, y);
        Testing::PressMouseButton(0, true);
        Testing::PressMouseButton(0, false);
        Velmo::Tests::PumpMessages();
    };
    click(box.left + 20, box.top + 10);
    // The list is a window of its own, found here by a screen point just below the box.
    const HWND list = WindowFromPoint(POINT{box.left + 20, box.bottom + 4});
    ASSERT_NE(list, nullptr);
    WCHAR className[16] = {};
    GetClassNameW(list, className, 16);
    EXPECT_EQ(std::u16string(className), u"ComboLBox");
    EXPECT_EQ(GetFocus(), combo) << "the list does not take the focus";
    RECT client{};
    GetClientRect(list, &client);
    // The three items share the client height equally, which gives the height of one row.
    const int row = client.bottom / 3;
    EXPECT_GT(DarkPixels(list, RECT{0, 0, client.right, client.bottom}), 30) << "item texts";

    // The item under the mouse is highlighted; a click there chooses it.
    POINT third{client.right / 2, 2 * row + row / 2};
    // The point is the middle of the third row in the list's client area, while the mouse needs
    // screen coordinates.
    ClientToScreen(list, &third);
    Testing::MoveMouse(third.x, third.y);
    Velmo::Tests::PumpMessages();
    int width = 0;
    const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(list, &width);
    // Samples lie one pixel below a row's top and two from the right edge, away from the start of
    // the text. The third row must have the highlight colour and the second must stay white.
    EXPECT_EQ(pixels.at(static_cast<size_t>((2 * row + 1) * width + client.right - 2)), 0xFF0078D7u);
    EXPECT_EQ(pixels.at(static_cast<size_t>((row + 1) * width + client.right - 2)), 0xFFFFFFFFu);
    // Cleared after the hover, so the comparison covers just what the click causes.
    notifications.clear();
    click(third.x, third.y);
    EXPECT_EQ(notifications, (Log{{CBN_SELCHANGE, 2}, {CBN_SELENDOK, 2}, {CBN_CLOSEUP, 2}}));
    // Closing destroys the list window, so this handle must not be used for the next opening.
    EXPECT_FALSE(IsWindow(list));

    // A press anywhere else closes the list without a choice.
    click(box.left + 20, box.top + 10);
    notifications.clear();
    // Three row heights plus 15 pixels below the box puts the click beyond the last item. The
    // selection stays at 2.
    click(box.left + 5, box.bottom + 15 + 3 * row);
    EXPECT_EQ(notifications, (Log{{CBN_SELENDCANCEL, 2}, {CBN_CLOSEUP, 2}}));
    // A capture left behind would keep drawing mouse input to a window that no longer needs it.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ComboBox, ClosedBoxShowsTheSelectedItemInItsFont)
{
    // The box covers 10 to 160 across and 10 to 34 down. The area leaves out its border and the
    // last 20 pixels on the right, where the drop-down arrow belongs, so that only text can add
    // dark pixels.
    const RECT textArea{14, 13, 140, 31}; // the text part of the box, in the parent's client area
    EXPECT_EQ(DarkPixels(top, textArea), 0);

    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    Add(u"WWWWWW");
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Velmo::Tests::PumpMessages();
    // Measured with the initial font as the baseline for the larger one below.
    const int smallText = DarkPixels(top, textArea);
    EXPECT_GT(smallText, 20);

    LOGFONTW large{};
    // A negative height asks for the character height itself, here 18 pixels, rather than the cell
    // height.
    large.lfHeight = -18;
    large.lfWeight = FW_BOLD;
    const HFONT font = CreateFontIndirectW(&large);
    SendMessageW(combo, kSetFontMessage, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(combo, kGetFontMessage, 0, 0)), font);
    Velmo::Tests::PumpMessages();
    EXPECT_GT(DarkPixels(top, textArea), smallText + 20);

    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Velmo::Tests::PumpMessages();
    EXPECT_EQ(DarkPixels(top, textArea), 0);
    // A control does not own the font it is given, so the test deletes it, and only once the combo
    // box using it is gone.
    DestroyWindow(combo);
    DeleteObject(font);
}

} // namespace ComboBoxTestLocal

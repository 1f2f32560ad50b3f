// Dialogs from in-memory templates, the dialog keyboard interface and the Button and Static
// controls of the window layer.
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Menus.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Velmo::Win32;
using namespace Velmo::Tests;

namespace
{
// Builds dialog templates byte by byte, gives them to the window layer and checks the windows,
// focus, commands and pixels that result. Items pass through BuildTemplate into a LocalTemplate
// block, which the create call reads, and a recording dialog procedure logs what the dialog
// receives through a global pointer that the fixture sets for each test. Keys and clicks are
// injected and then pumped, so their effects are there when a helper returns. The DrawText tests
// at the end need no dialog: they compare measured rectangles with a simple wrapping routine.
struct TemplateItem
{
    DWORD style;
    SHORT x, y, cx, cy;
    WORD id;
    WORD atom;
    std::u16string text;
};

// Writes the low byte first, so 0x1234 becomes 34 12, whatever the byte order of the machine that
// runs the test.
void PutWord(std::vector<BYTE>& bytes, WORD word)
{
    bytes.push_back(static_cast<BYTE>(word & 0xFF));
    bytes.push_back(static_cast<BYTE>(word >> 8));
}

// Writes UTF-16 units and a closing zero word, so an empty string still takes two bytes.
void PutString(std::vector<BYTE>& bytes, const std::u16string& text)
{
    for (char16_t c : text)
        PutWord(bytes, c);
    PutWord(bytes, 0);
}

// Copies the record's memory as it stands, so Record has to be a plain structure whose layout is
// the template's own.
template <typename Record>
void PutRecord(std::vector<BYTE>& bytes, const Record& record)
{
    const auto* raw = reinterpret_cast<const BYTE*>(&record);
    bytes.insert(bytes.end(), raw, raw + sizeof record);
}

// Leaves declaredCount at 0xFFFF to write the real number of items. Any other value goes into the
// header unchecked, which lets a test declare more items than follow.
std::vector<BYTE> BuildTemplate(DWORD style, const std::u16string& title, const std::vector<TemplateItem>& items,
                                WORD declaredCount = 0xFFFF)
{
    std::vector<BYTE> bytes;
    DLGTEMPLATE header{style, 0, static_cast<WORD>(declaredCount == 0xFFFF ? items.size() : declaredCount), 10, 10, 160, 60};
    PutRecord(bytes, header);
    PutWord(bytes, 0); // no menu
    PutWord(bytes, 0); // dialog class
    PutString(bytes, title);
    for (const TemplateItem& item : items)
    {
        // Each item record starts on a four-byte boundary counted from the start of the template.
        // With the standard 18-byte header, the title "T" ends at 18 + 2 + 2 + 4 = 26, so two zero
        // bytes follow.
        while (bytes.size() % 4)
            bytes.push_back(0);
        PutRecord(bytes, DLGITEMTEMPLATE{item.style, 0, item.x, item.y, item.cx, item.cy, item.id});
        // 0xFFFF announces that the class is given as an atom in the next word and not as a name.
        PutWord(bytes, 0xFFFF);
        PutWord(bytes, item.atom);
        PutString(bytes, item.text);
        PutWord(bytes, 0); // no creation data
    }
    return bytes;
}

// A template copied into a local block of exactly its size.
struct LocalTemplate
{
    // The block is as long as the bytes and no longer, so a truncated template really ends where
    // its data does.
    explicit LocalTemplate(const std::vector<BYTE>& bytes)
    {
        handle = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes.size());
        void* memory = LocalLock(handle);
        if (!bytes.empty())
            std::memcpy(memory, bytes.data(), bytes.size());
        pointer = static_cast<const DLGTEMPLATE*>(memory);
    }
    ~LocalTemplate() { LocalFree(handle); }
    HLOCAL handle = nullptr;
    const DLGTEMPLATE* pointer = nullptr;
};

// WS_TABSTOP is what puts a control in the Tab order. The static item is built without it and is
// passed over.
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr int kCheckId = 5555;
constexpr int kTextId = 1001;

// The order matters: Tab walks the items in the order they are listed, from OK to Cancel to the
// check box. Ids 1 and 2 are the standard OK and Cancel ids, which Enter and Escape send.
std::vector<TemplateItem> StandardItems()
{
    return {
        {WS_CHILD | WS_VISIBLE, 8, 8, 140, 12, kTextId, kStaticClassAtom, u"Message &text"},
        {kButtonStyle | BS_DEFPUSHBUTTON, 8, 30, 40, 14, 1, kButtonClassAtom, u"OK"},
        {kButtonStyle, 56, 30, 40, 14, 2, kButtonClassAtom, u"&Cancel"},
        {kButtonStyle | BS_AUTOCHECKBOX, 8, 48, 100, 10, kCheckId, kButtonClassAtom, u"Again"},
    };
}

// Records the commands a dialog gets and the WM_INITDIALOG parameter.
struct DialogLog
{
    std::vector<int> commands;
    LPARAM initParam = 0;
    HBRUSH staticBrush = nullptr;
};
// The dialog procedure is a plain function without access to the fixture, so it finds the log
// here. It is null outside a test, and the procedure then handles nothing.
DialogLog* g_dialogLog = nullptr;

INT_PTR RecordingDialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_dialogLog)
        return FALSE;
    if (message == WM_INITDIALOG)
    {
        g_dialogLog->initParam = lParam;
        return TRUE;
    }
    if (message == WM_COMMAND)
    {
        // The low word is the control's id. The notification code in the high word is dropped, so
        // any kind of notification would show up in the log.
        g_dialogLog->commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    // Colour messages are an exception among dialog messages: the returned value is itself the
    // brush, not a flag that says the message was handled.
    if (message == WM_CTLCOLORSTATIC && g_dialogLog->staticBrush)
        return reinterpret_cast<INT_PTR>(g_dialogLog->staticBrush);
    return FALSE;
}

// Owns one dialog and its log. Input is reset on both sides of a test so that a key left down
// cannot reach the next one.
class Win32Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::ResetInput();
        g_dialogLog = &log;
    }
    void TearDown() override
    {
        // A test may have destroyed the dialog itself, so the handle is checked first. The log is
        // unhooked only after the last messages are pumped, since destroying the window can still
        // call the procedure.
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        PumpMessages();
        g_dialogLog = nullptr;
        Testing::ResetInput();
    }
    HWND Create(const std::vector<TemplateItem>& items = StandardItems())
    {
        // The block is freed when this function returns, so everything the tests see afterwards
        // comes from a dialog whose template is gone.
        LocalTemplate block(BuildTemplate(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER, u"Title", items));
        dialog = CreateDialogIndirectParamA(nullptr, block.pointer, nullptr, &RecordingDialogProc, 77);
        PumpMessages();
        return dialog;
    }
    // Plays the part of a program's message loop. Each message is offered to the dialog first,
    // because IsDialogMessage is what turns Tab, Enter and Escape into focus moves and commands,
    // and only what it declines is dispatched.
    void Key(int key)
    {
        Testing::PressKey(key, true);
        Testing::PressKey(key, false);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(dialog, &msg))
                DispatchMessageW(&msg);
    }
    // Goes through the mouse and not through a message to the control, so hit testing and the
    // disabled state take part in the click.
    void ClickCentre(HWND control)
    {
        RECT rect{};
        GetWindowRect(control, &rect);
        Testing::MoveMouse((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        Testing::PressMouseButton(0, true);
        Testing::PressMouseButton(0, false);
        PumpMessages();
    }

    DialogLog log;
    HWND dialog = nullptr;
};

TEST_F(Win32Dialogs, ATemplateMakesTheDialogWithItsControlsInDialogUnits)
{
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(log.initParam, 77);
    WCHAR title[32] = {};
    GetWindowTextW(dialog, title, 32);
    EXPECT_EQ(std::u16string(title), u"Title");

    // The low word is the horizontal base unit, the high word the vertical one. A dialog unit is a
    // quarter of the first across and an eighth of the second down.
    const LONG units = GetDialogBaseUnits();
    const int bx = LOWORD(static_cast<uintptr_t>(units));
    const int by = HIWORD(static_cast<uintptr_t>(units));
    ASSERT_GT(bx, 0);
    ASSERT_GT(by, 0);
    HWND ok = GetDlgItem(dialog, 1);
    ASSERT_NE(ok, nullptr);
    RECT okRect{};
    GetWindowRect(ok, &okRect);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    // The window rectangle is in screen coordinates, so the client origin is taken off. With base
    // units of 8 by 16, for example, the button at (8, 30) would sit at pixel (16, 60) and be 80
    // wide.
    EXPECT_EQ(okRect.left - origin.x, MulDiv(8, bx, 4));
    EXPECT_EQ(okRect.top - origin.y, MulDiv(30, by, 8));
    EXPECT_EQ(okRect.right - okRect.left, MulDiv(40, bx, 4));

    char text[64];
    // The count leaves out the closing zero. The "&" is part of the stored text, although it is a
    // prefix when the text is drawn.
    EXPECT_EQ(GetDlgItemTextA(dialog, kTextId, text, sizeof text), 13u);
    EXPECT_STREQ(text, "Message &text");
    EXPECT_TRUE(SetDlgItemTextA(dialog, kTextId, "Grüße"));
    GetDlgItemTextA(dialog, kTextId, text, sizeof text);
    EXPECT_STREQ(text, "Grüße");
    // The first tab stop has the focus after WM_INITDIALOG answered TRUE.
    EXPECT_EQ(GetFocus(), ok);
    // DS_CENTER centres over the screen without an owner.
    RECT dialogRect{};
    GetWindowRect(dialog, &dialogRect);
    // One pixel of tolerance covers the integer halving on both sides.
    EXPECT_NEAR((dialogRect.left + dialogRect.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
}

TEST_F(Win32Dialogs, HostileTemplatesAreRefusedWithoutReadingPastTheirBlock)
{
    const std::vector<BYTE> valid = BuildTemplate(WS_POPUP, u"Title", StandardItems());
    // Every truncation of a valid template runs out inside some length.
    for (size_t size = 1; size < valid.size(); ++size)
    {
        LocalTemplate block(std::vector<BYTE>(valid.begin(), valid.begin() + static_cast<long>(size)));
        // Cleared before each call, so an error left by the round before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(CreateDialogIndirectParamA(nullptr, block.pointer, nullptr, &RecordingDialogProc, 0), nullptr) << size;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << size;
    }

    std::vector<BYTE> unknownAtom = BuildTemplate(WS_POPUP, u"T", {{kButtonStyle, 0, 0, 10, 10, 1, 0x85, u"x"}});
    std::vector<BYTE> withMenu = BuildTemplate(WS_POPUP, u"T", {});
    // The word after the header says whether there is a menu. Setting its low byte makes it
    // nonzero, which declares one.
    withMenu[sizeof(DLGTEMPLATE)] = 0x05;
    // The style promises font data after the title, and none is written. The error expected below
    // is the one for an unsupported feature, not the one for a template that is cut short.
    std::vector<BYTE> withFont = BuildTemplate(WS_POPUP | DS_SETFONT, u"T", {});
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        DWORD error;
    };
    const Case cases[] = {
        {"more items than it holds", BuildTemplate(WS_POPUP, u"T", StandardItems(), 5), ERROR_INVALID_PARAMETER},
        {"item count above the cap", BuildTemplate(WS_POPUP, u"T", {}, kMaxDialogItems + 1), ERROR_INVALID_PARAMETER},
        {"unknown control atom", unknownAtom, ERROR_INVALID_PARAMETER},
        {"menu", withMenu, ERROR_NOT_SUPPORTED},
        {"template font", withFont, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases)
    {
        LocalTemplate block(c.bytes);
        SetLastError(0);
        EXPECT_EQ(CreateDialogIndirectParamA(nullptr, block.pointer, nullptr, &RecordingDialogProc, 0), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    // Memory the layer cannot bound is refused, as is no template at all.
    std::vector<BYTE> plain = valid;
    // The bytes are a complete, valid template, so the only ground for refusing them is that they
    // lie in a vector's memory and not in a local block.
    SetLastError(0);
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(plain.data()), nullptr,
                                         &RecordingDialogProc, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, nullptr, nullptr, &RecordingDialogProc, 0), nullptr);
}

TEST_F(Win32Dialogs, TabEnterAndEscapeDriveTheDialog)
{
    ASSERT_NE(Create(), nullptr);
    HWND ok = GetDlgItem(dialog, 1);
    HWND cancel = GetDlgItem(dialog, 2);
    HWND check = GetDlgItem(dialog, kCheckId);

    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), cancel);
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), check);
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), ok); // wraps around; the static is no tab stop
    // Shift is held around the whole key press, so Tab walks backwards and wraps from the first
    // stop to the last.
    Testing::PressKey(VK_SHIFT, true);
    Key(VK_TAB);
    Testing::PressKey(VK_SHIFT, false);
    EXPECT_EQ(GetFocus(), check);

    // Enter: the default push button unless a push button has the focus.
    Key(VK_RETURN);
    // The Enter above came with the focus on the check box, which is no push button, so the
    // default button's id 1 was sent. With the focus on Cancel, Enter sends 2.
    SetFocus(cancel);
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    EXPECT_EQ(log.commands, (std::vector<int>{1, 2, 2}));

    // A disabled button ignores its key, and the close command follows Close in the system menu.
    log.commands.clear();
    SetFocus(ok);
    EnableWindow(cancel, FALSE);
    Key(VK_ESCAPE);
    EnableWindow(cancel, TRUE);
    // While Close is greyed, neither the system command nor WM_CLOSE may send the cancel command,
    // even though the Cancel button is enabled again.
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The single 2 comes from the last system command, after Close was enabled again. The Escape
    // and the two close attempts before it added nothing.
    EXPECT_EQ(log.commands, (std::vector<int>{2}));
}

TEST_F(Win32Dialogs, ButtonsNotifyTheirParentOnClicksAndCheckBoxesToggle)
{
    ASSERT_NE(Create(), nullptr);
    HWND cancel = GetDlgItem(dialog, 2);
    HWND check = GetDlgItem(dialog, kCheckId);

    ClickCentre(cancel);
    EXPECT_EQ(log.commands, (std::vector<int>{2}));
    ClickCentre(check);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheckId), BST_CHECKED);
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheckId), BST_UNCHECKED);
    // Sets the check without a click, so the parent is not told: the list below holds two check
    // box entries, one for the mouse click and one for BM_CLICK.
    CheckDlgButton(dialog, kCheckId, BST_CHECKED);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(log.commands, (std::vector<int>{2, kCheckId, kCheckId}));

    // Disabled: neither the mouse nor BM_CLICK reaches the parent or changes the check.
    log.commands.clear();
    EnableWindow(cancel, FALSE);
    EnableWindow(check, FALSE);
    ClickCentre(cancel);
    SendMessageW(cancel, BM_CLICK, 0, 0);
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_TRUE(log.commands.empty());
    // Still checked from the CheckDlgButton call above, so the BM_CLICK on the disabled box did
    // not toggle it.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheckId), BST_CHECKED);
}

TEST_F(Win32Dialogs, ControlsPaintWithTheLayersGdiAndTheParentsStaticBrush)
{
    // Set before the dialog is created, because the static asks its parent for the brush when it
    // paints.
    log.staticBrush = CreateSolidBrush(RGB(0, 0, 255));
    ASSERT_NE(Create(), nullptr);
    UpdateWindow(dialog);
    PumpMessages();
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> okPixels = Testing::ReadWindowPixels(GetDlgItem(dialog, 1), &width, &height);
    ASSERT_GT(width, 4);
    // The default button's blue frame, its face inside.
    EXPECT_EQ(okPixels[0], 0xFF0078D7u);
    // Row 3, column 3, which lies past the frame. The width check above keeps that column clear of
    // the right edge.
    EXPECT_EQ(okPixels[static_cast<size_t>(width) * 3 + 3], 0xFFF0F0F0u);
    const std::vector<uint32_t> textPixels = Testing::ReadWindowPixels(GetDlgItem(dialog, kTextId), &width, &height);
    ASSERT_FALSE(textPixels.empty());
    // The last pixel is the bottom right corner, where only the brush shows. Pixels read as alpha,
    // red, green, blue from the high byte down, so pure blue is 0xFF0000FF.
    EXPECT_EQ(textPixels.back(), 0xFF0000FFu);
    int inked = 0;
    for (uint32_t pixel : textPixels)
        inked += pixel != 0xFF0000FFu ? 1 : 0;
    EXPECT_GT(inked, 10); // the text was drawn over the brush
    // The dialog goes before the brush, since a repaint could still ask for it. TearDown then
    // finds the window gone and skips it.
    DestroyWindow(dialog);
    DeleteObject(log.staticBrush);
}

LONG TextWidth(HDC dc, const std::u16string& text)
{
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Greedy word wrapping of one paragraph, each candidate line measured whole: a word goes on
// the line unless the line with it is wider than `width`.
std::vector<std::u16string> WrapByWholeLines(HDC dc, const std::u16string& text, LONG width)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    for (size_t position = 0; position < text.size();)
    {
        // Two spaces in a row give an empty word between them, which keeps the second space: "two"
        // becomes "two " and then "two  three". A leading space adds nothing, because the line is
        // still empty, and a trailing one ends the loop.
        size_t end = text.find(u' ', position);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string word = text.substr(position, end - position);
        const std::u16string candidate = line.empty() ? word : line + u' ' + word;
        // A line that is still empty takes its word whatever the width, so a word that is too long
        // stands alone and is never split.
        if (!line.empty() && TextWidth(dc, candidate) > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
            line = candidate;
        position = end + 1;
    }
    lines.push_back(line);
    return lines;
}

// Whether DrawText's measured rectangle at `width` holds the lines a wrap that measures each
// candidate line whole gives: as many lines, as wide as the widest.
::testing::AssertionResult WrapsAsWholeLines(HDC dc, const std::u16string& text, LONG width, LONG lineHeight)
{
    // The widest line can exceed the width when a single word does, and the measured rectangle is
    // expected to grow to match it.
    const std::vector<std::u16string> lines = WrapByWholeLines(dc, text, width);
    LONG widest = 0;
    for (const std::u16string& line : lines)
        widest = std::max(widest, TextWidth(dc, line));
    RECT area{0, 0, width, 0};
    const int height =
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    if (height == static_cast<int>(lines.size()) * lineHeight && area.right == widest)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "width " << width << ": " << height / lineHeight << " lines "
                                         << area.right << " wide, " << lines.size() << " lines " << widest
                                         << " wide expected";
}

TEST(Win32DrawText, WordBreakMeasuresEachCandidateLineWhole)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // Doubled, leading and trailing spaces, surrogate pairs at word edges, lone surrogates
    // next to a space, and a word wider than the narrow widths.
    const std::u16string texts[] = {
        u"one two  three four five six seven",
        u" lead and trail ",
        u"a \U0001F600b c\U0001F600 \U0001F600 d",
        u"x\xD800 \xDC00y z\xD800\xDC00 w",
        u"short averyveryveryverylongwordindeed x",
    };
    // Width 1 forces a break wherever the rule allows one, and the widths above it let more and
    // more words share a line.
    for (const std::u16string& text : texts)
        for (const LONG width : {1, 30, 60, 120, 2000})
            EXPECT_TRUE(WrapsAsWholeLines(dc, text, width, metrics.tmHeight));
    DeleteDC(dc);
}

// A layout is kept for the next call with the same text and font: every width, taken
// narrowing and then widening, still gets the lines wrapped at that width, and another text
// or font its own.
TEST(Win32DrawText, EachWidthGetsItsOwnLinesAfterAnother)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const std::u16string text = u"one two three four five six seven eight nine";
    const LONG whole = TextWidth(dc, text);
    std::vector<LONG> widths;
    // The way down goes in steps of 3 and the way up in steps of 2, so neighbouring calls always
    // ask for different widths and the two passes mostly stop at different ones.
    for (LONG width = whole + 2; width > 0; width -= 3)
        widths.push_back(width);
    for (LONG width = 1; width <= whole + 2; width += 2)
        widths.push_back(width);
    for (const LONG width : widths)
        ASSERT_TRUE(WrapsAsWholeLines(dc, text, width, metrics.tmHeight));
    RECT wide{0, 0, whole + 2, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &wide, DT_CALCRECT | DT_WORDBREAK);
    RECT shorter{0, 0, whole + 2, 0};
    // Same pointer, font and width as the call before, but only the first three characters. The
    // result has to be the width of "one", so the length has to count as part of the text.
    DrawTextW(dc, text.c_str(), 3, &shorter, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(shorter.right, TextWidth(dc, u"one"));
    LOGFONTW large{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof large, &large);
    // Doubling works for either sign of lfHeight, which tells cell height from character height.
    large.lfHeight *= 2;
    HFONT font = CreateFontIndirectW(&large);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT larger{0, 0, whole + 2, 0};
    EXPECT_GT(DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &larger, DT_CALCRECT | DT_WORDBREAK),
              metrics.tmHeight);
    // The old font is selected back first, because a font must not be deleted while a device
    // context holds it.
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(Win32DrawText, CalcRectWrapsWordsAndDrawsNothing)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const char* text = "one two three four five six seven";
    RECT wide{0, 0, 2000, 0};
    // A length of -1 means the text ends at its zero. The call also sets wide.right to the text's
    // real width, which the narrow case below divides by three.
    EXPECT_EQ(DrawTextA(dc, text, -1, &wide, DT_CALCRECT | DT_WORDBREAK), metrics.tmHeight);
    RECT narrow{0, 0, wide.right / 3, 0};
    const int height = DrawTextA(dc, text, -1, &narrow, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // Two lines of a third each hold at most two thirds of the text and the space dropped at the
    // break, so at least three are needed.
    EXPECT_GE(height, 3 * metrics.tmHeight);
    EXPECT_LE(narrow.right, wide.right / 3);
    RECT lines{0, 0, 2000, 0};
    // The pair "\r\n" counts as one break and the lone "\n" as another, which makes three lines
    // without word wrapping.
    EXPECT_EQ(DrawTextA(dc, "a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * metrics.tmHeight);
    // "&" is a prefix unless DT_NOPREFIX.
    RECT prefixed{0, 0, 2000, 0};
    RECT plain{0, 0, 2000, 0};
    DrawTextA(dc, "&&Save", -1, &prefixed, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(dc, "&Save", -1, &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // With prefixes on, "&&" stands for one "&", so it measures the same as "&Save" with prefixes
    // off.
    EXPECT_EQ(prefixed.right, plain.right);
    DeleteDC(dc);
}
} // namespace

// The GUI's own message box, played through the modal answerer: button sets, Escape, the
// default button, countdown, disabled time, time-out, check boxes, copying, Report, colours,
// failures; and ShowMessageBox over it.
#include "Velmo/GUI/CustomMessageBox.h"

#include "Platform/Clipboard/ClipboardStore.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/MessageBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Velmo::GUI::Dialogs
{
namespace
{
using namespace Win32;

// Installs the answerer for one scope, and the destructor removes it even when an ASSERT leaves
// the test early. It sets nullptr rather than the answerer found before, so two scopes must not
// overlap: the inner one's end would leave the outer without an answerer. Declare it after the
// variables its lambda captures by reference, so that it is destroyed before them.
struct AnswererScope
{
    explicit AnswererScope(Testing::ModalAnswerer answerer) { Testing::SetModalAnswerer(std::move(answerer)); }
    ~AnswererScope() { Testing::SetModalAnswerer(nullptr); }
};

// Switches the box's timers to a clock that tests move with Advance, so seconds pass without
// sleeping. The destructor switches it off again, as the setting outlives the test otherwise.
struct VirtualClockScope
{
    VirtualClockScope() { Testing::SetVirtualClock(true); }
    ~VirtualClockScope() { Testing::SetVirtualClock(false); }
};

// Registers itself as the diagnostic log on construction and unregisters on destruction, since the
// log keeps a pointer to this stack object. It copies the text of a message and ignores the other
// two arguments.
class CCollectingLog : public Core::IMessageLog
{
public:
    CCollectingLog() { CoreUtilities::SetDiagnosticLog(this); }
    ~CCollectingLog() override { CoreUtilities::SetDiagnosticLog(nullptr); }
    void LogMessage(int, const char* text, unsigned) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// The identifier names a control, not just a button: a test below chooses the check box this way,
// and the box then goes on running and asks again.
ModalAnswer Choose(int id)
{
    ModalAnswer answer;
    answer.action = ModalAnswer::Action::Choose;
    answer.choice = id;
    return answer;
}

// Leaves the box running, so that it handles the input just queued and the time just advanced
// before it asks again. Steps that inject keys, clicks or time therefore end with this answer.
ModalAnswer Wait()
{
    ModalAnswer answer;
    answer.action = ModalAnswer::Action::Wait;
    return answer;
}

// Relies on the default action of ModalAnswer being the dismissal; a different default there would
// change what the tests using this helper do.
ModalAnswer Dismiss()
{
    return ModalAnswer{};
}

// Reads at most 255 characters, as the last place of the buffer is for the terminator. The buffer
// starts zeroed, so a window that yields no text gives an empty string.
std::string TextOf(HWND window)
{
    WCHAR buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    std::string text;
    for (const WCHAR* c = buffer; *c; ++c)
        text.push_back(static_cast<char>(*c)); // the tests' texts are ASCII
    return text;
}

// The push buttons of a box, left to right.
std::vector<HWND> RowButtons(HWND dialog)
{
    std::vector<HWND> buttons;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        WCHAR name[16] = {};
        GetClassNameW(child, name, 16);
        // The check box is of the button class too, so the class name alone would let it into the
        // row; its identifier keeps it out.
        if (std::u16string(name) == kButtonClassName && GetDlgCtrlID(child) != kBoxCheckBoxId)
            buttons.push_back(child);
    }
    // GW_HWNDNEXT walks the children in Z order, which need not be the order on screen. Sorting by
    // the left edge lets the tests compare the row as a user sees it.
    std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
        RECT ra{}, rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });
    return buttons;
}

// Takes a point in the window's client area; ClientToScreen changes the local copy, because the
// mouse is moved in screen coordinates. The press and release take effect once the box handles its
// messages, so callers return Wait afterwards.
void Click(HWND window, POINT clientPoint)
{
    ClientToScreen(window, &clientPoint);
    Testing::MoveMouse(clientPoint.x, clientPoint.y);
    Testing::PressMouseButton(0, true);
    Testing::PressMouseButton(0, false);
}

// Moves the virtual clock on; the posted WM_NULL wakes the box's wait when no timer is due yet.
void Advance(HWND dialog, DWORD milliseconds)
{
    // The clock moves before the message is posted, so the loop that wakes up already sees the new
    // time.
    Testing::AdvanceVirtualClock(milliseconds);
    PostMessageW(dialog, WM_NULL, 0, 0);
}

// Sends the release as well, so no key stays down to change the meaning of later keys.
void Tap(int key)
{
    Testing::PressKey(key, true);
    Testing::PressKey(key, false);
}

// Runs an answerer made of steps, one per ask; the last step repeats.
using Step = std::function<ModalAnswer(HWND dialog)>;
int ShowScripted(std::vector<Step> steps, UINT flags, const MessageBoxParams* params = nullptr,
                 const char* text = "Message", const char* caption = "Caption", HWND owner = nullptr)
{
    // Lives in this frame and is captured by reference, so the count of asks carries over from one
    // call of the answerer to the next.
    size_t next = 0;
    AnswererScope scope([&](const ModalRequest& request) {
        // With two steps, asks 0, 1, 2 and 3 run steps 0, 1, 1 and 1. The list must not be empty,
        // since size() - 1 would wrap and step 0 would not exist. A last step that returns Wait
        // without end needs something else to close the box, such as a countdown or time-out.
        const size_t index = std::min(next++, steps.size() - 1);
        return steps[index](request.window);
    });
    return ShowCustomMessageBox(owner, text, caption, flags, params);
}

// Clears the injected keys and mouse state before and after a test, so a key still held at a
// test's end, such as Control in the copying test, cannot reach the next one.
class CustomMessageBox : public ::testing::Test
{
protected:
    void SetUp() override { Testing::ResetInput(); }
    void TearDown() override { Testing::ResetInput(); }
};

// 0x1010 joins the system-modal bit 0x1000 with the error icon bit 0x10. This pair bypasses the
// custom dialog, which the answerer notices by the window and text it is handed.
TEST_F(CustomMessageBox, SystemModalErrorFlagsShowTheSystemBox)
{
    // Starts as a handle other than null, so the later comparison with nullptr holds only if the
    // answerer really ran.
    HWND asked = reinterpret_cast<HWND>(1);
    std::string text;
    AnswererScope scope([&](const ModalRequest& request) {
        asked = request.window;
        text = request.text;
        return Choose(IDOK);
    });
    EXPECT_EQ(ShowCustomMessageBox(nullptr, "Disk full", "Save", 0x1010, nullptr), IDOK);
    EXPECT_EQ(asked, nullptr); // the system box asks for its owner, the custom box for its dialog
    EXPECT_EQ(text, "Save\nDisk full");
}

// The low bits of the flags choose the set. Escape gives IDCANCEL where the set has a Cancel
// button, IDOK for set 0, and -1 for the others. Set 12 shows a lone OK button as set 0 does, yet
// Escape gives -1 there.
TEST_F(CustomMessageBox, ButtonSetsCaptionsOrderAndEscapeResults)
{
    struct Case
    {
        UINT flags;
        std::vector<int> ids;
        std::vector<std::string> captions;
        int escapeResult;
    };
    // An extra button goes right behind its partner: set 3 with both flags turns 6, 7, 2 into 6,
    // 19, 7, 20, 2. Help is added at the right end of the row. The captions keep their ampersands
    // here, because the window text is compared as it stands.
    const Case cases[] = {
        {0, {1}, {"OK"}, IDOK},
        {1, {1, 2}, {"OK", "Cancel"}, IDCANCEL},
        {2, {3, 4, 5}, {"&Abort", "&Retry", "&Ignore"}, -1},
        {3 | kBoxYesToAll | kBoxNoToAll, {6, 19, 7, 20, 2}, {"&Yes", "Y&es to All", "&No", "N&o to All", "Cancel"}, IDCANCEL},
        {4, {6, 7}, {"&Yes", "&No"}, -1},
        {4 | kBoxNoToAll, {6, 7, 20}, {"&Yes", "&No", "N&o to All"}, -1},
        {6, {2, 10, 11}, {"Cancel", "&Try Again", "&Continue"}, IDCANCEL},
        {8, {14, 15, 2}, {"&Skip", "S&kip All", "Cancel"}, IDCANCEL},
        {9, {5, 16, 2}, {"&Ignore", "I&gnore All", "Cancel"}, IDCANCEL},
        {12, {1}, {"OK"}, -1},
        {1 | kBoxHelpButton, {1, 2, kBoxHelpId}, {"OK", "Cancel", "&Help"}, IDCANCEL},
    };
    for (const Case& c : cases)
    {
        std::vector<int> ids;
        std::vector<std::string> captions;
        // The first step records the row and taps Escape. Should the box ask once more, the second
        // step dismisses it, so the run cannot hang.
        const int result = ShowScripted({[&](HWND dialog) {
                                             for (HWND button : RowButtons(dialog))
                                             {
                                                 ids.push_back(GetDlgCtrlID(button));
                                                 captions.push_back(TextOf(button));
                                             }
                                             Tap(VK_ESCAPE);
                                             return Wait();
                                         },
                                         [](HWND) { return Dismiss(); }},
                                        c.flags);
        EXPECT_EQ(ids, c.ids) << std::hex << c.flags;
        EXPECT_EQ(captions, c.captions) << std::hex << c.flags;
        EXPECT_EQ(result, c.escapeResult) << std::hex << c.flags;
    }
    // The answerer's Cancel acts as Escape.
    EXPECT_EQ(ShowScripted({[](HWND) { return Dismiss(); }}, 3), IDCANCEL);
    EXPECT_EQ(ShowScripted({[](HWND) { return Dismiss(); }}, 0), IDOK);
}

// The bits under 0xF00 give the zero-based place of the default button. The test compares two
// things with the expected identifier: the button that carries the default style, and the one
// Return presses.
TEST_F(CustomMessageBox, DefaultButtonBitsBeyondTheSetGiveTheFirstAndEnterPressesTheDefault)
{
    struct Case
    {
        UINT flags;
        int defaultId;
    };
    // 1 | 0x100 means the second of two buttons, Cancel. 1 | 0x300 asks for the fourth of two and
    // 3 | 0x500 for the sixth of three, so both fall back to the first. The place counts the extra
    // buttons as well: with Yes to All and No to All added, 0x400 reaches the fifth button,
    // Cancel.
    const Case cases[] = {{1 | 0x300, IDOK}, {1 | 0x100, IDCANCEL}, {3 | 0x200, IDCANCEL}, {3 | 0x500, IDYES},
                          {3 | kBoxYesToAll | kBoxNoToAll | 0x400, IDCANCEL}};
    for (const Case& c : cases)
    {
        int marked = 0;
        const int result = ShowScripted({[&](HWND dialog) {
                                             // The button kind shares the style word with other
                                             // window styles, so it is masked out before the
                                             // comparison.
                                             for (HWND button : RowButtons(dialog))
                                                 if ((GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                                                     marked = GetDlgCtrlID(button);
                                             Tap(VK_RETURN);
                                             return Wait();
                                         },
                                         [](HWND) { return Dismiss(); }},
                                        c.flags);
        EXPECT_EQ(marked, c.defaultId) << std::hex << c.flags;
        EXPECT_EQ(result, c.defaultId) << std::hex << c.flags;
    }
}

// When the countdown runs out, the result is the default button's identifier with the top bit set:
// IDOK is 1, which gives 0x80000001. A caller can thus tell an expired countdown from a press,
// which returns plain IDOK.
TEST_F(CustomMessageBox, CountdownShowsTheSecondsOnTheDefaultButtonThenPressesIt)
{
    VirtualClockScope clock;
    for (int countdown : {5, 5000})
    {
        MessageBoxParams params;
        params.countdown = countdown;
        std::vector<std::string> shown;
        const int result = ShowScripted({[&](HWND dialog) {
                                            const std::string caption = TextOf(GetDlgItem(dialog, IDOK));
                                            // Notes a caption only when it differs from the last
                                            // one, so the list stays the same however often the
                                            // box asks within a second.
                                            if (shown.empty() || shown.back() != caption)
                                                shown.push_back(caption);
                                            Advance(dialog, 1000);
                                            return Wait();
                                        }},
                                        0, &params);
        EXPECT_EQ(result, static_cast<int>(0x80000001u)) << countdown;
        // A countdown of 1000 or more is expected to run for ten seconds, a smaller one for its
        // own value. So 5 shows OK = 5 down to OK = 1, and 5000 starts at OK = 10. The plain
        // caption comes first in both.
        const int first = countdown >= 1000 ? 10 : countdown;
        std::vector<std::string> expected{"OK"};
        for (int second = first; second >= 1; --second)
            expected.push_back("OK = " + std::to_string(second));
        EXPECT_EQ(shown, expected) << countdown;
    }

    // A click on the box stops the countdown and restores the caption; the box waits for a button.
    MessageBoxParams params;
    params.countdown = 5;
    std::string afterClick;
    int asks = 0;
    const int result = ShowScripted({[&](HWND dialog) {
                                         Advance(dialog, 1000);
                                         return Wait();
                                     },
                                     [&](HWND dialog) {
                                         // A point close to the client area's corner is clear of
                                         // the row of buttons, so the click lands on the box
                                         // itself and presses nothing.
                                         Click(dialog, POINT{2, 2});
                                         return Wait();
                                     },
                                     [&](HWND dialog) {
                                         afterClick = TextOf(GetDlgItem(dialog, IDOK));
                                         // Asks 1 to 11 advance a second apiece, well past the
                                         // five of the countdown. Were it still running, it would
                                         // end the box itself with the top bit in the result; here
                                         // the twelfth ask has to choose OK.
                                         if (++asks < 12)
                                         {
                                             Advance(dialog, 1000);
                                             return Wait();
                                         }
                                         return Choose(IDOK);
                                     }},
                                    1, &params);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(afterClick, "OK");
}

// Two seconds of disabled time pass in steps of one. The recorded titles and button states are
// compared as whole lists, so they also fix how often the box asked: three times disabled and once
// enabled.
TEST_F(CustomMessageBox, DisabledTimeKeepsButtonsAndCloseOffWhileTheTitleCountsDown)
{
    VirtualClockScope clock;
    MessageBoxParams params;
    params.disabledTime = 2;
    std::vector<std::string> titles;
    std::vector<bool> enabled;
    int asks = 0;
    bool clicked = false;
    const int result = ShowScripted({[&](HWND dialog) {
                                        HWND ok = GetDlgItem(dialog, IDOK);
                                        titles.push_back(TextOf(dialog));
                                        enabled.push_back(IsWindowEnabled(ok) != FALSE);
                                        RECT rect{};
                                        GetClientRect(ok, &rect);
                                        // Uses the middle of the OK button for both clicks, so the
                                        // enabled state is the sole difference between the one
                                        // that is ignored and the one that counts.
                                        const POINT centre{rect.right / 2, rect.bottom / 2};
                                        // The attempts are made on the first ask alone. If one of
                                        // them had worked or been kept for later, the box would
                                        // have closed before its title had counted down.
                                        if (++asks == 1)
                                        {
                                            // Neither a click, Escape nor the close box end it yet.
                                            Click(ok, centre);
                                            Tap(VK_ESCAPE);
                                            SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                                        }
                                        // The click should close the box without another ask. If
                                        // it does not, the clicked flag leads to Dismiss, which
                                        // gives IDCANCEL and fails the test instead of looping.
                                        if (enabled.back())
                                        {
                                            // Once enabled, the same click presses it.
                                            if (clicked)
                                                return Dismiss();
                                            clicked = true;
                                            Click(ok, centre);
                                            return Wait();
                                        }
                                        Advance(dialog, 1000);
                                        return Wait();
                                    }},
                                    1, &params);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(titles, (std::vector<std::string>{"Caption", "Caption 2", "Caption 1", "Caption"}));
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true}));
}

// No step ever answers, so the time-out alone can end the box. It returns -1 although the set has
// a Cancel button, which keeps it apart from a user's cancel.
TEST_F(CustomMessageBox, TimeoutEndsTheBoxWithMinusOne)
{
    VirtualClockScope clock;
    MessageBoxParams params;
    params.timeout = 3;
    int advanced = 0;
    EXPECT_EQ(ShowScripted({[&](HWND dialog) {
                                // Adds up the time handed out. A fourth ask would make it 4000, so
                                // the check for 3000 pins the end to the third second.
                                advanced += 1000;
                                Advance(dialog, 1000);
                                return Wait();
                            }},
                           1, &params),
              -1);
    EXPECT_EQ(advanced, 3000);
}

// A ticked check box adds its flag to the button's identifier, so one int carries both answers.
// The caption depends on the flag, and two flags together still give a single check box.
TEST_F(CustomMessageBox, CheckedBoxAddsItsFlagToTheButton)
{
    struct Case
    {
        UINT checkFlag;
        const char* caption;
    };
    const Case cases[] = {{kBoxDontShowAgain, "Don't show again"},
                          {kBoxDontAskAgain | kBoxDontShowAgain, "Don't ask me again"},
                          {kBoxDontTellAgain, "Don't tell me again"}};
    for (const Case& c : cases)
    {
        std::string caption;
        const int result = ShowScripted({[&](HWND dialog) {
                                             HWND check = GetDlgItem(dialog, kBoxCheckBoxId);
                                             caption = TextOf(check);
                                             RECT rect{};
                                             GetClientRect(check, &rect);
                                             // Clicks near the left edge at half the height, where
                                             // the square of the check box is.
                                             Click(check, POINT{5, rect.bottom / 2});
                                             return Wait();
                                         },
                                         [](HWND) { return Choose(IDYES); }},
                                        4 | c.checkFlag);
        // Subtracting from 0u keeps the arithmetic unsigned, where wrapping is defined. For 6,
        // binary 110, the negated value ends in 010, and the two share just bit 2.
        const int expectedFlag = static_cast<int>(c.checkFlag & (0u - c.checkFlag)); // the lowest bit wins
        EXPECT_EQ(result, expectedFlag | IDYES) << c.caption;
        EXPECT_EQ(caption, c.caption);
    }
    // Left unticked, the check box adds nothing and the result is the bare identifier.
    EXPECT_EQ(ShowScripted({[](HWND) { return Choose(IDYES); }}, 4 | kBoxDontShowAgain), IDYES);
}

// The captions are split at line breaks and get the identifiers 23 to 26 in order, so 26 is the
// fourth, Cancel. The buttons of set 3 do not appear, and the fifth caption is dropped.
TEST_F(CustomMessageBox, CustomCaptionsReplaceTheSetWithAtMostFourButtons)
{
    MessageBoxParams params;
    std::strcpy(params.customButtons, "&Save\nDon't Save\nLater\nCancel\nFifth");
    std::vector<int> ids;
    std::vector<std::string> captions;
    const int result = ShowScripted({[&](HWND dialog) {
                                        for (HWND button : RowButtons(dialog))
                                        {
                                            ids.push_back(GetDlgCtrlID(button));
                                            captions.push_back(TextOf(button));
                                        }
                                        return Choose(26);
                                    }},
                                    3, &params);
    EXPECT_EQ(result, 26);
    EXPECT_EQ(ids, (std::vector<int>{23, 24, 25, 26}));
    EXPECT_EQ(captions, (std::vector<std::string>{"&Save", "Don't Save", "Later", "Cancel"}));
    // Dismissing gives -1 here, even though set 0 on its own would give IDOK and one button is
    // captioned Cancel. The caption lends a custom button no cancelling role.
    EXPECT_EQ(ShowScripted({[](HWND) { return Dismiss(); }}, 0, &params), -1);
    // A chosen identifier the box does not have dismisses it, with a line in the modal log.
    static std::vector<std::string> modalLines;
    // The sink lambda captures nothing, so it writes to a static vector. That outlives the test
    // run and has to be emptied first.
    modalLines.clear();
    const ModalLogSink previous = SetModalLogSink([](const char* line) { modalLines.emplace_back(line); });
    EXPECT_EQ(ShowScripted({[](HWND) { return Choose(IDYES); }}, 1), IDCANCEL);
    SetModalLogSink(previous);
    EXPECT_EQ(modalLines, (std::vector<std::string>{"Message box \"Caption\" has no button 6: dismissed"}));
}

// The answerer's choice travels as a person's keys: Tab moves the keyboard to the control and
// Space or Return press it, behind keys a person typed before; a button those keys cannot
// press is refused with a line and the box is dismissed.
TEST_F(CustomMessageBox, TheAnswerIsCarriedOutWithThePersonsKeys)
{
    VirtualClockScope clock; // the disabled time never runs out
    static std::vector<std::string> modalLines;
    // A row gives the flags, the disabled time, the answerer's steps, and what must come out: the
    // result and the exact lines of the modal log, where an empty list means the answer was not
    // refused.
    struct Case
    {
        const char* name;
        UINT flags;
        int disabledTime;
        std::vector<Step> steps;
        int result;
        std::vector<std::string> lines;
    };
    // Runs on the second ask, after the check box was chosen. It shows that the choice went
    // through real keyboard focus, then picks No, which Tab has to reach from the check box.
    const auto checkThenNo = [](HWND dialog) {
        // The Tab and Space that ticked the check box left the keyboard in it.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kBoxCheckBoxId));
        EXPECT_EQ(IsDlgButtonChecked(dialog, kBoxCheckBoxId), UINT(BST_CHECKED));
        return Choose(IDNO);
    };
    // In the first row the clock stands still, so OK stays greyed: the choice is refused once, and
    // the dismissal still ends the box, unlike a typed Escape during the disabled time. In the
    // second row Escape is queued ahead of the answer's keys and wins, so nothing is logged. The
    // third row ticks the check box first, so its flag is added to IDNO.
    const Case cases[] = {
        {"greyed button", 1, 2, {[](HWND) { return Choose(IDOK); }}, IDCANCEL,
         {"Message box \"Caption\" cannot press button 1: dismissed"}},
        {"Escape typed first",
         1,
         0,
         {[](HWND) {
             Tap(VK_ESCAPE);
             return Choose(IDOK);
         }},
         IDCANCEL,
         {}},
        {"check box, then No", 4 | kBoxDontShowAgain, 0, {[](HWND) { return Choose(kBoxCheckBoxId); }, checkThenNo},
         static_cast<int>(kBoxDontShowAgain) | IDNO, {}},
    };
    for (const Case& c : cases)
    {
        modalLines.clear();
        const ModalLogSink previous = SetModalLogSink([](const char* line) { modalLines.emplace_back(line); });
        MessageBoxParams params;
        params.disabledTime = c.disabledTime;
        EXPECT_EQ(ShowScripted(c.steps, c.flags, &params), c.result) << c.name;
        // Puts the former sink back within the loop, so the next row saves and restores the same
        // one.
        SetModalLogSink(previous);
        EXPECT_EQ(modalLines, c.lines) << c.name;
    }
}

// The keys go in during the first ask and the clipboard is read during the second, when the box
// has handled them. Copying does not close the box, so the last step still has to choose a button.
TEST_F(CustomMessageBox, CtrlCCopiesTitleMessageAndButtonsFramedByDashes)
{
    Platform::Clipboard::Block copied;
    const int result = ShowScripted({[](HWND) {
                                         // Control stays down until the box has taken the C.
                                         Testing::PressKey(VK_CONTROL, true);
                                         Tap('C');
                                         return Wait();
                                     },
                                     [&](HWND) {
                                         // Control must be up before No is chosen, because the
                                         // choice travels as keys and a held Control would change
                                         // them.
                                         Testing::PressKey(VK_CONTROL, false);
                                         if (Platform::Clipboard::Open())
                                         {
                                             // Format 1 is CF_TEXT, the byte text of the Windows
                                             // clipboard. If the clipboard cannot be opened, the
                                             // block stays empty and the ASSERT below stops the
                                             // test before it is read.
                                             copied = Platform::Clipboard::GetData(1);
                                             Platform::Clipboard::Close();
                                         }
                                         return Choose(IDNO);
                                     }},
                                    4 | kBoxDontShowAgain, nullptr, "Replace file?", "Save");
    EXPECT_EQ(result, IDNO);
    ASSERT_TRUE(copied);
    const std::string dashes = "---------------------------";
    // The copy drops the ampersands, so &Yes becomes Yes. Three spaces follow each caption, the
    // last one included, and the check box comes after the buttons whether ticked or not.
    const std::string expected = dashes + "\r\nSave\r\n" + dashes + "\r\nReplace file?\r\n" + dashes +
                                 "\r\nYes   No   Don't show again   \r\n" + dashes + "\r\n";
    // Building the string from a bare pointer needs a terminating null byte inside the copied
    // block.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copied->data())), expected);
}

// Three choices in a row show that Report and Help leave the box open: it asks again after both,
// and OK ends it. The callback gets the message text, Crash, and not the caption, together with
// the number from the parameters.
TEST_F(CustomMessageBox, ReportCallsBackAndColoursPaintTheMessageBand)
{
    static std::vector<std::string> reported;
    reported.clear();
    MessageBoxParams params;
    // The callback captures nothing and so records into the static vector, which is cleared above
    // for repeated runs.
    params.reportCallback = [](const char* message, int32_t data) {
        reported.push_back(std::string(message) + "/" + std::to_string(data));
    };
    params.reportData = 42;
    std::strcpy(params.reportCaption, "Send");
    params.backgroundColour = static_cast<int32_t>(RGB(0x20, 0x40, 0x80));
    params.textColour = static_cast<int32_t>(RGB(0xFF, 0xFF, 0x00));
    uint32_t bandPixel = 0;
    uint32_t rowPixel = 0;
    std::string reportCaption;
    const int result = ShowScripted({[&](HWND dialog) {
                                         reportCaption = TextOf(GetDlgItem(dialog, kBoxReportId));
                                         int width = 0;
                                         int height = 0;
                                         const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(dialog, &width, &height);
                                         if (!pixels.empty())
                                         {
                                             // The pixels lie row by row, so width * 2 + 2 is the
                                             // third pixel of the third row, inside the message
                                             // band. The second sample takes the same column in
                                             // the last row but one, beneath the buttons. If no
                                             // pixels come back, both values stay 0 and the checks
                                             // fail.
                                             bandPixel = pixels[static_cast<size_t>(width) * 2 + 2];
                                             rowPixel = pixels[static_cast<size_t>(width) * (height - 2) + 2];
                                         }
                                         return Choose(kBoxReportId);
                                     },
                                     [](HWND) { return Choose(kBoxHelpId); },
                                     [](HWND) { return Choose(IDOK); }},
                                    kBoxHelpButton, &params, "Crash", "Oops");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(reported, (std::vector<std::string>{"Crash/42"}));
    EXPECT_EQ(reportCaption, "Send");
    // RGB stores red in the lowest byte, while the pixels read back have alpha on top, then red,
    // green and blue. The colour 0x20, 0x40, 0x80 therefore reads as 0xFF204080.
    EXPECT_EQ(bandPixel, 0xFF204080u);
    // The button row keeps its light grey, so the background colour ends with the message band.
    EXPECT_EQ(rowPixel, 0xFFF0F0F0u);
}

// The owner's state is sampled from inside the box and again after it returns: disabled while the
// box runs, enabled once it is gone.
TEST_F(CustomMessageBox, TheOwnerIsDisabledWhileTheBoxRunsAndTheBoxSitsCentredOverIt)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"VelmoMessageBoxOwner";
    RegisterClassExW(&windowClass);
    // The owner spans 100 to 700 across and 100 to 500 down, so its centre is at 400, 300. That is
    // where the box is expected.
    HWND owner = CreateWindowExW(0, u"VelmoMessageBoxOwner", u"Owner", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    bool ownerEnabled = true;
    HWND ownerOfBox = nullptr;
    POINT boxCentre{};
    const int result = ShowScripted({[&](HWND dialog) {
                                        ownerEnabled = IsWindowEnabled(owner) != FALSE;
                                        ownerOfBox = GetParent(dialog);
                                        RECT rect{};
                                        GetWindowRect(dialog, &rect);
                                        boxCentre = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
                                        return Choose(IDOK);
                                    }},
                                    1, nullptr, "Text", "Caption", owner);
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(ownerOfBox, owner);
    // Integer halving can lose half a pixel for the owner and for the box, so a difference of one
    // is allowed.
    EXPECT_NEAR(boxCentre.x, 400, 1);
    EXPECT_NEAR(boxCentre.y, 300, 1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// The box's own loop takes WM_QUIT off the queue. It ends with -1 and posts the message again with
// its exit code, so that the loop outside can end too.
TEST_F(CustomMessageBox, AQuitInsideTheBoxIsPostedAgainAndEndsIt)
{
    const int result = ShowScripted({[](HWND) {
                                        PostQuitMessage(7);
                                        return Wait();
                                    }},
                                    1);
    EXPECT_EQ(result, -1);
    MSG msg{};
    // PM_REMOVE also takes the message away, so it cannot end a message loop in a later test.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

// With an owner that is no window the dialog cannot be created. The result is 0, distinct from the
// -1 of a time-out and from IDCANCEL, the answerer is never asked, and one diagnostic line names
// the caption.
TEST_F(CustomMessageBox, ABoxThatCannotBeMadeIsAnErrorNotACancel)
{
    CCollectingLog log;
    bool asked = false;
    AnswererScope scope([&](const ModalRequest&) {
        asked = true;
        return Dismiss();
    });
    const HWND deadOwner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFF0));
    EXPECT_EQ(ShowCustomMessageBox(deadOwner, "Text", "Broken", 1, nullptr), 0);
    EXPECT_FALSE(asked);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("\"Broken\""), std::string::npos);

    MessageBoxDescription description;
    description.owner = deadOwner;
    description.text = "Text";
    // The index-based call turns that 0 into -1, since 0 would mean its first button.
    EXPECT_EQ(ShowMessageBox(description), -1);
}

// The identifiers 23 to 26 become the indexes 0 to 3, and a dismissal gives -1. Without captions
// the box is a plain OK box, where choosing OK and dismissing both give 0.
TEST_F(CustomMessageBox, ShowMessageBoxMapsButtonsToIndexes)
{
    const char* five[] = {"One", "Two\nlines", "Three", "Four", "Five"};
    struct Case
    {
        int count;
        ModalAnswer answer;
        int expected;
    };
    const Case cases[] = {{5, Choose(23), 0}, {5, Choose(24), 1}, {5, Choose(25), 2}, {5, Choose(26), 3},
                          {5, Dismiss(), -1}, {0, Choose(IDOK), 0},  {0, Dismiss(), 0}, {2, Dismiss(), -1}};
    for (const Case& c : cases)
    {
        std::vector<std::string> captions;
        HWND icon = nullptr;
        // A fresh answerer is installed for each row and removed at the end of the pass, before
        // the captions and icon it refers to go away.
        AnswererScope scope([&](const ModalRequest& request) {
            for (HWND button : RowButtons(request.window))
                captions.push_back(TextOf(button));
            icon = GetDlgItem(request.window, kBoxIconId);
            return c.answer;
        });
        MessageBoxDescription description;
        description.text = "Text";
        description.kind = 2;
        description.buttonCount = c.count;
        // Four captions are copied while the count may say 5, which shows that a larger count is
        // cut to four buttons. The line break in the second caption becomes a space, because line
        // breaks separate the captions in the custom box.
        std::copy(five, five + 4, description.buttons);
        EXPECT_EQ(ShowMessageBox(description), c.expected) << c.count;
        if (c.count == 5)
        {
            EXPECT_EQ(captions, (std::vector<std::string>{"One", "Two lines", "Three", "Four"}));
        }
        EXPECT_NE(icon, nullptr);
    }
}

// The answerer only moves the clock, so nothing but the time-out can close the box. The result
// must be -1 and not 0, the index of its single button.
TEST_F(CustomMessageBox, ShowMessageBoxTimesOutWithMinusOne)
{
    VirtualClockScope clock;
    AnswererScope scope([](const ModalRequest& request) {
        Advance(request.window, 1000);
        return Wait();
    });
    MessageBoxDescription description;
    description.text = "Waiting";
    description.buttons[0] = "Go";
    description.buttonCount = 1;
    description.timeout = 2;
    EXPECT_EQ(ShowMessageBox(description), -1);
}
} // namespace
} // namespace Velmo::GUI::Dialogs

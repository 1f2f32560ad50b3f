/*
 * Checks how a modal element obtains its answer and what becomes of an answer it cannot carry out.
 * The first tests call AskModalAnswer directly; the later ones run a real window through
 * RunModalWindow, which asks the installed answerer and reports whether the window finished or was
 * dismissed. Log lines are gathered in one shared list, emptied before each run. Answerer, sink
 * and wait limit outlast a run, so they are put back before the results are checked.
 */
#include "Platform/Win32/ModalAnswers.h"

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Velmo/GUI/Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmo::Win32
{
namespace
{
std::vector<std::string> loggedLines;

// Copies the text into a string, so the entry stays valid whatever the caller does with its
// buffer.
void KeepLine(const char* line)
{
    loggedLines.emplace_back(line);
}

// Installs no answerer and removes none, so it relies on earlier tests having removed theirs.
TEST(ModalAnswers, WithoutAnAnswererTheElementIsCancelledAndItsTextLogged)
{
    loggedLines.clear();
    const ModalLogSink previousSink = SetModalLogSink(&KeepLine);
    ModalRequest request;
    request.kind = ModalKind::FileSaveDialog;
    request.text = "Save Preset File";
    const ModalAnswer answer = AskModalAnswer(request);
    SetModalLogSink(previousSink);

    EXPECT_EQ(answer.action, ModalAnswer::Action::Cancel);
    EXPECT_TRUE(answer.unattended);
    // Stops the test here when nothing was logged, since the next line reads the first element.
    ASSERT_EQ(loggedLines.size(), 1u);
    EXPECT_EQ(loggedLines[0], "Unattended file save dialog cancelled: Save Preset File");
}

TEST(ModalAnswers, AnInstalledAnswererPlaysTheUserUntilRemoved)
{
    loggedLines.clear();
    const ModalLogSink previousSink = SetModalLogSink(&KeepLine);
    Testing::SetModalAnswerer([](const ModalRequest& request) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Choose;
        // The choice depends on the request's kind, so getting 6 back shows that the kind reached
        // the answerer as well.
        answer.choice = request.kind == ModalKind::MessageBox ? 6 : 0;
        return answer;
    });
    const ModalAnswer chosen = AskModalAnswer(ModalRequest{ModalKind::MessageBox, nullptr, "Overwrite?"});
    Testing::SetModalAnswerer(nullptr);
    const ModalAnswer afterwards = AskModalAnswer(ModalRequest{ModalKind::Menu, nullptr, "Presets"});
    SetModalLogSink(previousSink);

    EXPECT_EQ(chosen.action, ModalAnswer::Action::Choose);
    EXPECT_EQ(chosen.choice, 6);
    EXPECT_FALSE(chosen.unattended);
    EXPECT_TRUE(afterwards.unattended);
    // One line for two requests: the answered one logs nothing.
    EXPECT_EQ(loggedLines, std::vector<std::string>{"Unattended menu cancelled: Presets"});
}

// A modal window carries an answer out with a person's keys: Cancel is Escape, Choose tabs from
// the field to the control with the chosen identifier and presses it. A window still running
// once the keys are handled (Escape ignored, a button that keeps it open, a disabled or missing
// one, or one without an identifier) refused the answer: it is dismissed and the refusal logged.
TEST(ModalAnswers, AModalWindowTakesAnswersThroughItsKeysAndIsDismissedWhenItRefusesThem)
{
    // The edit and button classes must exist before the controls below can be created from them.
    ASSERT_TRUE(RegisterSystemControlClasses());
    constexpr int kOk = 1, kApply = 2, kOff = 3, kField = 5;
    struct Case
    {
        ModalAnswer::Action action;
        int choice;
        bool escapeCloses;
        ModalWindowEnd end;
        std::vector<int> pressed;
        int focus; // the control with the keyboard afterwards
        const char* line;
    };
    // Choice 2 shows the difference between pressed and finished: Apply is clicked, so pressed
    // holds 2 and the focus stays on it, but only OK sets done. The window is still running after
    // the keys, so it is dismissed and the refusal logged.
    const Case cases[] = {
        {ModalAnswer::Action::Cancel, 0, true, ModalWindowEnd::Finished, {}, kField, nullptr},
        {ModalAnswer::Action::Cancel, 0, false, ModalWindowEnd::Dismissed, {}, kField,
         "Modal window \"Edit\" refused Cancel: dismissed"},
        {ModalAnswer::Action::Choose, kOk, false, ModalWindowEnd::Finished, {kOk}, kOk, nullptr},
        {ModalAnswer::Action::Choose, kApply, false, ModalWindowEnd::Dismissed, {kApply}, kApply,
         "Modal window \"Edit\" refused choice 2: dismissed"},
        {ModalAnswer::Action::Choose, kOff, false, ModalWindowEnd::Dismissed, {}, kField,
         "Modal window \"Edit\" refused choice 3: dismissed"},
        {ModalAnswer::Action::Choose, 9, false, ModalWindowEnd::Dismissed, {}, kField,
         "Modal window \"Edit\" refused choice 9: dismissed"},
        // 0 is the identifier of every control made without one.
        {ModalAnswer::Action::Choose, 0, false, ModalWindowEnd::Dismissed, {}, kField,
         "Modal window \"Edit\" refused choice 0: dismissed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << (c.escapeCloses ? ", Escape closes" : ""));
        bool done = false;
        std::vector<int> pressed;
        Tests::Recorder recorder;
        recorder.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
            // WM_COMMAND carries the notification in the high word and the control's identifier in
            // the low word. A click on Apply arrives as 0x00000002, BN_CLICKED being 0, while the
            // field gaining the focus sends EN_SETFOCUS as 0x01000005, which must not count as a
            // press.
            if (message == WM_COMMAND && (wParam >> 16) == BN_CLICKED)
            {
                pressed.push_back(int(wParam & 0xFFFF));
                done = done || (wParam & 0xFFFF) == kOk;
            }
            else if (message == WM_KEYDOWN && wParam == WPARAM(VK_ESCAPE))
                done = done || c.escapeCloses;
            else
                return false;
            result = 0;
            return true;
        };
        const HWND window =
            Tests::CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_CAPTION, RECT{0, 0, 360, 120});
        ASSERT_NE(window, nullptr);
        // For a child window the menu parameter holds the control's identifier; the cast through
        // uintptr_t widens the int to pointer size first.
        const auto control = [window](LPCWSTR className, int id, DWORD style, int x) {
            return CreateWindowExW(0, className, u"", WS_CHILD | WS_VISIBLE | style, x, 10, 60, 24, window,
                                   reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
        };
        // Creation order is tab order. The field comes first and has the keyboard at the start,
        // which is why the cases that press nothing expect the focus there. OK is one Tab away and
        // Apply two; the disabled button cannot take the focus at all.
        control(kEditClassName, kField, WS_TABSTOP, 10);
        control(kButtonClassName, kOk, WS_TABSTOP | BS_DEFPUSHBUTTON, 80);
        control(kButtonClassName, kApply, WS_TABSTOP | BS_PUSHBUTTON, 150);
        control(kButtonClassName, kOff, WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 220);
        // If choice 0 were matched to this button, its click would put a 0 into pressed and the
        // last case would fail.
        control(kButtonClassName, 0, WS_TABSTOP | BS_PUSHBUTTON, 290);
        loggedLines.clear();
        const ModalLogSink previousSink = SetModalLogSink(&KeepLine);
        Testing::SetModalAnswerer([&c](const ModalRequest&) {
            ModalAnswer answer;
            answer.action = c.action;
            answer.choice = c.choice;
            return answer;
        });
        // Starts as true, so the check for false below proves that the run wrote to it.
        bool unattended = true;
        // The function passed in says whether to go on running, hence the negation of done.
        EXPECT_EQ(RunModalWindow(window, "Edit", [&done] { return !done; }, true, &unattended), c.end);
        Testing::SetModalAnswerer(nullptr);
        SetModalLogSink(previousSink);
        EXPECT_FALSE(unattended);
        EXPECT_EQ(pressed, c.pressed);
        // Must come before the window is destroyed, as the focus goes with it.
        EXPECT_EQ(GetFocus(), GetDlgItem(window, c.focus));
        EXPECT_EQ(loggedLines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        DestroyWindow(window);
        // Handles whatever is still queued, so that the next case starts without this window's
        // messages.
        Tests::PumpMessages();
    }
}
// A test's Wait goes on with the next message, the keys its step posted; a step that posted
// nothing ends the run once the queue stayed empty for the limit, with a line, instead of
// leaving it waiting for ever.
TEST(ModalAnswers, AWaitThatNoMessageFollowsEndsTheRunInsteadOfHangingIt)
{
    const HWND window = Tests::CreateRecordingWindow(nullptr, nullptr, WS_POPUP | WS_CAPTION, RECT{0, 0, 200, 80});
    ASSERT_NE(window, nullptr);
    loggedLines.clear();
    const ModalLogSink previousSink = SetModalLogSink(&KeepLine);
    // A short limit keeps the test quick, as the run has to sit through it once in full.
    const DWORD previousLimit = Testing::SetModalWaitLimit(20);
    int asked = 0;
    Testing::SetModalAnswerer([&](const ModalRequest&) {
        // The posted WM_NULL does nothing except follow the first Wait, so the answerer is asked a
        // second time. That step posts nothing, the queue stays empty for the limit and the run
        // ends, which makes two questions in all.
        if (++asked == 1)
            PostMessageW(window, WM_NULL, 0, 0);
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Wait;
        return answer;
    });
    bool unattended = true;
    // The condition never asks the run to stop, so only the limit can end it. Wait is still an
    // answer, so the run does not count as unattended.
    EXPECT_EQ(RunModalWindow(window, "Edit", [] { return true; }, true, &unattended), ModalWindowEnd::Dismissed);
    Testing::SetModalAnswerer(nullptr);
    Testing::SetModalWaitLimit(previousLimit);
    SetModalLogSink(previousSink);
    EXPECT_FALSE(unattended);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(loggedLines,
              std::vector<std::string>{"A modal element was answered Wait and nothing came: dismissed"});
    DestroyWindow(window);
    Tests::PumpMessages();
}
} // namespace
} // namespace Velmo::Win32

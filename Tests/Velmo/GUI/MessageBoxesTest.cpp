/*
 * Runs message boxes to their end with a scripted answerer in the place of a person and checks the
 * button identifier each returns. The answerer gets a request with the box's text and returns an
 * answer, which the box carries out, refuses or waits on. With no answerer installed the box is
 * unattended: it is dismissed, and a line goes to the log sink. Answerer and sink stay set after a
 * box closes, so the tests here remove or restore them before the next one runs.
 */
#include "Velmo/GUI/MessageBoxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
using Win32::ModalAnswer;
using Win32::ModalRequest;

// Removes the answerer on every way out of the scope, an early return from a failed ASSERT
// included. It puts back nullptr and not the answerer found before, so scopes must not nest: the
// end of an inner one would leave the outer one's boxes unattended. Declare it after the locals
// its lambda captures by reference, so that it is destroyed before them.
struct AnswererScope
{
    explicit AnswererScope(Win32::Testing::ModalAnswerer answerer)
    {
        Win32::Testing::SetModalAnswerer(std::move(answerer));
    }
    ~AnswererScope()
    {
        Win32::Testing::SetModalAnswerer(nullptr);
    }
};

// The identifier is not checked against any button set, which lets the tests choose buttons a box
// does not have.
ModalAnswer Choose(int id)
{
    ModalAnswer answer;
    answer.action = ModalAnswer::Action::Choose;
    answer.choice = id;
    return answer;
}

TEST(SystemMessageBox, TheAnswererSeesCaptionAndTextAndPressesAButtonOfTheSet)
{
    std::vector<std::string> asked;
    AnswererScope scope([&](const ModalRequest& request) {
        asked.push_back(request.text);
        return Choose(Win32::IDOK);
    });
    EXPECT_EQ(ShowErrorMessageBox(nullptr, "Disk full", "Save Preset File"), Win32::IDOK);
    EXPECT_EQ(ShowInformationMessageBox(nullptr, "Done", nullptr), Win32::IDOK);
    // The request joins caption and text with a newline. A null caption leaves the first part
    // empty, so the second box gives "\nDone".
    EXPECT_EQ(asked, (std::vector<std::string>{"Save Preset File\nDisk full", "\nDone"}));
}

TEST(SystemMessageBox, DismissalAndForeignButtonsGiveTheResultOfTheSet)
{
    struct Case
    {
        Win32::UINT type;
        ModalAnswer answer;
        int expected;
    };
    // A default-made ModalAnswer dismisses the box. The result then depends on the set: IDOK where
    // OK is the only button, IDCANCEL where there is a Cancel, and 0 for Yes/No, which has
    // neither. Choosing a button outside the set gives 0 too, so IDCANCEL on a Yes/No box comes
    // back as 0 and not as IDCANCEL.
    const Case cases[] = {
        {Win32::MB_OK, ModalAnswer{}, Win32::IDOK},
        {Win32::MB_OKCANCEL, ModalAnswer{}, Win32::IDCANCEL},
        {Win32::MB_YESNOCANCEL, ModalAnswer{}, Win32::IDCANCEL},
        {Win32::MB_YESNO, ModalAnswer{}, 0},
        {Win32::MB_YESNO, Choose(Win32::IDNO), Win32::IDNO},
        {Win32::MB_YESNO, Choose(Win32::IDCANCEL), 0},
        {Win32::MB_OK, Choose(Win32::IDYES), 0},
    };
    for (const Case& c : cases)
    {
        AnswererScope scope([&](const ModalRequest&) { return c.answer; });
        EXPECT_EQ(Win32::MessageBoxW(nullptr, u"Text", u"Caption", c.type), c.expected) << c.type;
    }
}

TEST(SystemMessageBox, WaitingKeepsTheThreadsMessagesRunningAndAQuitEndsTheBox)
{
    int asked = 0;
    AnswererScope scope([&](const ModalRequest&) {
        // Only the first question posts the quit; the answer is Wait each time. The box therefore
        // has to go on handling the thread's messages to meet WM_QUIT, and it ends with IDCANCEL
        // although nobody pressed Cancel.
        if (++asked == 1)
            Win32::PostQuitMessage(7);
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Wait;
        return answer;
    });
    EXPECT_EQ(Win32::MessageBoxW(nullptr, u"Text", u"Caption", Win32::MB_OKCANCEL), Win32::IDCANCEL);
    Win32::MSG msg{};
    // The box must leave the quit for the loop around it, with its exit code 7 intact. Taking it
    // out of the queue here also keeps it from ending a box that a later test opens on this
    // thread.
    ASSERT_TRUE(Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE));
    EXPECT_EQ(msg.message, Win32::WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}
// The box the keyboard is in: the answerer is asked once the box shows, its default button
// focused.
Win32::HWND FocusedBox()
{
    // The focus is on a button, which is a child window, so its parent is the box itself.
    return Win32::GetParent(Win32::GetFocus());
}

// The answer is carried out with the keys a person presses: a button the box does not let a
// person press is not pressed for the answerer either, and a key a person typed before the
// answer is handled first.
TEST(SystemMessageBox, TheAnswerGoesThroughThePersonsKeys)
{
    struct Case
    {
        const char* name;
        Win32::UINT type;
        std::function<void(Win32::HWND box)> person; // what a person does before the answer
        ModalAnswer answer;
        int expected;
    };
    // Captures the identifier by value, because the returned function is called long after this
    // call has ended.
    const auto disable = [](int id) {
        return [id](Win32::HWND box) { Win32::EnableWindow(Win32::GetDlgItem(box, id), Win32::FALSE); };
    };
    const Case cases[] = {
        {"default focused, No chosen", Win32::MB_YESNOCANCEL, nullptr, Choose(Win32::IDNO), Win32::IDNO},
        {"disabled No refused", Win32::MB_YESNO, disable(Win32::IDNO), Choose(Win32::IDNO), 0},
        {"another button still pressed", Win32::MB_YESNO, disable(Win32::IDNO), Choose(Win32::IDYES), Win32::IDYES},
        {"hidden Cancel refused", Win32::MB_OKCANCEL,
         [](Win32::HWND box) { Win32::ShowWindow(Win32::GetDlgItem(box, Win32::IDCANCEL), Win32::SW_HIDE); },
         Choose(Win32::IDCANCEL), 0},
        {"Escape typed first wins", Win32::MB_OKCANCEL,
         [](Win32::HWND) {
             Win32::Testing::PressKey(Win32::VK_ESCAPE, true);
             Win32::Testing::PressKey(Win32::VK_ESCAPE, false);
         },
         Choose(Win32::IDOK), Win32::IDCANCEL},
        // Escape does nothing in a box without Cancel: the dismissal gives the set's result.
        {"Escape refused", Win32::MB_YESNO, nullptr, ModalAnswer{}, 0},
    };
    for (const Case& c : cases)
    {
        int asked = 0;
        AnswererScope scope([&](const ModalRequest&) {
            // The person acts once, before the first answer. Cases without a person hold an empty
            // std::function, and calling that would throw.
            if (++asked == 1 && c.person)
                c.person(FocusedBox());
            return c.answer;
        });
        EXPECT_EQ(Win32::MessageBoxW(nullptr, u"Text", u"Caption", c.type), c.expected) << c.name;
        EXPECT_EQ(asked, 1) << c.name << ": a refused answer ends the box without asking again";
    }
    Win32::Testing::ResetInput();
}

// At namespace scope because the sinks that fill it capture nothing. It outlives each test, so
// every case clears it before opening its box.
std::vector<std::string> modalLines;

// Nobody to answer: the box is dismissed at once with the set's result, logged once, and its
// owner takes input again.
TEST(SystemMessageBox, UnattendedTheBoxIsDismissedOnceAndLogged)
{
    Win32::Testing::SetModalAnswerer(nullptr);
    const Win32::ModalLogSink previous = Win32::SetModalLogSink([](const char* line) { modalLines.emplace_back(line); });
    const Win32::HWND owner = Win32::CreateWindowExW(0, u"STATIC", u"owner", Win32::WS_POPUP, 0, 0, 10, 10, nullptr,
                                                     nullptr, nullptr, nullptr);
    const struct
    {
        Win32::UINT type;
        int expected;
    } cases[] = {{Win32::MB_OK, Win32::IDOK}, {Win32::MB_OKCANCEL, Win32::IDCANCEL}, {Win32::MB_YESNO, 0}};
    for (const auto& c : cases)
    {
        modalLines.clear();
        EXPECT_EQ(Win32::MessageBoxUtf8(owner, "Disk full", "Save", c.type), c.expected) << c.type;
        EXPECT_EQ(modalLines, std::vector<std::string>{"Unattended message box cancelled: Save\nDisk full"}) << c.type;
        EXPECT_TRUE(Win32::IsWindowEnabled(owner));
        // The plain result cannot tell a dismissal from a person's Cancel, as both give IDCANCEL;
        // the outcome says separately that nobody answered. This box runs after the log check, so
        // nothing it logs can disturb that comparison.
        const Win32::MessageBoxOutcome outcome = Win32::RunMessageBox(owner, "x", "y", c.type);
        EXPECT_TRUE(outcome.unattended);
        EXPECT_EQ(outcome.result, c.expected);
    }
    Win32::SetModalLogSink(previous);
    // OK pressed by an answerer and OK from a dismissal are the same number, yet only the latter
    // counts as unattended.
    AnswererScope scope([](const ModalRequest&) { return Choose(Win32::IDOK); });
    EXPECT_FALSE(Win32::RunMessageBox(owner, "x", "y", Win32::MB_OK).unattended);
    Win32::DestroyWindow(owner);
}

// A window procedure is a plain function without captures, so its count has to live outside the
// test.
int delivered = 0;

// Passes every message on, WM_APP included. Creation depends on this: a window whose WM_NCCREATE
// is not answered with TRUE is not created.
Win32::LRESULT CountingProcedure(Win32::HWND window, Win32::UINT message, Win32::WPARAM wParam, Win32::LPARAM lParam)
{
    if (message == Win32::WM_APP)
        ++delivered;
    return Win32::DefWindowProcW(window, message, wParam, lParam);
}

// An unattended box with a message waiting for the thread runs as a shown one does: the wait
// is delivered before the box is dismissed; with nothing waiting it is dismissed at once. The
// result and the logged line are the same either way.
TEST(SystemMessageBox, UnattendedBoxDeliversWhatWaitsBeforeItIsDismissed)
{
    Win32::Testing::SetModalAnswerer(nullptr);
    const Win32::ModalLogSink previous = Win32::SetModalLogSink([](const char* line) { modalLines.emplace_back(line); });
    Win32::WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &CountingProcedure;
    windowClass.lpszClassName = u"VelmoTestCountingWindow";
    Win32::RegisterClassExW(&windowClass);
    // A message-only window is never shown but still receives what is posted to it.
    const Win32::HWND counter = Win32::CreateWindowExW(0, u"VelmoTestCountingWindow", u"", 0, 0, 0, 0, 0,
                                                       Win32::HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(counter, nullptr);
    for (const bool waiting : {true, false})
    {
        modalLines.clear();
        delivered = 0;
        if (waiting)
            Win32::PostMessageW(counter, Win32::WM_APP, 0, 0);
        EXPECT_EQ(Win32::MessageBoxUtf8(nullptr, "Disk full", "Save", Win32::MB_OKCANCEL), Win32::IDCANCEL) << waiting;
        // The test runs no message loop of its own between the post and this check, so a count of
        // 1 means that the box dispatched the message.
        EXPECT_EQ(delivered, waiting ? 1 : 0);
        EXPECT_EQ(modalLines, std::vector<std::string>{"Unattended message box cancelled: Save\nDisk full"}) << waiting;
    }
    Win32::SetModalLogSink(previous);
    Win32::DestroyWindow(counter);
}
} // namespace
} // namespace Velmo::GUI::Dialogs

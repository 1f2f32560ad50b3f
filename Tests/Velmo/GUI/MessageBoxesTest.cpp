#include "Velmo/GUI/MessageBoxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
using Win32::ModalAnswer;
using Win32::ModalRequest;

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
        if (++asked == 1)
            Win32::PostQuitMessage(7);
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Wait;
        return answer;
    });
    EXPECT_EQ(Win32::MessageBoxW(nullptr, u"Text", u"Caption", Win32::MB_OKCANCEL), Win32::IDCANCEL);
    Win32::MSG msg{};
    ASSERT_TRUE(Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE));
    EXPECT_EQ(msg.message, Win32::WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}
} // namespace
} // namespace Velmo::GUI::Dialogs

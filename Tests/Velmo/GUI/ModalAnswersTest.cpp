#include "Platform/Win32/ModalAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmo::Win32
{
namespace
{
std::vector<std::string> loggedLines;

void KeepLine(const char* line)
{
    loggedLines.emplace_back(line);
}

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
    EXPECT_EQ(loggedLines, std::vector<std::string>{"Unattended menu cancelled: Presets"});
}
} // namespace
} // namespace Velmo::Win32

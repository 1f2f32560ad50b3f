// The framework's error box and choice list as windows of the layer, without a display: the
// answerer answers the same windows a person would; nobody to answer gives DialogUnavailable.
#include "Platform/X11/OnScreenDialogs.h"

#include "Platform/Win32/ChoiceForm.h"
#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/ModalAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmo::Platform::X11
{
namespace
{
using namespace Velmo::Win32;

std::vector<std::string> modalLines;

TEST(OnScreenDialogs, TheAnswererAnswersTheFormsAndNobodyMakesThemUnavailable)
{
    COnScreenDialogs dialogs;
    const std::vector<std::string> items{"Alpha", "Beta", "Gamma"};
    std::vector<std::string> asked;
    int answers = 0;
    // The choice: the list set to "Gamma", then OK pressed; the box: Escape (its OK).
    Testing::SetModalAnswerer([&](const ModalRequest& request) {
        asked.push_back(request.text);
        ModalAnswer answer;
        if (request.kind == ModalKind::Window && answers++ == 0)
        {
            SendMessageW(GetDlgItem(request.window, kChoiceListId), CB_SETCURSEL, 2, 0);
            PostMessageW(GetDlgItem(request.window, 1), WM_KEYDOWN, VK_RETURN, 0);
            answer.action = ModalAnswer::Action::Wait;
        }
        return answer;
    });
    int chosen = -5;
    EXPECT_EQ(dialogs.ShowDropDownDialog(nullptr, "Select", "Pick one:", items, chosen), DialogOk);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(dialogs.ShowDropDownDialog(nullptr, "Select", "Pick one:", items, chosen), DialogCancel);
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(dialogs.ShowMessageBox(nullptr, "Error Loading", "Could not load"), DialogOk);
    EXPECT_EQ(asked, (std::vector<std::string>{"Select", "Select", "Error Loading\nCould not load"}));

    Testing::SetModalAnswerer(nullptr);
    modalLines.clear();
    const ModalLogSink previous = SetModalLogSink([](const char* line) { modalLines.emplace_back(line); });
    chosen = -5;
    EXPECT_EQ(dialogs.ShowDropDownDialog(nullptr, "Select", "Pick one:", items, chosen), DialogUnavailable);
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(dialogs.ShowMessageBox(nullptr, "Error Loading", "Could not load"), DialogUnavailable);
    SetModalLogSink(previous);
    EXPECT_EQ(modalLines, (std::vector<std::string>{"Unattended modal window cancelled: Select",
                                                    "Unattended message box cancelled: Error Loading\nCould not load"}));
}

// The answerer's choice is the item it numbers, reached with the list's keys and taken with
// Return; an item the list does not have is refused (cancelled); an Escape a person typed
// before the answer wins.
TEST(OnScreenDialogs, TheChoiceTakesTheAnswersKeys)
{
    COnScreenDialogs dialogs;
    const std::vector<std::string> items{"Alpha", "Beta", "Gamma"};
    struct Case
    {
        int choice;
        bool escapeFirst;
        int result, chosen;
    };
    const Case cases[] = {{1, false, DialogOk, 1}, {2, false, DialogOk, 2}, {3, false, DialogCancel, -1},
                          {-1, false, DialogCancel, -1}, {1, true, DialogCancel, -1}};
    for (const Case& c : cases)
    {
        Testing::SetModalAnswerer([&](const ModalRequest& request) {
            if (c.escapeFirst)
                PostMessageW(GetFocus() ? GetFocus() : request.window, WM_KEYDOWN, VK_ESCAPE, 0);
            ModalAnswer answer;
            answer.action = ModalAnswer::Action::Choose;
            answer.choice = c.choice;
            return answer;
        });
        int chosen = -5;
        EXPECT_EQ(dialogs.ShowDropDownDialog(nullptr, "Select", "Pick one:", items, chosen), c.result) << c.choice;
        EXPECT_EQ(chosen, c.chosen) << c.choice;
    }
    Testing::SetModalAnswerer(nullptr);
}
} // namespace
} // namespace Velmo::Platform::X11

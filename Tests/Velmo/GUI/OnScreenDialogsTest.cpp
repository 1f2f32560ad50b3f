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
} // namespace
} // namespace Velmo::Platform::X11

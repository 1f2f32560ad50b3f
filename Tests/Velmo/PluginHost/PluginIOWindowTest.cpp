// The plug-in I/O window, run modally with the test playing the user: the count rows and the
// channel columns edit the map live, Ok answers true and Cancel false (the opener keeps the
// edited copy only after Ok), and a stored channel beyond the host's stays stored.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeAudioPlugin.h"
#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/ComboBoxTesting.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Audio/PluginHost/PluginIOWindow.h"
#include "Velmo/GUIWidgets/GUISysControls.h"
#include "Velmo/GUI/Widgets/DropDownList.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;
using Audio::DSP::CProcessorIOMap;
using Audio::PluginHost::CAudioPluginIOWindow;

std::string ItemText(HWND list, int index)
{
    const auto length = static_cast<size_t>(SendMessageW(list, CB_GETLBTEXTLEN, index, 0));
    std::u16string text(length + 1, u'\0');
    SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return std::string(text.begin(), text.end());
}

// The modal run's log lines (a refused answer) while a window runs.
std::vector<std::string> modalLines;

std::vector<std::string> Items(HWND list)
{
    std::vector<std::string> items;
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        items.push_back(ItemText(list, i));
    return items;
}

// A 4-in, 4-out plug-in in a slot of 4 host channels each way.
class PluginIOWindow : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Testing::SetModalAnswerer({});
        PumpMessages();
    }
    // Runs the window modally; each time it waits for the user the next step plays, and with
    // the last one the user presses the button with the identifier `choice` (0: closes the
    // window with Escape). The window takes that answer and ends.
    bool Run(CAudioPluginIOWindow& window, std::vector<std::function<void()>> steps, int choice)
    {
        size_t next = 0;
        int answers = 0;
        Testing::SetModalAnswerer([&](const ModalRequest& request) {
            ModalAnswer answer;
            if (request.kind == ModalKind::Window && next < steps.size())
            {
                steps[next++]();
                answer.action = ModalAnswer::Action::Wait;
                if (next < steps.size())
                    return answer;
            }
            ++answers;
            answer.action = choice != 0 ? ModalAnswer::Action::Choose : ModalAnswer::Action::Cancel;
            answer.choice = choice;
            return answer;
        });
        modalLines.clear();
        const ModalLogSink previousSink = SetModalLogSink([](const char* line) { modalLines.emplace_back(line); });
        const bool ok = window.DoModal(nullptr);
        SetModalLogSink(previousSink);
        EXPECT_EQ(next, steps.size());
        EXPECT_EQ(answers, 1) << "the window outlived the answer";
        EXPECT_EQ(modalLines, std::vector<std::string>{}) << "the window refused the answer";
        return ok;
    }
    HWND CountList(CAudioPluginIOWindow& window, bool inputs)
    {
        return window.GetCountList(inputs)->GetNativeHandle();
    }
    HWND ChannelList(CAudioPluginIOWindow& window, bool inputs, int index)
    {
        return window.GetChannelList(inputs, index)->GetNativeHandle();
    }
    // Tab to the mute switch and press Space, as a person does; the keys run once the step is
    // over.
    void PressMute(CAudioPluginIOWindow& window)
    {
        const HWND target = window.GetMuteCheckBox()->GetNativeHandle();
        ASSERT_TRUE(PostTabsTo(window.GetNativeHandle(), target));
        PostFormKey(target, VK_SPACE);
        PostMessageW(target, WM_KEYUP, WPARAM(VK_SPACE), LPARAM(0xC0000001));
    }

    CFakeAudioProcessor processor{4};
    CProcessorIOMap map;
};

TEST_F(PluginIOWindow, CountsAndChannelsEditTheMapAndOkAnswersTrue)
{
    CAudioPluginIOWindow window(map, processor, 4, 4);
    const bool ok = Run(window, {
        [&] {
            // Automatic on both rows, both columns hidden.
            EXPECT_EQ(Items(CountList(window, true)),
                      (std::vector<std::string>{"Automatic (4)", "0 Inputs", "1 Input", "2 Inputs", "3 Inputs",
                                                "4 Inputs"}));
            EXPECT_EQ(ItemText(CountList(window, false), 2), "1 Output");
            EXPECT_EQ(window.GetCountList(true)->GetSelection(), 0);
            EXPECT_EQ(window.GetCountList(false)->GetSelection(), 0);
            EXPECT_FALSE(window.IsColumnShown(true));
            EXPECT_FALSE(window.IsColumnShown(false));
            EXPECT_TRUE(Testing::ChooseComboBoxItem(CountList(window, true), 3));
        },
        [&] {
            // Two inputs fed by host channels 1 and 2.
            EXPECT_EQ(map.GetInputsCount(), 2);
            EXPECT_EQ(map.GetInputChannel(0), 0);
            EXPECT_EQ(map.GetInputChannel(1), 1);
            EXPECT_TRUE(window.IsColumnShown(true));
            EXPECT_FALSE(window.IsColumnShown(false));
            EXPECT_TRUE(window.IsLineShown(true, 0) && window.IsLineShown(true, 1));
            EXPECT_FALSE(window.IsLineShown(true, 2));
            EXPECT_EQ(Items(ChannelList(window, true, 1)),
                      (std::vector<std::string>{"None", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}));
            EXPECT_EQ(window.GetChannelList(true, 0)->GetSelection(), 1);
            EXPECT_EQ(window.GetChannelList(true, 1)->GetSelection(), 2);
            EXPECT_TRUE(Testing::ChooseComboBoxItem(ChannelList(window, true, 1), 4));
            EXPECT_TRUE(Testing::ChooseComboBoxItem(ChannelList(window, true, 0), 0));
            PressMute(window);
        },
        [&] { EXPECT_TRUE(map.GetMuteUnusedChannels()); },
    }, kDialogOkId);
    EXPECT_TRUE(ok);
    EXPECT_EQ(map.GetInputChannel(0), -1);
    EXPECT_EQ(map.GetInputChannel(1), 3);
    EXPECT_TRUE(map.GetMuteUnusedChannels());
    EXPECT_EQ(map.GetOutputsCount(), -1);
}

TEST_F(PluginIOWindow, CancelAnswersFalseAndAChannelBeyondTheHostsStaysStored)
{
    map.SetInputsCount(2);
    map.SetInputChannel(1, 7);
    map.SetOutputsCount(1);
    CAudioPluginIOWindow window(map, processor, 4, 2);
    const CProcessorIOMap stored = map;
    const bool ok = Run(window, {
        [&] {
            EXPECT_EQ(ItemText(CountList(window, true), 0), "Automatic");
            EXPECT_EQ(window.GetCountList(true)->GetSelection(), 3);
            EXPECT_EQ(window.GetChannelList(true, 1)->GetSelection(), 0); // "None"
            EXPECT_EQ(window.GetChannelList(false, 0)->GetItemCount(), 3);
            EXPECT_TRUE(window.IsColumnShown(false));
            // Choosing a count elsewhere refreshes the lists without touching the stored channel.
            EXPECT_TRUE(Testing::ChooseComboBoxItem(CountList(window, false), 0));
        },
        [&] {
            EXPECT_EQ(map.GetOutputsCount(), -1);
            EXPECT_FALSE(window.IsColumnShown(false));
            EXPECT_EQ(map.GetInputChannel(1), 7);
        },
    }, kDialogCancelId);
    EXPECT_FALSE(ok);
    // The map was edited live; after Cancel the opener keeps the value's own map.
    EXPECT_FALSE(map == stored);

    // Closing the window without a button is a Cancel too.
    CAudioPluginIOWindow closed(map, processor, 4, 2);
    EXPECT_FALSE(Run(closed, {}, 0));
}

// The controls are laid out, not placed at fixed points: each count list stands right of its
// label, the channel lines one under the other below the count rows, the buttons below them,
// and the window's client area holds them all, with both channel columns shown.
TEST_F(PluginIOWindow, TheLayoutKeepsTheControlsApartAndInsideTheWindow)
{
    map.SetInputsCount(4);
    map.SetOutputsCount(4);
    CAudioPluginIOWindow window(map, processor, 4, 4);
    const auto rect = [&](GUI::IWidget* widget) {
        RECT r{};
        GetWindowRect(widget->GetNativeHandle(), &r);
        return r;
    };
    Run(window, {[&] {
        ASSERT_TRUE(window.IsColumnShown(true) && window.IsColumnShown(false));
        RECT client{};
        GetClientRect(window.GetNativeHandle(), &client);
        POINT origin{0, 0};
        ClientToScreen(window.GetNativeHandle(), &origin);
        const RECT inputsCount = rect(window.GetCountList(true)), outputsCount = rect(window.GetCountList(false));
        EXPECT_GT(inputsCount.left, origin.x + 20) << "no room for the label";
        EXPECT_GE(outputsCount.top, inputsCount.bottom);
        RECT previous = outputsCount;
        for (int i = 0; i < 4; ++i)
        {
            const RECT line = rect(window.GetChannelList(true, i));
            EXPECT_GE(line.top, previous.bottom) << i;
            EXPECT_LT(rect(window.GetChannelList(true, i)).right, rect(window.GetChannelList(false, i)).left) << i;
            previous = line;
        }
        const RECT ok = rect(window.GetButton(true)), cancel = rect(window.GetButton(false));
        EXPECT_GE(rect(window.GetMuteCheckBox()).top, previous.bottom);
        EXPECT_GE(ok.top, rect(window.GetMuteCheckBox()).bottom);
        EXPECT_GE(cancel.left, ok.right);
        for (const RECT& r : {inputsCount, ok, cancel, rect(window.GetChannelList(false, 3))})
        {
            EXPECT_GE(r.left, origin.x);
            EXPECT_LE(r.right, origin.x + client.right);
            EXPECT_LE(r.bottom, origin.y + client.bottom);
        }
    }}, kDialogCancelId);
}

} // namespace
} // namespace Velmo::Tests

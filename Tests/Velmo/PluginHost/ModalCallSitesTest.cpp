// Every modal call site runs on the window layer's one modal run: its owner takes no input while
// it runs and is enabled and active again after, with the keyboard back inside it, and a quit
// request met meanwhile ends the element and is posted again for the thread's own loop. The
// test plays the user through the modal answerer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FakeAudioPlugin.h"
#include "Platform/Win32/ChoiceForm.h"
#include "Platform/Win32/ColorDialog.h"
#include "Platform/Win32/CommonDialogs.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"
#include "Velmo/Audio/PluginHost/PluginIOWindow.h"
#include "Velmo/GUI/CustomMessageBox.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;

struct SCallSite
{
    const char* name;
    std::function<void(HWND owner)> open;
};

const SCallSite callSites[] = {
    {"layer message box", [](HWND owner) { MessageBoxW(owner, u"Text", u"Caption", MB_OKCANCEL); }},
    {"GUI message box",
     [](HWND owner) { GUI::Dialogs::ShowCustomMessageBox(owner, "Text", "Caption", 0x1, nullptr); }},
    {"file dialog",
     [](HWND owner) {
         WCHAR file[256] = {};
         OPENFILENAMEW ofn{};
         ofn.lStructSize = sizeof(ofn);
         ofn.hwndOwner = owner;
         ofn.lpstrFile = file;
         ofn.nMaxFile = 256;
         GetOpenFileNameW(&ofn);
     }},
    {"folder dialog",
     [](HWND owner) {
         BROWSEINFOW info{};
         info.hwndOwner = owner;
         info.lpszTitle = u"Folder";
         if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info))
             std::free(list);
     }},
    {"colour dialog",
     [](HWND owner) {
         CHOOSECOLORW chooser{};
         chooser.lStructSize = sizeof(chooser);
         chooser.hwndOwner = owner;
         ChooseColorW(&chooser);
     }},
    {"choice form",
     [](HWND owner) {
         int chosen = -1;
         RunChoiceForm(owner, "Choice", "Pick", {"a", "b"}, chosen);
     }},
    {"toolkit DoModal",
     [](HWND owner) {
         GUI::CFrameWindow window;
         ASSERT_TRUE(window.Create(owner));
         window.DoModal();
     }},
    {"modal form",
     [](HWND owner) {
         Audio::Plugin::CModalFormWindow form("Form", 240, 120);
         ASSERT_TRUE(form.Create(owner));
         form.AddEdit(10, 10, 10, 100, "text");
         form.RunModal();
     }},
    {"Audio I/O",
     [](HWND owner) {
         CFakeAudioProcessor processor{2};
         Audio::DSP::CProcessorIOMap map;
         Audio::PluginHost::CAudioPluginIOWindow window(map, processor, 2, 2);
         window.DoModal(owner);
     }},
};

class ModalCallSitesOwner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300});
        child = CreateRecordingWindow(&recorder, owner, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40});
        ASSERT_NE(child, nullptr);
        SetActiveWindow(owner);
        SetFocus(child);
        PumpMessages();
    }
    void TearDown() override
    {
        Testing::SetModalAnswerer({});
        DestroyWindow(owner);
        PumpMessages();
    }
    // The owner as the run left it: enabled, active, the keyboard back in the control that had
    // it.
    void ExpectOwnerBack(const char* what)
    {
        EXPECT_TRUE(IsWindowEnabled(owner)) << what;
        EXPECT_EQ(GetActiveWindow(), owner) << what;
        EXPECT_EQ(GetFocus(), child) << what;
    }

    Recorder recorder;
    HWND owner = nullptr, child = nullptr;
};

class ModalCallSites : public ModalCallSitesOwner, public ::testing::WithParamInterface<SCallSite>
{
};

TEST_P(ModalCallSites, HoldTheOwnerAndEndOnAQuitRequest)
{
    const SCallSite& site = GetParam();
    // Answered: the element (active, when it has a window of its own) sees its owner disabled
    // and is cancelled, as by Escape or the close box.
    int asked = 0;
    bool ownerDisabled = true;
    Testing::SetModalAnswerer([&](const ModalRequest& request) {
        ++asked;
        ownerDisabled = ownerDisabled && !IsWindowEnabled(owner);
        if (request.window != nullptr && request.window != owner && IsWindowVisible(request.window))
            SetActiveWindow(request.window);
        return ModalAnswer{};
    });
    site.open(owner);
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(ownerDisabled);
    ExpectOwnerBack("answered");

    // A quit request ends it (the answerer only waits) and is there again afterwards.
    Testing::SetModalAnswerer([](const ModalRequest&) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Wait;
        return answer;
    });
    PostQuitMessage(9);
    site.open(owner);
    ExpectOwnerBack("quit");
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 9u);
}

// A modal window handed over hidden is shown by the run, once its owner takes no input: it is
// never seen beside an owner that still takes input.
TEST_F(ModalCallSitesOwner, AHiddenModalWindowShowsOnlyOnceItsOwnerIsHeld)
{
    Recorder elementRecorder;
    int shown = 0, shownBesideAnEnabledOwner = 0;
    elementRecorder.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
        if (message == WM_SHOWWINDOW && wParam != 0)
        {
            ++shown;
            shownBesideAnEnabledOwner += IsWindowEnabled(owner) ? 1 : 0;
        }
        return false;
    };
    const HWND element = CreateRecordingWindow(&elementRecorder, owner, WS_POPUP | WS_CAPTION, RECT{20, 20, 220, 120});
    ASSERT_NE(element, nullptr);
    ASSERT_FALSE(IsWindowVisible(element));
    bool visibleWhenAsked = false;
    Testing::SetModalAnswerer([&](const ModalRequest& request) {
        visibleWhenAsked = request.window == element && IsWindowVisible(element);
        return ModalAnswer{};
    });
    EXPECT_EQ(RunModalWindow(element, "Edit", [] { return true; }), ModalWindowEnd::Dismissed);
    EXPECT_TRUE(visibleWhenAsked);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownBesideAnEnabledOwner, 0);
    DestroyWindow(element);
    ExpectOwnerBack("hidden window");
}

// A test that plays the user types through the same dialog keyboard as a person: the keyboard
// starts in the first field with its text selected, Tab moves on, Return confirms and Escape
// cancels a form.
TEST_F(ModalCallSitesOwner, TheAnswererTypesThroughThePersonsDialogKeyboard)
{
    const auto tap = [](int key) {
        Testing::PressKey(key, true);
        Testing::PressKey(key, false);
    };
    for (const bool confirm : {true, false})
    {
        SCOPED_TRACE(confirm ? "Return" : "Escape");
        Testing::ResetInput();
        SetActiveWindow(owner);
        SetFocus(child);
        Audio::Plugin::CModalFormWindow form("Form", 300, 160);
        ASSERT_TRUE(form.Create(owner));
        form.AddEdit(10, 100, 10, 120, "1");
        form.AddEdit(11, 100, 40, 120, "");
        const HWND first = GetDlgItem(form.GetHandle(), 10), second = GetDlgItem(form.GetHandle(), 11);
        std::vector<HWND> focused;
        size_t step = 0;
        Testing::SetModalAnswerer([&](const ModalRequest& request) {
            ModalAnswer answer;
            answer.action = ModalAnswer::Action::Wait;
            focused.push_back(GetFocus());
            if (step == 0)
            {
                Testing::TypeCharacter(u'7');
                tap(VK_TAB);
            }
            else if (step == 1)
            {
                Testing::TypeCharacter(u'4');
                Testing::TypeCharacter(u'2');
                tap(confirm ? VK_RETURN : VK_ESCAPE);
            }
            else
                answer.action = ModalAnswer::Action::Cancel; // the keys were not taken
            ++step;
            return answer;
        });
        EXPECT_EQ(form.RunModal(), confirm);
        Testing::SetModalAnswerer({});
        ASSERT_GE(focused.size(), 2u);
        EXPECT_EQ(focused[0], first);
        EXPECT_EQ(focused[1], second);
        EXPECT_EQ(step, 2u);
        EXPECT_EQ(form.GetText(10), "7");
        EXPECT_EQ(form.GetText(11), "42");
        ExpectOwnerBack("form");
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, ModalCallSites, ::testing::ValuesIn(callSites),
                         [](const ::testing::TestParamInfo<SCallSite>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
} // namespace Velmo::Tests

// The host's GUI object: the editor's size before any container, opening in the host's
// window, following the editor's size, replacing and removing containers, and the object the
// effect's procedure 1 makes for an instance of the product.

#include <gtest/gtest.h>

#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXEditorHost.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginCustomData.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginGUI.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameters.h"
#include "HostFakes.h"
#include "Platform/AAX/AAXEffectParameters.h"
#include "Platform/Win32/ChoiceForm.h"
#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Support/FakePluginGUI.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/GUI/Win32TestHelpers.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace
{
using namespace VelmoExt::AAXPlugin;
using Velmo::Win32::HWND;

// A plug-in GUI that also remembers the windows it was opened in.
class CParentRecordingGUI : public Velmo::Tests::CFakePluginGUI
{
public:
    bool Open(HWND parent) override
    {
        parents.push_back(parent);
        return CFakePluginGUI::Open(parent);
    }
    void Resize(int width, int height)
    {
        size = Velmo::Core::C2DSize(width, height);
        sizeChanged.Notify();
    }
    std::vector<HWND> parents;
};

// An instance whose editor data is `editor` (null: none).
class CEditorParameters : public AAX_CEffectParameters
{
public:
    AAX_Result GetCustomData(AAX_CTypeID type, uint32_t size, void* data, uint32_t* sizeOut) const override
    {
        if (type != EditorDataID || size != 8 || !data || !sizeOut)
            return AAX_CEffectParameters::GetCustomData(type, size, data, sizeOut);
        void* address = editor;
        std::memcpy(data, &address, sizeof(address));
        *sizeOut = 8;
        return AAX_SUCCESS;
    }
    Velmo::Audio::Plugin::IPluginGUI* editor = nullptr;
};

class CRecordingContainer : public AAX_IViewContainer
{
public:
    explicit CRecordingContainer(int32_t type = AAX_eViewContainer_Type_HWND) : type(type) {}
    int32_t GetType() override { return type; }
    void* GetPtr() override { return window; }
    AAX_Result SetViewSize(AAX_Point& size) override
    {
        sizes.push_back(size);
        return AAX_SUCCESS;
    }
    int32_t type;
    HWND window = reinterpret_cast<HWND>(this);
    std::vector<AAX_Point> sizes;
};

class AAXPluginGUITest : public testing::Test
{
protected:
    void SetUp() override
    {
        editor.size = Velmo::Core::C2DSize(300, 200);
        parameters.editor = &editor;
        gui.Initialize(&parameters, nullptr);
    }
    CParentRecordingGUI editor;
    CEditorParameters parameters;
    CAAXPluginGUI gui;
};

TEST_F(AAXPluginGUITest, ViewSizeOpensTheEditorHiddenOnceAndComesHeightFirst)
{
    EXPECT_EQ(AAX_ERROR_NULL_OBJECT, gui.GetViewSize(nullptr));
    EXPECT_TRUE(editor.calls.empty());

    AAX_Point size;
    ASSERT_EQ(AAX_SUCCESS, gui.GetViewSize(&size));
    EXPECT_EQ(200.f, size.vert);
    EXPECT_EQ(300.f, size.horz);
    ASSERT_EQ(1u, editor.parents.size());
    EXPECT_TRUE(Velmo::GUI::IsNullWindow(editor.parents[0]));
    EXPECT_FALSE(Velmo::Win32::IsWindowVisible(editor.parents[0]));
    EXPECT_EQ(AAX_SUCCESS, gui.GetViewSize(&size));
    EXPECT_EQ(std::vector<std::string>{"open"}, editor.calls);

    // Without an editor: a 0 by 0 view and no window calls.
    parameters.editor = nullptr;
    size.vert = size.horz = 5.f;
    EXPECT_EQ(AAX_SUCCESS, gui.GetViewSize(&size));
    EXPECT_EQ(0.f, size.vert);
    EXPECT_EQ(0.f, size.horz);
}

TEST_F(AAXPluginGUITest, TheHostsViewFollowsTheEditorThroughReplacedContainersUntilRemoved)
{
    CRecordingContainer other(AAX_eViewContainer_Type_NSView);
    gui.SetViewContainer(&other);
    EXPECT_TRUE(editor.calls.empty());

    CRecordingContainer first, second;
    gui.SetViewContainer(&first);
    EXPECT_EQ((std::vector<HWND>{first.window}), editor.parents);
    EXPECT_EQ((std::vector<std::string>{"open", "show"}), editor.calls);
    editor.Resize(400, 250);
    ASSERT_EQ(1u, first.sizes.size());
    EXPECT_EQ(250.f, first.sizes[0].vert);
    EXPECT_EQ(400.f, first.sizes[0].horz);

    // A second container without removing the first: one listener, on the new container.
    gui.SetViewContainer(&second);
    EXPECT_EQ((std::vector<HWND>{first.window, second.window}), editor.parents);
    editor.Resize(410, 260);
    EXPECT_EQ(1u, first.sizes.size());
    ASSERT_EQ(1u, second.sizes.size());
    EXPECT_EQ(260.f, second.sizes[0].vert);

    gui.SetViewContainer(nullptr);
    EXPECT_EQ("close", editor.calls.back());
    editor.Resize(420, 270);
    EXPECT_EQ(1u, second.sizes.size());
    const size_t calls = editor.calls.size();
    gui.Uninitialize();
    EXPECT_EQ(calls, editor.calls.size());
}

// An editor the host never gave a container for, or whose container it never took away, is
// closed before the GUI object goes (with it the hidden window the editor may sit in).
TEST_F(AAXPluginGUITest, AnEditorLeftOpenIsClosedWhenTheObjectGoes)
{
    for (bool withContainer : {false, true})
    {
        SCOPED_TRACE(withContainer);
        CParentRecordingGUI shown;
        parameters.editor = &shown;
        CRecordingContainer container;
        {
            CAAXPluginGUI view;
            view.Initialize(&parameters, nullptr);
            AAX_Point size;
            view.GetViewSize(&size);
            if (withContainer)
                view.SetViewContainer(&container);
        }
        EXPECT_EQ("close", shown.calls.back());
        shown.Resize(10, 10);
        EXPECT_TRUE(container.sizes.empty());
    }
}

// A stop asked for (the host's quit request) before a message that opens a modal element has
// been run still ends that element: the host's turn meets the request first, leaves it for
// the element, and the element ends on it at once instead of waiting for a user. The request
// goes when the editor closes.
TEST_F(AAXPluginGUITest, AQuitRequestMetBeforeAModalElementStartsEndsIt)
{
    namespace Win32 = Velmo::Win32;
    const SEditorHostServices* services = GetEditorHostServices();
    ASSERT_TRUE(services->open(&parameters, 1.0));
    // The element waits for as long as nobody ends it; a bounded rescue keeps a failure from
    // hanging the test.
    Win32::Testing::SetModalAnswerer([](const Win32::ModalRequest&) {
        Win32::ModalAnswer answer;
        answer.action = Win32::ModalAnswer::Action::Wait;
        return answer;
    });
    static std::optional<Win32::ModalWindowEnd> ended;
    ended.reset();
    static constexpr char16_t className[] = u"QuitRaceStarter";
    Win32::WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpszClassName = className;
    windowClass.lpfnWndProc = [](HWND hwnd, Win32::UINT message, Win32::WPARAM wParam, Win32::LPARAM lParam) {
        if (message != Win32::WM_APP)
            return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
        const HWND element = Win32::CreateWindowExW(0, className, u"Element", Win32::WS_POPUP | Win32::WS_CAPTION, 0, 0,
                                                    100, 50, hwnd, nullptr, nullptr, nullptr);
        ended = Win32::RunModalWindow(element, "Element", [] { return true; });
        Win32::DestroyWindow(element);
        return Win32::LRESULT(0);
    };
    Win32::RegisterClassExW(&windowClass);
    const HWND starter = Win32::CreateWindowExW(0, className, u"", Win32::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                                nullptr, nullptr);
    ASSERT_NE(starter, nullptr);

    std::mutex lock;
    std::condition_variable changed;
    bool done = false, rescued = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!changed.wait_for(hold, std::chrono::seconds(20), [&] { return done; }))
        {
            rescued = true;
            services->wake(true);
        }
    });
    services->wake(true);
    Win32::PostMessageW(starter, Win32::WM_APP, 0, 0);
    for (int turn = 0; turn < 3 && !ended; ++turn)
        services->run(0);
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    rescue.join();
    Win32::Testing::SetModalAnswerer({});
    Win32::DestroyWindow(starter);
    EXPECT_FALSE(rescued);
    EXPECT_EQ(ended, Win32::ModalWindowEnd::Quit);
    // It stands for the host's own loop while the editor is open, and goes with it.
    Win32::MSG msg{};
    EXPECT_TRUE(Win32::PeekMessageW(&msg, nullptr, Win32::WM_QUIT, Win32::WM_QUIT, Win32::PM_NOREMOVE));
    services->close(&parameters);
    EXPECT_FALSE(Win32::PeekMessageW(&msg, nullptr, Win32::WM_QUIT, Win32::WM_QUIT, Win32::PM_NOREMOVE));
}

// The table's choice in a modal window is made with a person's keys: the choice form takes the
// item through its own; another window's list gets Tab, Home and Down, then its OK button is
// pressed. A list the keyboard cannot reach (disabled) is not set behind its back: the window
// is cancelled instead, and one that ignores Escape is dismissed.
TEST_F(AAXPluginGUITest, TheTablesChoiceInAModalWindowIsMadeWithAPersonsKeys)
{
    namespace Win32 = Velmo::Win32;
    constexpr int WindowKind = 6;
    const SEditorHostServices* services = GetEditorHostServices();
    char shown[256] = {};
    services->answerModal(WindowKind, 2, nullptr, shown, sizeof shown);
    int chosen = -1;
    EXPECT_EQ(Win32::RunChoiceForm(nullptr, "Pick", "One:", {"Alpha", "Beta", "Gamma"}, chosen),
              Win32::ChoiceFormEnd::Confirmed);
    EXPECT_EQ(chosen, 2);
    EXPECT_STREQ(shown, "Pick");

    ASSERT_TRUE(Win32::RegisterSystemControlClasses() && Win32::EnsureComboBoxClass());
    for (const bool listEnabled : {true, false})
    {
        SCOPED_TRACE(listEnabled ? "list enabled" : "list disabled");
        bool pressedOk = false;
        int stepped = 0; // the list's own notices of a selection made with its keys
        Velmo::Tests::Recorder recorder;
        recorder.handler = [&](HWND, Win32::UINT message, Win32::WPARAM wParam, Win32::LPARAM, Win32::LRESULT&) {
            pressedOk = pressedOk || (message == Win32::WM_COMMAND && wParam == 1);
            const Win32::WPARAM selected = (Win32::CBN_SELCHANGE << 16) | 10;
            stepped += message == Win32::WM_COMMAND && wParam == selected ? 1 : 0;
            return false;
        };
        const HWND window = Velmo::Tests::CreateRecordingWindow(&recorder, nullptr, Win32::WS_POPUP | Win32::WS_CAPTION,
                                                                Win32::RECT{0, 0, 240, 100});
        ASSERT_NE(window, nullptr);
        const HWND list = Win32::CreateWindowExW(
            0, Win32::WC_COMBOBOXW, u"",
            Win32::WS_CHILD | Win32::WS_VISIBLE | Win32::WS_TABSTOP | Win32::CBS_DROPDOWNLIST |
                (listEnabled ? 0 : Win32::WS_DISABLED),
            10, 10, 120, 24, window, reinterpret_cast<Win32::HMENU>(uintptr_t(10)), nullptr, nullptr);
        for (const char16_t* item : {u"One", u"Two", u"Three"})
            Win32::SendMessageW(list, Win32::CB_ADDSTRING, 0, reinterpret_cast<Win32::LPARAM>(item));
        Win32::SendMessageW(list, Win32::CB_SETCURSEL, 0, 0);
        Win32::CreateWindowExW(0, Win32::kButtonClassName, u"OK",
                               Win32::WS_CHILD | Win32::WS_VISIBLE | Win32::WS_TABSTOP | Win32::BS_DEFPUSHBUTTON, 140,
                               10, 80, 24, window, reinterpret_cast<Win32::HMENU>(uintptr_t(1)), nullptr, nullptr);
        services->answerModal(WindowKind, 2, nullptr, shown, sizeof shown);
        EXPECT_EQ(Win32::RunModalWindow(window, "Form", [&] { return !pressedOk; }),
                  listEnabled ? Win32::ModalWindowEnd::Finished : Win32::ModalWindowEnd::Dismissed);
        EXPECT_EQ(Win32::SendMessageW(list, Win32::CB_GETCURSEL, 0, 0), listEnabled ? 2 : 0);
        EXPECT_EQ(stepped, listEnabled ? 2 : 0);
        EXPECT_EQ(pressedOk, listEnabled);
        EXPECT_STREQ(shown, "Form");
        Win32::DestroyWindow(window);
    }
    services->answerModal(-1, 0, nullptr, nullptr, 0);
    Win32::Testing::SetModalAnswerer({});
}

// Procedure 1 of the product's effect makes a view object of an instance, which shows the
// instance's editor at its size (0 by 0 for an instance without one).
class AAXPluginGUIProductTest : public Velmo::Tests::CTemporaryHomeTest
{
};

TEST_F(AAXPluginGUIProductTest, TheEffectsGUIProcedureMakesAViewOfTheInstance)
{
    AAXTests::CRecordingController controller;
    AAXTests::CRecordingAutomation automation;
    auto parameters = std::unique_ptr<AAX_IEffectParameters>(
        static_cast<AAX_IEffectParameters*>(CreateAAXPluginParameters()));
    ASSERT_EQ(AAX_SUCCESS, parameters->Initialize(&controller, nullptr, &automation));
    void* editor = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(AAX_SUCCESS, parameters->GetCustomData(EditorDataID, 8, &editor, &bytes));
    // In this program the data folder is the test program's: show the product's skin.
    auto* skinGUI = dynamic_cast<Velmo::Audio::Plugin::CAudioPluginSkinGUI*>(
        static_cast<Velmo::Audio::Plugin::IPluginGUI*>(editor));
    ASSERT_NE(skinGUI, nullptr);
    skinGUI->SetSkinFile(VELMO_DEFAULT_SKIN);

    std::unique_ptr<AAX_IEffectGUI> view(static_cast<AAX_IEffectGUI*>(CreateAAXPluginGUI()));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(AAX_SUCCESS, view->Initialize(parameters.get(), &controller));
    AAX_Point size;
    size.vert = size.horz = 1.f;
    EXPECT_EQ(AAX_SUCCESS, view->GetViewSize(&size));
    Velmo::Core::C2DSize expected;
    if (editor)
    {
        expected = static_cast<Velmo::Audio::Plugin::IPluginGUI*>(editor)->GetSize();
        EXPECT_GT(expected.width, 0);
    }
    EXPECT_EQ(float(expected.height), size.vert);
    EXPECT_EQ(float(expected.width), size.horz);
    EXPECT_EQ(AAX_SUCCESS, view->Uninitialize());
    view.reset();
    parameters->Uninitialize();
}

} // namespace

#include "Common/VelmoExt/AAXPlugin/AAXEditorHost.h"

#include "Common/VelmoExt/AAXPlugin/AAXPluginCustomData.h"
#include "Platform/AAX/AAXInterfaces.h"
#include "Platform/Win32/ChoiceForm.h"
#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/X11/X11Presenter.h"
#include "Velmo/Audio/Plugin/AudioPluginInternals.h"
#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utf8.h>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include <map>
#include <thread>

namespace VelmoExt::AAXPlugin
{

namespace
{
using Velmo::Audio::Plugin::IPluginGUI;
namespace Win32 = Velmo::Win32;

constexpr char16_t HostClassName[] = u"VelmoEditorHost";

struct SHostWindow
{
    Win32::HWND window = nullptr;
    IPluginGUI* gui = nullptr;
};

// GUI thread only, as every function of the table.
std::map<void*, SHostWindow>& Windows()
{
    static std::map<void*, SHostWindow> windows;
    return windows;
}

bool virtualClock = false;
// The thread the editors run on (set when one opens), for wake-ups from other threads.
std::atomic<Win32::DWORD> guiThread{0};

IPluginGUI* FindGUI(void* parameters)
{
    // Asked as the module's own GUI object asks the parameters object for its editor.
    auto* object = static_cast<AAX_IEffectParameters*>(parameters);
    void* editor = nullptr;
    uint32_t size = 0;
    if (!object || object->GetCustomData(EditorDataID, sizeof(editor), &editor, &size) != AAX_SUCCESS ||
        size != sizeof(editor))
        return nullptr;
    return static_cast<IPluginGUI*>(editor);
}

Win32::LRESULT HostWindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam, Win32::LPARAM lParam)
{
    return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterHostClass()
{
    static const bool registered = [] {
        Win32::WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &HostWindowProc;
        windowClass.lpszClassName = reinterpret_cast<Win32::LPCWSTR>(HostClassName);
        return Win32::RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

// Runs what waits in the GUI thread's queue; true when a quit request (WakeEditor(true)) ended
// the turn. The request is posted again, as every modal run of the layer does with it, so that
// a modal element started later (by a message still queued) ends at once too; it stays until
// the editors close.
bool RunMessages()
{
    Win32::MSG msg{};
    for (int i = 0; i < 100000 && Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE); ++i)
    {
        if (msg.message == Win32::WM_QUIT)
        {
            Win32::PostQuitMessage(static_cast<int>(msg.wParam));
            return true;
        }
        Win32::TranslateMessage(&msg);
        Win32::DispatchMessageW(&msg);
    }
    return false;
}

void CloseEditor(void* parameters)
{
    auto found = Windows().find(parameters);
    if (found == Windows().end())
        return;
    SHostWindow host = found->second;
    Windows().erase(found);
    if (host.gui != nullptr)
        host.gui->Close();
    if (host.window != nullptr && Win32::IsWindow(host.window))
        Win32::DestroyWindow(host.window);
    RunMessages();
    // A quit request was for the editors' elements: it goes with the last of them.
    if (Windows().empty())
    {
        Win32::MSG quit{};
        Win32::PeekMessageW(&quit, nullptr, Win32::WM_QUIT, Win32::WM_QUIT, Win32::PM_REMOVE);
    }
}

bool OpenEditor(void* parameters, double scale)
{
    IPluginGUI* gui = FindGUI(parameters);
    if (gui == nullptr || !RegisterHostClass())
        return false;
    CloseEditor(parameters);
    guiThread = Win32::GetCurrentThreadId();
    // A window with caption and close box, which a window manager frames; its client area
    // starts at the screen's origin, where injected coordinates expect it.
    constexpr Win32::DWORD style = Win32::WS_CAPTION | Win32::WS_SYSMENU | Win32::WS_MINIMIZEBOX;
    Win32::HWND window = Win32::CreateWindowExW(0, reinterpret_cast<Win32::LPCWSTR>(HostClassName),
                                                reinterpret_cast<Win32::LPCWSTR>(u"QX Gainhall"), style, 0, 0, 1, 1,
                                                nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return false;
    gui->SetScaleFactor(scale > 0.0 ? scale : 1.0);
    if (!gui->Open(window))
    {
        Win32::DestroyWindow(window);
        return false;
    }
    const Velmo::Core::C2DSize size = gui->GetSize();
    if (size.width <= 0 || size.height <= 0)
    {
        // No skin could be shown (none in the data folder, or it failed to load: logged).
        gui->Close();
        Win32::DestroyWindow(window);
        RunMessages();
        return false;
    }
    gui->Show(true);
    Win32::RECT frame{0, 0, size.width, size.height};
    Win32::AdjustWindowRectEx(&frame, style, Win32::FALSE, 0);
    Win32::SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                        Win32::SWP_NOZORDER);
    Win32::ShowWindow(window, Win32::SW_SHOW);
    Windows()[parameters] = SHostWindow{window, gui};
    RunMessages();
    return true;
}

bool GetEditorSize(void* parameters, int* width, int* height)
{
    auto found = Windows().find(parameters);
    if (found == Windows().end() || !Win32::IsWindow(found->second.window))
        return false;
    const Velmo::Core::C2DSize size = found->second.gui->GetSize();
    if (width != nullptr)
        *width = size.width;
    if (height != nullptr)
        *height = size.height;
    return true;
}

void RunEditor(uint32_t milliseconds)
{
    // A quit request ends the turn: the host is asked to end.
    if (RunMessages())
        return;
    if (virtualClock)
    {
        constexpr uint32_t Step = 10;
        for (uint32_t passed = 0; passed < milliseconds; passed += Step)
        {
            Win32::Testing::AdvanceVirtualClock(Step);
            if (RunMessages())
                return;
        }
        return;
    }
    // On the real clock: asleep until a message arrives or a timer is due.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (auto now = Clock::now(); now < end; now = Clock::now())
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - now).count();
        Win32::MsgWaitForMultipleObjects(0, nullptr, Win32::FALSE, Win32::DWORD((left + 999) / 1000), Win32::QS_ALLINPUT);
        if (RunMessages())
            return;
    }
}

bool WaitEditor(uint32_t milliseconds)
{
    return Win32::MsgWaitForMultipleObjects(0, nullptr, Win32::FALSE, milliseconds, Win32::QS_ALLINPUT) == Win32::WAIT_OBJECT_0;
}

void WakeEditor(bool quit)
{
    if (const Win32::DWORD thread = guiThread.load())
        Win32::PostThreadMessageW(thread, quit ? Win32::WM_QUIT : Win32::WM_NULL, 0, 0);
}

void SetVirtualClock(bool enabled)
{
    virtualClock = enabled;
    Win32::Testing::SetVirtualClock(enabled);
}

bool WriteEditorPNG(void* parameters, const char* path)
{
    auto found = Windows().find(parameters);
    if (found == Windows().end() || path == nullptr)
        return false;
    RunMessages();
    Win32::UpdateWindow(found->second.window);
    return Win32::Testing::WriteWindowPNG(found->second.window, path);
}

void InjectMouse(int x, int y, int press)
{
    Win32::Testing::MoveMouse(x, y);
    RunMessages();
    if (press >= 0)
    {
        Win32::Testing::PressMouseButton(press >= 2 ? 1 : 0, press == 1 || press == 2);
        RunMessages();
    }
}

bool StartDisplay() { return Velmo::Platform::X11::StartPresenter(); }

void StopDisplay() { Velmo::Platform::X11::StopPresenter(); }

// The user the table plays: one answer for the next menu and one for the next other modal
// element of a kind, then dismissals; the texts of the last ones shown for the caller.
struct SAnswers
{
    std::vector<int> menuPath;
    char* menuShown = nullptr;
    uint32_t menuShownSize = 0;
    struct SModal
    {
        int kind = -1;
        int choice = 0;
        std::string path;
    };
    std::deque<SModal> modals;
    // A modal window whose list got the chosen item's keys: its next answer is OK.
    Win32::HWND okPending = nullptr;
    char* shown = nullptr;
    uint32_t shownSize = 0;
};

SAnswers& Answers()
{
    static SAnswers answers;
    return answers;
}

void CopyShown(const std::string& text, char* shown, uint32_t shownSize)
{
    if (shown == nullptr || shownSize == 0)
        return;
    const size_t count = std::min<size_t>(text.size(), shownSize - 1);
    std::memcpy(shown, text.data(), count);
    shown[count] = '\0';
}

// Its OK button, as a modal window's answer numbers it.
constexpr int WindowOkId = 1;

// The first list of a modal window that has items, else null.
Win32::HWND FirstList(Win32::HWND window)
{
    for (Win32::HWND child = Win32::GetWindow(window, Win32::GW_CHILD); child != nullptr;
         child = Win32::GetWindow(child, Win32::GW_HWNDNEXT))
        if (Win32::SendMessageW(child, Win32::CB_GETCOUNT, 0, 0) > 0)
            return child;
    return nullptr;
}

// Item `choice` of a modal window's list, then OK, with a person's keys. The choice form plays
// the item itself (Tab to its list, Home and Down to the item, Return). In another window the
// same keys go to its list here and OK follows as a second answer, once they are handled; the
// window's own keys press it, and a window that does not take them refuses the answer.
Win32::ModalAnswer ChooseInWindow(SAnswers& answers, const Win32::ModalRequest& request, int choice)
{
    const Win32::HWND window = request.window;
    Win32::ModalAnswer answer;
    answer.action = Win32::ModalAnswer::Action::Choose;
    answer.choice = choice;
    if (Win32::IsChoiceForm(window))
        return answer;
    answer.choice = WindowOkId;
    const Win32::HWND list = FirstList(window);
    if (list == nullptr)
        return answer;
    // An item the list does not have, or a list the keyboard cannot reach, is no choice a
    // person could make: the window is cancelled instead.
    if (choice < 0 || choice >= int(Win32::SendMessageW(list, Win32::CB_GETCOUNT, 0, 0)) ||
        !Win32::PostTabsTo(window, list))
    {
        const std::string line = "Modal window \"" + request.text + "\" cannot choose item " + std::to_string(choice) +
                                 " of its list: cancelled";
        Win32::LogModalLine(line.c_str());
        answer.action = Win32::ModalAnswer::Action::Cancel;
        return answer;
    }
    Win32::PostFormKey(list, Win32::VK_HOME);
    for (int item = 0; item < choice; ++item)
        Win32::PostFormKey(list, Win32::VK_DOWN);
    answers.okPending = window;
    answer.action = Win32::ModalAnswer::Action::Wait;
    return answer;
}

Win32::ModalAnswer Answer(const Win32::ModalRequest& request)
{
    SAnswers& answers = Answers();
    Win32::ModalAnswer answer;
    answer.action = Win32::ModalAnswer::Action::Cancel;
    if (request.kind == Win32::ModalKind::Menu)
    {
        CopyShown(request.text, answers.menuShown, answers.menuShownSize);
        if (!answers.menuPath.empty())
        {
            answer.action = Win32::ModalAnswer::Action::Choose;
            answer.menuPath = answers.menuPath;
            answers.menuPath.clear();
        }
        return answer;
    }
    CopyShown(request.text, answers.shown, answers.shownSize);
    if (request.kind == Win32::ModalKind::Window && request.window != nullptr && request.window == answers.okPending)
    {
        // The list's keys are handled: OK follows.
        answers.okPending = nullptr;
        answer.action = Win32::ModalAnswer::Action::Choose;
        answer.choice = WindowOkId;
        return answer;
    }
    if (answers.modals.empty() || answers.modals.front().kind != static_cast<int>(request.kind))
        return answer;
    const SAnswers::SModal modal = answers.modals.front();
    answers.modals.pop_front();
    switch (request.kind)
    {
    case Win32::ModalKind::MessageBox:
        answer.action = Win32::ModalAnswer::Action::Choose;
        answer.choice = modal.choice;
        break;
    case Win32::ModalKind::FileOpenDialog:
    case Win32::ModalKind::FileSaveDialog:
        answer.action = Win32::ModalAnswer::Action::Choose;
        answer.path = modal.path;
        break;
    case Win32::ModalKind::ColorDialog:
        answer.action = Win32::ModalAnswer::Action::Choose;
        answer.colour = static_cast<uint32_t>(modal.choice);
        break;
    case Win32::ModalKind::Window:
        if (request.window != nullptr)
            answer = ChooseInWindow(answers, request, modal.choice);
        break;
    default:
        break;
    }
    return answer;
}

// Installed again with each answer queued: an answerer set in between (or removed) does not
// keep the queued answers from their elements.
void InstallAnswerer()
{
    Win32::Testing::SetModalAnswerer(&Answer);
}

void AnswerMenu(const int* path, int depth, char* shown, uint32_t shownSize)
{
    SAnswers& answers = Answers();
    answers.menuPath.assign(path, path + (path != nullptr && depth > 0 ? depth : 0));
    answers.menuShown = shown;
    answers.menuShownSize = shownSize;
    if (shown != nullptr && shownSize > 0)
        shown[0] = '\0';
    InstallAnswerer();
}

void AnswerModal(int kind, int choice, const char* path, char* shown, uint32_t shownSize)
{
    SAnswers& answers = Answers();
    if (kind < 0)
    {
        answers.modals.clear();
        answers.okPending = nullptr;
    }
    else
        answers.modals.push_back({kind, choice, path != nullptr ? path : ""});
    answers.shown = shown;
    answers.shownSize = shownSize;
    if (shown != nullptr && shownSize > 0)
        shown[0] = '\0';
    InstallAnswerer();
}

bool ControlAt(void* parameters, int x, int y, char* out, uint32_t outSize)
{
    auto found = Windows().find(parameters);
    if (found == Windows().end() || out == nullptr || outSize == 0)
        return false;
    CopyShown(Velmo::Audio::Plugin::CAudioPluginSkinGUI::DescribeControlAtScreenPoint(x, y), out, outSize);
    return true;
}

void TypeText(const char* text)
{
    std::u16string wide;
    const std::string narrow(text != nullptr ? text : "");
    std::string valid;
    utf8::replace_invalid(narrow.begin(), narrow.end(), std::back_inserter(valid));
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    for (char16_t character : wide)
    {
        if (character == u'\n')
        {
            Win32::Testing::PressKey(Win32::VK_RETURN, true);
            RunMessages();
            Win32::Testing::PressKey(Win32::VK_RETURN, false);
        }
        else
            Win32::Testing::TypeCharacter(character);
        RunMessages();
    }
}

bool FindTopLevelWindow(const char* title, int* x, int* y, int* width, int* height)
{
    if (title == nullptr || Windows().empty())
        return false;
    const Win32::HWND any = Windows().begin()->second.window;
    for (Win32::HWND window = Win32::GetWindow(any, Win32::GW_HWNDFIRST); window != nullptr;
         window = Win32::GetWindow(window, Win32::GW_HWNDNEXT))
    {
        if (!Win32::IsWindowVisible(window))
            continue;
        Win32::WCHAR text[256] = {};
        const int length = Win32::GetWindowTextW(window, text, 256);
        const std::u16string wide(reinterpret_cast<const char16_t*>(text), size_t(length > 0 ? length : 0));
        std::string narrow;
        try
        {
            utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(narrow));
        }
        catch (const utf8::exception&)
        {
            continue; // a title that is not UTF-16 matches nothing
        }
        if (narrow.find(title) == std::string::npos)
            continue;
        Win32::RECT client{};
        Win32::GetClientRect(window, &client);
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(window, &origin);
        *x = origin.x;
        *y = origin.y;
        *width = client.right - client.left;
        *height = client.bottom - client.top;
        return true;
    }
    return false;
}

bool IsEditorOpen(void* parameters)
{
    auto found = Windows().find(parameters);
    return found != Windows().end() && Win32::IsWindow(found->second.window) &&
           Win32::IsWindowVisible(found->second.window);
}
} // namespace

const SEditorHostServices* GetEditorHostServices()
{
    static const SEditorHostServices services{4, &OpenEditor, &CloseEditor, &GetEditorSize, &RunEditor,
                                              &SetVirtualClock, &WriteEditorPNG, &InjectMouse, &StartDisplay,
                                              &StopDisplay, &IsEditorOpen, &AnswerMenu, &AnswerModal, &ControlAt,
                                              &TypeText, &FindTopLevelWindow, &WaitEditor, &WakeEditor};
    return &services;
}

} // namespace VelmoExt::AAXPlugin

#include "Common/VelmoExt/AAXPlugin/AAXEditorHost.h"

#include "Common/VelmoExt/AAXPlugin/AAXPluginParameters.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/X11/X11Presenter.h"
#include "Velmo/Audio/Plugin/AudioPluginInternals.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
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
    auto* object = dynamic_cast<CAAXPluginParameters*>(static_cast<AAX_IEffectParameters*>(parameters));
    return object != nullptr ? object->GetInternals().GetPluginGUI() : nullptr;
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

void RunMessages()
{
    Win32::MSG msg{};
    for (int i = 0; i < 100000 && Win32::PeekMessageW(&msg, nullptr, 0, 0, Win32::PM_REMOVE); ++i)
    {
        Win32::TranslateMessage(&msg);
        Win32::DispatchMessageW(&msg);
    }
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
}

bool OpenEditor(void* parameters, double scale)
{
    IPluginGUI* gui = FindGUI(parameters);
    if (gui == nullptr || !RegisterHostClass())
        return false;
    CloseEditor(parameters);
    guiThread = Win32::GetCurrentThreadId();
    Win32::HWND window = Win32::CreateWindowExW(0, reinterpret_cast<Win32::LPCWSTR>(HostClassName),
                                                reinterpret_cast<Win32::LPCWSTR>(u"QX Gainhall"), Win32::WS_POPUP, 0,
                                                0, 1, 1, nullptr, nullptr, nullptr, nullptr);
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
    Win32::SetWindowPos(window, nullptr, 0, 0, size.width > 0 ? size.width : 1, size.height > 0 ? size.height : 1,
                        Win32::SWP_NOMOVE | Win32::SWP_NOZORDER);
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
    RunMessages();
    if (virtualClock)
    {
        constexpr uint32_t Step = 10;
        for (uint32_t passed = 0; passed < milliseconds; passed += Step)
        {
            Win32::Testing::AdvanceVirtualClock(Step);
            RunMessages();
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
        RunMessages();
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

// One answer for the next menu, then dismissals; the text of the last menu for the caller.
void AnswerMenu(const int* path, int depth, char* shown, uint32_t shownSize)
{
    struct SAnswers
    {
        std::vector<int> path;
        std::string lastMenu;
        char* shown = nullptr;
        uint32_t shownSize = 0;
    };
    static SAnswers answers;
    answers.path.assign(path, path + (path != nullptr && depth > 0 ? depth : 0));
    answers.shown = shown;
    answers.shownSize = shownSize;
    if (shown != nullptr && shownSize > 0)
        shown[0] = '\0';
    Win32::Testing::SetModalAnswerer([](const Win32::ModalRequest& request) {
        Win32::ModalAnswer answer;
        answer.action = Win32::ModalAnswer::Action::Cancel;
        if (request.kind != Win32::ModalKind::Menu)
            return answer;
        if (answers.shown != nullptr && answers.shownSize > 0)
        {
            const size_t count = std::min<size_t>(request.text.size(), answers.shownSize - 1);
            std::memcpy(answers.shown, request.text.data(), count);
            answers.shown[count] = '\0';
        }
        if (!answers.path.empty())
        {
            answer.action = Win32::ModalAnswer::Action::Choose;
            answer.menuPath = answers.path;
            answers.path.clear();
        }
        return answer;
    });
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
    static const SEditorHostServices services{3,           &OpenEditor,   &CloseEditor,  &GetEditorSize, &RunEditor,
                                              &SetVirtualClock, &WriteEditorPNG, &InjectMouse, &StartDisplay,
                                              &StopDisplay, &IsEditorOpen,   &AnswerMenu,   &WaitEditor,    &WakeEditor};
    return &services;
}

} // namespace VelmoExt::AAXPlugin

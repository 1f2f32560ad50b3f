// The presenter hook of the in-process window system.
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowSystemState.h"

#include <atomic>
#include <thread>

namespace Velmo::Win32
{
namespace
{
std::atomic<IWindowPresenter*> g_presenter{nullptr};
// Calls into the presenter under way; a presenter taken away is let go only once none runs.
std::atomic<int> g_calls{0};

// The presenter for one call, or null; the call ends with the object's life.
class CPresenterCall
{
public:
    CPresenterCall()
    {
        ++g_calls;
        presenter = g_presenter.load();
    }
    ~CPresenterCall() { --g_calls; }
    CPresenterCall(const CPresenterCall&) = delete;
    CPresenterCall& operator=(const CPresenterCall&) = delete;
    IWindowPresenter* presenter;
};
} // namespace

void SetWindowPresenter(IWindowPresenter* presenter)
{
    g_presenter = presenter;
    // A call under way may wait for this thread in a sent message: serve those meanwhile.
    while (g_calls.load() != 0)
    {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::yield();
    }
}

IWindowPresenter* GetWindowPresenter()
{
    return g_presenter.load();
}

std::uintptr_t GetNativeWindow(HWND window)
{
    CPresenterCall call;
    return call.presenter && IsWindow(window) ? call.presenter->GetNativeWindow(window) : 0;
}

namespace Detail
{
void PresentChanged(HWND window)
{
    CPresenterCall call;
    // Message-only windows are never shown.
    if (call.presenter && WithWindow(window, false, [](Window& record) { return !record.messageOnly; }))
        call.presenter->WindowChanged(window);
}

void PresentDestroyed(HWND window)
{
    CPresenterCall call;
    if (call.presenter)
        call.presenter->WindowDestroyed(window);
}

void PresentPainted(HWND window, const RECT* area)
{
    CPresenterCall call;
    if (!call.presenter)
        return;
    if (area)
        call.presenter->WindowAreaPainted(window, *area);
    else
        call.presenter->WindowPainted(window);
}

bool PresentGrabInput(HWND window)
{
    CPresenterCall call;
    return call.presenter && IsWindow(window) && call.presenter->GrabInputFor(window);
}

bool PresentGrabKeyboard(HWND window)
{
    CPresenterCall call;
    return call.presenter && IsWindow(window) && call.presenter->GrabKeyboardFor(window);
}

void PresentReleaseGrab()
{
    CPresenterCall call;
    if (call.presenter)
        call.presenter->ReleaseInputGrab();
}
} // namespace Detail

// Display input takes the same road as the injected input of the test API: one keyboard,
// one mouse, shared by every thread.
namespace DisplayBridge
{
void MoveMouse(int x, int y) { Testing::MoveMouse(x, y); }
void PressMouseButton(int button, bool down, uint32_t displayTime)
{
    Testing::PressMouseButton(button, down, displayTime);
}
void TurnMouseWheel(int delta) { Testing::TurnMouseWheel(delta); }
void PressKey(int virtualKey, bool down) { Testing::PressKey(virtualKey, down); }
void TypeCharacter(char16_t character) { Testing::TypeCharacter(character); }
void SetSystemDpi(UINT dpi) { Testing::SetSystemDpi(dpi); }
void SetScreenSize(int width, int height) { Testing::SetScreenSize(width, height); }
std::vector<uint32_t> ReadClientPixels(HWND window, int* width, int* height)
{
    return Testing::ReadWindowPixels(window, width, height);
}
} // namespace DisplayBridge
} // namespace Velmo::Win32

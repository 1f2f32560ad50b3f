#pragma once

#include "Platform/Win32/Win32.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

namespace Velmo::Tests
{

// Runs every message waiting for the calling thread; returns how many ran.
inline int PumpMessages()
{
    using namespace Win32;
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

// Runs every message waiting for the calling thread as a program's loop does, keys translated
// into characters.
inline void PumpTranslating()
{
    using namespace Win32;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps the calling thread's messages until `done` holds; false when it did
// not within a generous guard time.
inline bool PumpUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        if (PumpMessages() == 0)
            std::this_thread::yield();
    }
    return true;
}

// Waits (without pumping) until `done` holds; false after the guard time.
inline bool WaitUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

using namespace Velmo::Win32;

// A window class whose windows record every message they get (window,
// message, wParam, thread); the creation parameter is the Recorder.
constexpr LPCWSTR kClassName = u"VelmoTestRecordingWindow";

struct Received
{
    UINT message;
    WPARAM wParam;
    DWORD threadId;
    HWND hwnd;
    LPARAM lParam;
};

// Records what its window receives; an optional handler answers messages.
struct Recorder
{
    std::mutex mutex;
    std::vector<Received> messages;
    // Returns true when it answered the message with `result`.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)> handler;

    int Count(UINT message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (auto& m : messages)
            count += m.message == message ? 1 : 0;
        return count;
    }
    std::vector<UINT> Sequence()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<UINT> result;
        for (auto& m : messages)
            result.push_back(m.message);
        return result;
    }
};

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
    {
        {
            std::lock_guard<std::mutex> lock(recorder->mutex);
            recorder->messages.push_back({message, wParam, GetCurrentThreadId(), hwnd, lParam});
        }
        LRESULT result = 0;
        if (recorder->handler && recorder->handler(hwnd, message, wParam, lParam, result))
            return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline void RegisterRecordingClass()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &RecordingProc;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
}

inline HWND CreateRecordingWindow(Recorder* recorder, HWND parent = HWND_MESSAGE, DWORD style = 0, RECT rect = {})
{
    RegisterRecordingClass();
    return CreateWindowExW(0, kClassName, u"", style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, nullptr, nullptr, recorder);
}

// Runs the steps one per timer tick on this thread, pumping every message they cause, so
// input keeps coming while a modal loop (a drag) runs. False when the steps did not all run.
inline bool RunTimedSteps(std::vector<std::function<void()>> steps)
{
    using namespace Win32;
    static std::vector<std::function<void()>>* current = nullptr;
    static size_t next = 0;
    steps.push_back([] {}); // lets the last step's messages through
    current = &steps;
    next = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) {
        if (current != nullptr && next < current->size())
            (*current)[next++]();
    });
    const bool ran = timer != 0 && PumpUntil([&] { return next >= steps.size(); });
    if (timer != 0)
        KillTimer(nullptr, timer);
    PumpMessages();
    current = nullptr;
    return ran;
}

} // namespace Velmo::Tests

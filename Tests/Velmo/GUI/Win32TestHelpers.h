#pragma once

#include "Platform/Win32/Win32.h"

#include <chrono>
#include <functional>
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

} // namespace Velmo::Tests

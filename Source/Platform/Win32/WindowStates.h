#pragma once

// State a window class of the layer keeps per window handle, beside the window itself. The
// windows live on the GUI threads and several may run at once: every access takes the lock,
// and readers get a copy. A handle without state reads as a default State.

#include <mutex>
#include <unordered_map>

#include "Platform/Win32/Win32.h"

namespace Velmo::Win32
{

template <typename State> class TWindowStates
{
public:
    State Get(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = states.find(hwnd);
        return found == states.end() ? State{} : found->second;
    }
    void Set(HWND hwnd, const State& state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        states[hwnd] = state;
    }
    // Runs `change` on the window's state (made default first when it has none).
    template <typename Change> void Update(HWND hwnd, Change&& change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        change(states[hwnd]);
    }
    void Forget(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.erase(hwnd);
    }

private:
    std::mutex mutex;
    std::unordered_map<HWND, State> states;
};

} // namespace Velmo::Win32

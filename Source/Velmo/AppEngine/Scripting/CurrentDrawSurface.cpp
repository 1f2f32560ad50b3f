#include "Velmo/AppEngine/Scripting/CurrentDrawSurface.h"

#include <algorithm>
#include <vector>

namespace Velmo::Graphics
{

namespace
{

struct SDrawCall
{
    IDrawSurface* surface = nullptr;
    std::vector<IDrawCallObserver*> observers;
};

// calls[0] is the state outside any call (no surface); each drawing call pushes one entry.
thread_local std::vector<SDrawCall> calls(1);

void EndTopCall()
{
    std::vector<IDrawCallObserver*> observers = std::move(calls.back().observers);
    calls.pop_back();
    // Observers unwatch themselves while told: they are no longer in any list.
    for (IDrawCallObserver* observer : observers)
        observer->OnDrawCallEnded();
}

} // namespace

IDrawSurface* GetCurrentDrawSurface()
{
    return calls.back().surface;
}

IDrawSurface* SetCurrentDrawSurface(IDrawSurface* surface)
{
    IDrawSurface* previous = calls.back().surface;
    if (calls.size() >= 2 && calls[calls.size() - 2].surface == surface)
        EndTopCall();
    else if (surface == nullptr)
        while (calls.size() > 1)
            EndTopCall();
    else
        calls.push_back(SDrawCall{surface, {}});
    return previous;
}

bool WatchCurrentDrawCall(IDrawCallObserver* observer)
{
    if (observer == nullptr || calls.size() < 2)
        return false;
    calls.back().observers.push_back(observer);
    return true;
}

void UnwatchDrawCall(IDrawCallObserver* observer)
{
    for (SDrawCall& call : calls)
        call.observers.erase(std::remove(call.observers.begin(), call.observers.end(), observer),
                             call.observers.end());
}

} // namespace Velmo::Graphics

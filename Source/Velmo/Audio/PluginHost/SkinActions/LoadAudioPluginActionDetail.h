#pragma once

// Small helpers shared by the sources of the load action.

#include <atomic>
#include <memory>
#include <utility>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Lock.h"

namespace Velmo::Audio::PluginHost::Detail
{

using CLockScope = Core::COptionalLockScope;

// A posted call of a member function that runs only while `generation` still holds the
// value it had when the call was made (its owner counts it up when the object lets go).
template <class T>
class TGuardedCall : public Core::ICommand
{
public:
    using Method = void (T::*)();
    TGuardedCall(std::shared_ptr<std::atomic<unsigned>> generation, T* object, Method method)
        : expected(generation->load()), generation(std::move(generation)), object(object), method(method)
    {
    }
    void Execute() override
    {
        if (generation->load() == expected)
            (object->*method)();
    }

private:
    unsigned expected;
    std::shared_ptr<std::atomic<unsigned>> generation;
    T* object;
    Method method;
};

} // namespace Velmo::Audio::PluginHost::Detail

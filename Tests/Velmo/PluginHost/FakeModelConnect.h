#pragma once

#include <map>
#include <memory>
#include <string>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Tests
{

// A skin's objects by id, as custom actions and widgets look them up, without timers; the
// test gives the thread invoker. An object added with Add is seen through the listed
// interfaces and not owned.
struct SFakeModelConnect : AppEngine::IAppModelConnect
{
    template <class... I, class T>
    void Add(const char* id, T* object)
    {
        auto* dynamic = new Runtime::CDynamicObject();
        (dynamic->AddInterface<I>(object, 0), ...);
        objects[id].reset(dynamic);
    }
    Runtime::IDynamicObject* GetObject(const char* id) override
    {
        auto it = objects.find(id ? id : "");
        return it != objects.end() ? it->second.get() : nullptr;
    }
    System::ITimerProvider* GetTimerProvider() override { return nullptr; }

    std::map<std::string, std::unique_ptr<Runtime::CDynamicObject>> objects;
};

} // namespace Velmo::Tests

#pragma once

// What the sources of CASEngine share: the coarse clock of its budgets, the "bytecode" type,
// the script exception of a registered function and the engines kept for good.

#include <angelscript.h>

#include <time.h>

#include <chrono>
#include <string>

#include "Velmo/Core/RefCountItem.h"

namespace Velmo::AngelScriptEngine
{
class IASScript;
}

namespace Velmo::AngelScriptEngine::EngineShared
{

// The monotonic clock at tick resolution: cheap enough to read at every loop and call cue.
inline std::chrono::steady_clock::time_point CoarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
}

// A "bytecode" object: one compiled script and its count. The count is atomic because a
// handle may travel to a script thread in a message.
using Bytecode = Core::MTRefCountItem<IASScript&, Core::OwnedPtr<IASScript>>;

// Raises `text` as a script exception in the running script, if any.
inline void SetScriptException(const char* text)
{
    if (AngelScript::asIScriptContext* active = AngelScript::asGetActiveContext())
        active->SetException(text);
}

inline bool ContainsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// Keeps what the library's state is not to be trusted with, or cannot be let go of in time,
// reachable for good: never freed, nor reported as leaks. Under a leak checker, blocks that
// only an abandoned compile's stack held are kept too.
void KeepForever(AngelScript::asIScriptEngine* engine, AngelScript::asIScriptContext* context);

} // namespace Velmo::AngelScriptEngine::EngineShared

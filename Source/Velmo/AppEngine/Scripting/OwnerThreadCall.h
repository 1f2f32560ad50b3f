#pragma once

// Bindings of objects that belong to the thread of the engine's owner (the skin's model
// objects, GUI and graphics objects): script threads must not reach them directly, since
// their events run widgets and links, and their counts are plain. A script thread that calls
// one gets the script exception OwnerThreadObjectText instead (scripts hand such work to the
// owner's thread with a message); reference counting on a script thread does nothing, so
// that a handle a script thread copies never races the owner's counts.
//
// Registration: AS::asFUNCTION((TOwnerThreadCall<&C::Method>::Call)) with asCALL_CDECL_OBJFIRST
// in place of asMETHOD(C, Method) with asCALL_THISCALL; a free function keeps its calling
// convention.

#include <type_traits>

#include "Velmo/AppEngine/Scripting/ASEngine.h"

namespace Velmo::AngelScriptEngine
{

inline constexpr char OwnerThreadObjectText[] =
    "Not available in a script thread: the skin's model, GUI and graphics objects belong to its own thread";

// True, with the script exception OwnerThreadObjectText raised, on a script thread.
bool RefuseOnScriptThread();

namespace Detail
{
// What a refused call returns: the object itself for a reference to it, else a zero value.
template <class R, class C>
R RefusedResult(C* self)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_reference_v<R>)
        return static_cast<R>(*self);
    else
        return R{};
}
} // namespace Detail

template <auto Function>
struct TOwnerThreadCall;

template <class C, class R, class... A, R (C::*Method)(A...)>
struct TOwnerThreadCall<Method>
{
    static R Call(C* self, A... args)
    {
        if (RefuseOnScriptThread())
            return Detail::RefusedResult<R>(self);
        return (self->*Method)(args...);
    }
};

template <class C, class R, class... A, R (C::*Method)(A...) const>
struct TOwnerThreadCall<Method>
{
    static R Call(const C* self, A... args)
    {
        if (RefuseOnScriptThread())
            return Detail::RefusedResult<R>(self);
        return (self->*Method)(args...);
    }
};

template <class R, class... A, R (*Function)(A...)>
struct TOwnerThreadCall<Function>
{
    static_assert(!std::is_reference_v<R>, "a refused free function needs a value to return");
    static R Call(A... args)
    {
        if (RefuseOnScriptThread())
        {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return Function(args...);
    }
};

// AddRef and Release of such objects: nothing on a script thread.
template <auto Method>
struct TOwnerThreadCount;

template <class C, void (C::*Method)()>
struct TOwnerThreadCount<Method>
{
    static void Call(C* self)
    {
        if (!CASEngine::OnScriptThread())
            (self->*Method)();
    }
};

} // namespace Velmo::AngelScriptEngine

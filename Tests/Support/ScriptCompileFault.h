#pragma once

// A fault that script text reaches while the script library compiles it, for tests of the
// compile server: the template type "fault<T>" crashes the process that makes its instance
// for a type named "Bomb", as the library itself crashes on text it cannot handle. So a
// compile that declares a "fault<Bomb>@" crashes the server and is refused, while the same
// text against a module without a "Bomb" only gets an error.

#include <angelscript.h>

#include <signal.h>

#include <cstring>

namespace Velmo::Tests
{

inline bool CompileFaultCallback(AngelScript::asITypeInfo* type, bool& noGarbageCollection)
{
    noGarbageCollection = true;
    const AngelScript::asITypeInfo* sub = type->GetSubType();
    if (sub != nullptr && std::strcmp(sub->GetName(), "Bomb") == 0)
        raise(SIGSEGV);
    return true;
}

inline void RegisterCompileFault(AngelScript::asIScriptEngine* engine)
{
    namespace AS = AngelScript;
    engine->RegisterObjectType("fault<class T>", 0, AS::asOBJ_REF | AS::asOBJ_NOCOUNT | AS::asOBJ_TEMPLATE);
    engine->RegisterObjectBehaviour("fault<T>", AS::asBEHAVE_TEMPLATE_CALLBACK, "bool f(int&in, bool&out)",
                                    AS::asFUNCTION(CompileFaultCallback), AS::asCALL_CDECL);
}

// Statements that reach the fault where a "Bomb" is declared.
constexpr const char* FaultingStatement = "fault<Bomb>@ b;";

} // namespace Velmo::Tests

#pragma once

// A bare AngelScript engine with the standard add-ons the product's bindings build on
// (string, array, dictionary, any), for testing one binding at a time. Messages and script
// exceptions are collected as text; Run compiles a function body and runs it.

#include <angelscript.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scriptstdstring.h>

#include <string>

namespace Velmo::Tests
{

class CScriptTestEngine
{
public:
    CScriptTestEngine()
    {
        engine = AngelScript::asCreateScriptEngine();
        engine->SetMessageCallback(AngelScript::asFUNCTION(OnMessage), this, AngelScript::asCALL_CDECL);
        engine->SetEngineProperty(AngelScript::asEP_ALLOW_UNSAFE_REFERENCES, 1);
        engine->SetEngineProperty(AngelScript::asEP_USE_CHARACTER_LITERALS, 1);
        engine->SetEngineProperty(AngelScript::asEP_PROPERTY_ACCESSOR_MODE, 2);
        AngelScript::RegisterStdString(engine);
        AngelScript::RegisterScriptArray(engine, true);
        AngelScript::RegisterStdStringUtils(engine);
        AngelScript::RegisterScriptAny(engine);
        AngelScript::RegisterScriptDictionary(engine);
        module = engine->GetModule("test", AngelScript::asGM_ALWAYS_CREATE);
    }
    CScriptTestEngine(const CScriptTestEngine&) = delete;
    CScriptTestEngine& operator=(const CScriptTestEngine&) = delete;
    ~CScriptTestEngine() { engine->ShutDownAndRelease(); }

    AngelScript::asIScriptEngine* Get() const { return engine; }

    // Compiles `body` as the body of "void f()" (after the global `declarations`) and runs
    // it. True when it ran to the end; `exception` gets the text of an uncaught exception,
    // `messages` the compiler's messages.
    bool Run(const std::string& body, const std::string& declarations = {})
    {
        exception.clear();
        const std::string code = declarations + "\nvoid f() {\n" + body + "\n}\n";
        module = engine->GetModule("test", AngelScript::asGM_ALWAYS_CREATE);
        if (module->AddScriptSection("test", code.c_str()) < 0 || module->Build() < 0)
            return false;
        AngelScript::asIScriptFunction* function = module->GetFunctionByDecl("void f()");
        if (!function)
            return false;
        AngelScript::asIScriptContext* context = engine->CreateContext();
        context->Prepare(function);
        const int result = context->Execute();
        if (result == AngelScript::asEXECUTION_EXCEPTION)
            exception = context->GetExceptionString() ? context->GetExceptionString() : "";
        context->Release();
        return result == AngelScript::asEXECUTION_FINISHED;
    }

    std::string messages;
    std::string exception;

private:
    static void OnMessage(const AngelScript::asSMessageInfo* message, void* self)
    {
        static_cast<CScriptTestEngine*>(self)->messages += std::string(message->message) + "\n";
    }

    AngelScript::asIScriptEngine* engine = nullptr;
    AngelScript::asIScriptModule* module = nullptr;
};

} // namespace Velmo::Tests

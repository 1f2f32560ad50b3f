// An array-heavy script function (handles, copies, nested arrays, resize, insertAt) on the
// product's counted array registration, against the floor: the same function on the script
// library's own array add-on. Both engines are otherwise alike (the add-on's string type).

#include <benchmark/benchmark.h>

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptstdstring.h>

#include <cstdlib>

#include "FloorRatio.h"
#include "Velmo/AppEngine/Scripting/ScriptCountedArray.h"

namespace
{

namespace AS = AngelScript;

const char* const ArrayScript =
    "class P { int v; }"
    " int work() {"
    "  array<P@> ps; for (int i = 0; i < 64; i++) ps.insertLast(P());"
    "  array<P@> copy = ps; copy.resize(32); copy.insertAt(0, ps);"
    "  array<int> n(256, 1); array<array<int>> m(16, n); m.resize(24);"
    "  int s = 0; for (uint i = 0; i < 16; i++) s += m[i][3];"
    "  return s + copy.length(); }";

struct SScriptRun
{
    explicit SScriptRun(bool counted)
    {
        engine = AS::asCreateScriptEngine();
        AS::RegisterStdString(engine);
        if (counted)
            Velmo::AngelScriptEngine::RegisterCountedScriptArray(engine, 500000, nullptr);
        else
            AS::RegisterScriptArray(engine, true);
        AS::asIScriptModule* module = engine->GetModule("bench", AS::asGM_ALWAYS_CREATE);
        module->AddScriptSection("bench", ArrayScript);
        if (module->Build() < 0)
            std::abort();
        work = module->GetFunctionByDecl("int work()");
        context = engine->CreateContext();
    }
    ~SScriptRun()
    {
        context->Release();
        engine->ShutDownAndRelease();
    }
    SScriptRun(const SScriptRun&) = delete;
    SScriptRun& operator=(const SScriptRun&) = delete;

    void operator()()
    {
        context->Prepare(work);
        if (context->Execute() != AS::asEXECUTION_FINISHED || context->GetReturnDWord() != 16 + 96)
            std::abort();
    }

    AS::asIScriptEngine* engine = nullptr;
    AS::asIScriptFunction* work = nullptr;
    AS::asIScriptContext* context = nullptr;
};

void BM_ArrayScriptAgainstAddOn(benchmark::State& state)
{
    SScriptRun addOn(false);
    SScriptRun counted(true);
    Velmo::Bench::RunAgainstFloor(state, [&] { addOn(); }, [&] { counted(); }, 400);
}

} // namespace

BENCHMARK(BM_ArrayScriptAgainstAddOn)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMicrosecond);

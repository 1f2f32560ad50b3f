// An array-heavy script function (handles, copies, nested arrays, resize, insertAt) on the
// product's counted array registration, and a dictionary-heavy one (sets, copies, values,
// keys, lists) on its counted dictionary registration, each against the floor: the same
// function on the script library's own add-on. The engines are otherwise alike (the add-on's
// string type; the dictionaries both over the add-on's array). And a function that adds to a
// pile of objects that stay alive, on the product's script engine (whose collection the
// objects scripts make pay for), against the same function on a bare engine of the library
// collecting by itself as objects are made: what keeping many live objects costs in collection.
// And the close of the product's engine whose scripts left a long list of objects.

#include <benchmark/benchmark.h>

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scriptstdstring.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "FloorRatio.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptCountedArray.h"
#include "Velmo/AppEngine/Scripting/ScriptCountedDictionary.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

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

const char* const DictionaryScript =
    "class P { int v; }"
    " int work() {"
    "  array<P@> ps(8); for (uint i = 0; i < 8; i++) @ps[i] = P();"
    "  array<string> keys(64); for (uint i = 0; i < 64; i++) keys[i] = 'k' + i;"
    "  dictionary d; for (uint i = 0; i < 64; i++) d.set(keys[i], @ps[i % 8]);"
    "  dictionary e = d; e = d; dictionaryValue v;"
    "  int s = 0; for (uint i = 0; i < 64; i++) { v = d[keys[i]]; if (e.exists(keys[i])) s++; }"
    "  array<string>@ k = e.getKeys(); dictionary l = {{'a', 1}, {'b', @ps[0]}, {'c', 2.5}};"
    "  return s + k.length() + l.getSize(); }";

// Each call adds a thousand delegates, each of its own object, to a global array: every one
// stays alive, so the collector finds nothing however long it searches.
constexpr int PiledPerCall = 1000;
const char* const PileScript =
    "funcdef void F(); class P { void m() {} } array<F@> all;"
    " int work() { uint n = all.length(); all.resize(n + 1000);"
    "  for (uint i = n; i < all.length(); i++) @all[i] = F(P().m);"
    "  return all.length() % 1000; }";

const char* const ListScript = "class N { N@ next; } N@ head;"
                               " void make() { for (int i = 0; i < 200000; i++) { N x; @x.next = head; @head = x; } }";

enum class ECounted
{
    None,
    Array,
    Dictionary
};

struct SScriptRun
{
    SScriptRun(const char* script, ECounted counted, int returned) : returned(returned)
    {
        engine = AS::asCreateScriptEngine();
        AS::RegisterStdString(engine);
        if (counted == ECounted::Array)
            Velmo::AngelScriptEngine::RegisterCountedScriptArray(engine, 500000, nullptr);
        else
            AS::RegisterScriptArray(engine, true);
        if (counted == ECounted::Dictionary)
            Velmo::AngelScriptEngine::RegisterCountedScriptDictionary(engine, 500000, nullptr);
        else
            AS::RegisterScriptDictionary(engine);
        AS::asIScriptModule* module = engine->GetModule("bench", AS::asGM_ALWAYS_CREATE);
        module->AddScriptSection("bench", script);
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
        if (context->Execute() != AS::asEXECUTION_FINISHED || context->GetReturnDWord() != AS::asDWORD(returned))
            std::abort();
    }

    int returned = 0;
    AS::asIScriptEngine* engine = nullptr;
    AS::asIScriptFunction* work = nullptr;
    AS::asIScriptContext* context = nullptr;
};

void BM_ArrayScriptAgainstAddOn(benchmark::State& state)
{
    SScriptRun addOn(ArrayScript, ECounted::None, 16 + 96);
    SScriptRun counted(ArrayScript, ECounted::Array, 16 + 96);
    Velmo::Bench::RunAgainstFloor(state, [&] { addOn(); }, [&] { counted(); }, 400);
}

void BM_DictionaryScriptAgainstAddOn(benchmark::State& state)
{
    SScriptRun addOn(DictionaryScript, ECounted::None, 64 + 64 + 3);
    SScriptRun counted(DictionaryScript, ECounted::Dictionary, 64 + 64 + 3);
    Velmo::Bench::RunAgainstFloor(state, [&] { addOn(); }, [&] { counted(); }, 400);
}

// The pile on the product's engine, through its runs (budgets, checks, collection at their ends
// and checks).
struct SProductPile
{
    SProductPile()
    {
        if (!engine.Create(&log, true, false))
            std::abort();
        engine.SetTimeBudget(std::chrono::seconds(60));
        if (!engine.AddScriptSection("bench", PileScript, nullptr, 0) || !engine.BuildModule(nullptr))
            std::abort();
        work.reset(engine.CompileScript("work();", nullptr, "call", 0));
        if (work == nullptr)
            std::abort();
    }
    ~SProductPile()
    {
        // The pile goes before the close, which collects within a short budget.
        char* text = nullptr;
        if (engine.EvaluateToString("all.resize(0); return \"\";", text, nullptr))
            delete[] text;
        work.reset();
        engine.SetTimeBudget(std::chrono::seconds(2));
        engine.Destroy();
    }
    SProductPile(const SProductPile&) = delete;
    SProductPile& operator=(const SProductPile&) = delete;

    void operator()()
    {
        if (!work->Execute(nullptr))
            std::abort();
        ++calls;
    }
    bool Holds(int count)
    {
        char* text = nullptr;
        if (!engine.EvaluateToString("return \"\" + all.length();", text, nullptr))
            return false;
        const bool holds = std::string(text) == std::to_string(count);
        delete[] text;
        return holds;
    }

    Velmo::CoreUtilities::CMemMessageLog log;
    Velmo::AngelScriptEngine::CASEngine engine;
    std::unique_ptr<Velmo::AngelScriptEngine::IASScript> work;
    int calls = 0;
};

void BM_LiveObjectPileAgainstLibraryCollection(benchmark::State& state)
{
    SScriptRun library(PileScript, ECounted::None, 0);
    SProductPile product;
    // About 300,000 live objects at the end, under the product's limit of objects of a class.
    Velmo::Bench::RunAgainstFloor(state, [&] { library(); }, [&] { product(); }, 40);
    if (!product.Holds(product.calls * PiledPerCall))
        state.SkipWithError("the script did not keep its objects");
}

// The close of the product's engine whose scripts left a list of 200,000 objects held by a
// global (made outside the timing): the collection within the budget, then one pass over them.
void BM_CloseOfAListOf200000Objects(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Velmo::CoreUtilities::CMemMessageLog log;
        Velmo::AngelScriptEngine::CASEngine engine;
        char* text = nullptr;
        if (!engine.Create(&log, true, false))
            std::abort();
        engine.SetTimeBudget(std::chrono::seconds(60));
        if (!engine.AddScriptSection("bench", ListScript, nullptr, 0) || !engine.BuildModule(nullptr) ||
            !engine.EvaluateToString("make(); return \"\";", text, nullptr))
            std::abort();
        delete[] text;
        engine.SetTimeBudget(Velmo::AngelScriptEngine::CASEngine::DefaultTimeBudget);
        state.ResumeTiming();
        engine.Destroy();
    }
}

} // namespace

BENCHMARK(BM_ArrayScriptAgainstAddOn)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictionaryScriptAgainstAddOn)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveObjectPileAgainstLibraryCollection)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseOfAListOf200000Objects)->Iterations(5)->Unit(benchmark::kMillisecond);

// Compiles and runs arbitrary text as a script on the script engine, with "system" off,
// files confined to a scratch folder and a small time budget: first as a module whose
// "void main()" is called, else as the body of a function. Whatever the text, the run ends
// and the host lives; a fixed probe then still gives its result.
//
// Every compile of the engine is checked first in the compile server, which stays for the
// inputs after it while the engine's interface and its other modules stay as they are: the
// input's own text is the only compile of an input. "main" is called by name, and the probe is
// compiled once per engine, in a module of its own that the inputs leave alone.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using Velmo::AngelScriptEngine::CASEngine;
using Velmo::AngelScriptEngine::IASScript;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string& Root()
{
    // One folder per process: fuzzers run side by side must not share the scripts' files.
    static std::string root =
        (std::filesystem::temp_directory_path() / ("velmo-fuzz-script-" + std::to_string(getpid()))).string();
    return root;
}

CASEngine& Engine()
{
    static CASEngine* engine = new CASEngine();
    return *engine;
}

Velmo::CoreUtilities::CMemMessageLog& Log()
{
    static auto* log = new Velmo::CoreUtilities::CMemMessageLog();
    return *log;
}

// An engine is made again only after an input left it unusable (an abandoned compile, a run
// stopped for its time or memory): making one registers the whole interface, which would
// cost far more than most inputs.
bool freshEngineWanted = true;

constexpr std::chrono::milliseconds CompileBudget{500};
constexpr std::chrono::milliseconds RunBudget{20};

// The probe of the current engine: a fixed text, compiled by the library directly.
AngelScript::asIScriptFunction* probe = nullptr;

AngelScript::asIScriptFunction* CompileProbe(AngelScript::asIScriptEngine* engine)
{
    AngelScript::asIScriptModule* module = engine->GetModule("fuzz-probe", AngelScript::asGM_ALWAYS_CREATE);
    AngelScript::asIScriptFunction* function = nullptr;
    if (module->CompileFunction("probe", "string probe() { return \"\" + (1 + 2); }", 0, 0, &function) < 0)
        return nullptr;
    return function;
}

// Runs `function` on the engine's context within its budget; its string result when it
// returns one.
bool Call(CASEngine& engine, AngelScript::asIScriptFunction* function, std::string* result)
{
    AngelScript::asIScriptContext* context = engine.GetContext();
    if (context == nullptr || context->Prepare(function) < 0)
        return false;
    const bool finished = engine.Run(context) == AngelScript::asEXECUTION_FINISHED;
    if (finished && result != nullptr)
        *result = *static_cast<std::string*>(context->GetAddressOfReturnValue());
    context->Unprepare();
    return finished;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::filesystem::create_directories(Root());
    std::atexit([] { std::error_code ignored; std::filesystem::remove_all(Root(), ignored); });
    CASEngine::SetSystemCommandEnabled(false);
    CASEngine& engine = Engine();
    engine.SetMessageLog(&Log());
    // The scratch folder only: never the user's real folders.
    engine.SetProductFoldersAllowed(false);
    engine.SetAllowedRoots({Root()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Velmo::CoreUtilities::CMemMessageLog& log = Log();
    log.ClearMessages();
    CASEngine& engine = Engine();
    if (freshEngineWanted || engine.GetEngine() == nullptr)
    {
        // The probe goes with the engine it was compiled on.
        if (probe != nullptr && engine.GetEngine() != nullptr)
            probe->Release();
        probe = nullptr;
        Check(engine.Create(&log, true, false));
        probe = CompileProbe(engine.GetEngine());
        Check(probe != nullptr);
    }
    freshEngineWanted = false;
    engine.DiscardModule();
    // Compiles (global initialisers with them) get more time than runs: an abandoned compile
    // costs the engine, and on a loaded machine a short text can take longer than a run's
    // budget to compile.
    engine.SetTimeBudget(CompileBudget);
    const bool built = engine.AddScriptSection("fuzz", text.c_str(), nullptr, 0) && engine.BuildModule(nullptr);
    engine.SetTimeBudget(RunBudget);
    if (built)
    {
        AngelScript::asIScriptModule* module = engine.GetContext() != nullptr
                                                   ? engine.GetEngine()->GetModule(nullptr, AngelScript::asGM_ONLY_IF_EXISTS)
                                                   : nullptr;
        if (AngelScript::asIScriptFunction* main = module != nullptr ? module->GetFunctionByDecl("void main()") : nullptr)
            Call(engine, main, nullptr);
    }
    else if (engine.GetEngine() != nullptr)
    {
        engine.DiscardModule();
        engine.SetTimeBudget(CompileBudget);
        std::unique_ptr<IASScript> body(engine.CompileScript(text.c_str(), nullptr, "fuzz", 0));
        engine.SetTimeBudget(RunBudget);
        if (body)
            body->Execute(nullptr);
    }
    engine.DiscardModule();
    engine.GarbageCollectFull();

    // An abandoned compile leaves the engine unusable by design, and what the input's globals
    // keep may leave no memory for another run: only an engine left within both must evaluate.
    // A run stopped for its time leaves the engine as it was (the probe shows it).
    for (const auto& entry : log.GetEntries())
        if (std::strstr(entry.text.GetCString(), CASEngine::CompileTooLargeText) != nullptr ||
            std::strstr(entry.text.GetCString(), CASEngine::MemoryExceededText) != nullptr)
        {
            freshEngineWanted = true;
            return 0;
        }
    if (engine.GetEngine() == nullptr)
    {
        freshEngineWanted = true;
        return 0;
    }
    // The probe is not timed: time the input used is paid back only while no script runs, so on
    // a loaded machine a timed probe could be stopped after a first microsecond.
    engine.SetTimeBudget(std::chrono::milliseconds(0));
    std::string result;
    Check(Call(engine, probe, &result) && result == "3");
    return 0;
}

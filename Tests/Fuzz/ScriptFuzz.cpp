// Compiles and runs arbitrary text as a script on the script engine, with "system" off,
// files confined to a scratch folder and a small time budget: first as a module whose
// "void main()" is called, else as the body of a function. Whatever the text, the run ends
// and the host lives; a fixed probe then still gives its result.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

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
        Check(engine.Create(&log, true, false));
    freshEngineWanted = false;
    engine.DiscardModule();
    engine.SetTimeBudget(std::chrono::milliseconds(20));
    if (engine.AddScriptSection("fuzz", text.c_str(), nullptr, 0) && engine.BuildModule(nullptr))
    {
        std::unique_ptr<IASScript> main(engine.CompileScript("main();", nullptr, "probe", 0));
        if (main)
            main->Execute(nullptr);
    }
    else if (engine.GetEngine() != nullptr)
    {
        engine.DiscardModule();
        std::unique_ptr<IASScript> body(engine.CompileScript(text.c_str(), nullptr, "fuzz", 0));
        if (body)
            body->Execute(nullptr);
    }
    engine.DiscardModule();
    engine.GarbageCollectFull();

    // An abandoned compile leaves the engine unusable by design, and what the input's globals
    // keep may leave no memory for another run: only an engine left within both must evaluate.
    for (const auto& entry : log.GetEntries())
        if (std::strstr(entry.text.GetCString(), "Script aborted: it ran longer than") != nullptr ||
            std::strstr(entry.text.GetCString(), CASEngine::CompileTooLargeText) != nullptr ||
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
    char* result = nullptr;
    Check(engine.EvaluateToString("return \"\" + (1 + 2);", result, nullptr));
    Check(result != nullptr && std::strcmp(result, "3") == 0);
    delete[] result;
    return 0;
}

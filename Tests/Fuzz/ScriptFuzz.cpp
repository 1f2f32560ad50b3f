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
    static std::string root = (std::filesystem::temp_directory_path() / "velmo-fuzz-script").string();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::filesystem::create_directories(Root());
    CASEngine::SetSystemCommandEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Velmo::CoreUtilities::CMemMessageLog log;
    CASEngine engine;
    engine.SetMessageLog(&log);
    // The scratch folder only: never the user's real folders.
    engine.SetProductFoldersAllowed(false);
    engine.SetAllowedRoots({Root()});
    Check(engine.Create(&log, true, false));
    engine.SetTimeBudget(std::chrono::milliseconds(20));
    if (engine.AddScriptSection("fuzz", text.c_str(), nullptr, 0) && engine.BuildModule(nullptr))
    {
        std::unique_ptr<IASScript> main(engine.CompileScript("main();", nullptr, "probe", 0));
        if (main)
            main->Execute(nullptr);
    }
    else
    {
        engine.Create(&log, true, false);
        std::unique_ptr<IASScript> body(engine.CompileScript(text.c_str(), nullptr, "fuzz", 0));
        if (body)
            body->Execute(nullptr);
    }
    engine.GarbageCollectFull();

    // An abandoned compile leaves the engine unusable by design, and what the input's globals
    // keep may leave no memory for another run: only an engine left within both must evaluate.
    for (const auto& entry : log.GetEntries())
        if (std::strstr(entry.text.GetCString(), "Script aborted: it ran longer than") != nullptr ||
            std::strstr(entry.text.GetCString(), CASEngine::CompileTooLargeText) != nullptr ||
            std::strstr(entry.text.GetCString(), CASEngine::MemoryExceededText) != nullptr)
            return 0;
    // The probe is not timed: time the input used is paid back only while no script runs, so on
    // a loaded machine a timed probe could be stopped after a first microsecond.
    engine.SetTimeBudget(std::chrono::milliseconds(0));
    char* result = nullptr;
    Check(engine.EvaluateToString("return \"\" + (1 + 2);", result, nullptr));
    Check(result != nullptr && std::strcmp(result, "3") == 0);
    delete[] result;
    return 0;
}

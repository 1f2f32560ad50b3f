#pragma once
// Runs a function body returning string on the product's script engine, for tests.
#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <chrono>
#include <string>
#include <thread>

namespace Velmo::Tests
{

// What EvaluateScript gives for a body that did not compile or did not finish.
inline constexpr char EvaluationFailed[] = "<failed>";

// The string `body` returns; EvaluationFailed when it did not compile or did not finish.
inline std::string EvaluateScript(AngelScriptEngine::CASEngine& engine, const std::string& body)
{
    char* text = nullptr;
    if (!engine.EvaluateToString(body.c_str(), text, nullptr))
        return EvaluationFailed;
    std::string result(text);
    delete[] text;
    return result;
}

// Until the script thread in the global `thread` has ended, looked at through `run` (a body's
// result, as EvaluateScript gives it) every 10 ms for at most 60 s, a sanitizer build on a busy
// machine; what isRunning() said last. A look that did not finish says nothing: while the
// thread runs, a busy machine may keep its turn from the look past the look's share of the
// budget, and the look is taken again.
template <class Run>
std::string ScriptThreadRunningAfter(Run run, const std::string& thread)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string running = "true";
    while ((running == "true" || running == EvaluationFailed) && std::chrono::steady_clock::now() < limit)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running = run("return \"\" + " + thread + ".isRunning();");
    }
    return running;
}

} // namespace Velmo::Tests

#pragma once
// Runs a function body returning string on the product's script engine, for tests.
#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <string>

namespace Velmo::Tests
{

// The string `body` returns; "<failed>" when it did not compile or did not finish.
inline std::string EvaluateScript(AngelScriptEngine::CASEngine& engine, const std::string& body)
{
    char* text = nullptr;
    if (!engine.EvaluateToString(body.c_str(), text, nullptr))
        return "<failed>";
    std::string result(text);
    delete[] text;
    return result;
}

} // namespace Velmo::Tests

#pragma once

// The script interfaces that the script engine registers into each engine it creates (XML,
// UTF-8, stop watch, threads) or on first import of their namespace (graphics, OpenGL,
// keyboard and mouse). Each returns false for a null engine; otherwise true, whatever the
// engine answered to the single registrations.

#include <chrono>

namespace AngelScript
{
class asIScriptEngine;
class asIScriptContext;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// "string", a std::string whose growth counts against the run's memory; then, once the array
// type exists, its split and join.
bool RegisterStringAPI(AngelScript::asIScriptEngine* engine);
bool RegisterStringArrayAPI(AngelScript::asIScriptEngine* engine);
// "throw" and "getExceptionInfo" (needs "string").
bool RegisterExceptionAPI(AngelScript::asIScriptEngine* engine);
bool RegisterXmlAPI(AngelScript::asIScriptEngine* engine);
bool RegisterUtf8API(AngelScript::asIScriptEngine* engine);
bool RegisterStopWatchAPI(AngelScript::asIScriptEngine* engine);
bool RegisterThreadAPI(AngelScript::asIScriptEngine* engine);
// Waits up to `limit` for the script thread runs on `engine` to end (true when none is left).
// The engine's owner calls it once it has stopped the engine: each run's loops and waits then
// end within a few milliseconds, and the run releases what it held before it counts itself out.
bool EndScriptThreads(AngelScript::asIScriptEngine* engine, std::chrono::milliseconds limit);
// The line callback of script thread runs (their time and memory budgets, and the stop when
// the engine's owner lets it go); for any context that runs on a script thread.
void ScriptThreadLineCallback(AngelScript::asIScriptContext* context, void* unused);
// "Ve::Graphics"
bool RegisterGraphicsAPI(AngelScript::asIScriptEngine* engine);
// "OpenGL"
bool RegisterOpenGLAPI(AngelScript::asIScriptEngine* engine);
// "Ve::GUI": the "Ve::Keyboard" and "Ve::Mouse" namespaces.
bool RegisterInputAPI(AngelScript::asIScriptEngine* engine);

} // namespace Velmo::AngelScriptEngine

// Stand-ins for the script interfaces that other branches provide.
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"

namespace Velmo::AngelScriptEngine
{

// The engine is only tested for null and nothing is registered on it, so true does not mean that
// scripts can use the interface.
bool RegisterXmlAPI(AngelScript::asIScriptEngine* engine)
{
    return engine != nullptr;
}

bool RegisterUtf8API(AngelScript::asIScriptEngine* engine)
{
    return engine != nullptr;
}

bool RegisterStopWatchAPI(AngelScript::asIScriptEngine* engine)
{
    return engine != nullptr;
}

bool RegisterGraphicsAPI(AngelScript::asIScriptEngine* engine)
{
    return engine != nullptr;
}

bool RegisterOpenGLAPI(AngelScript::asIScriptEngine* engine)
{
    return engine != nullptr;
}

// Like the functions above, false only for a null engine.
bool RegisterInputAPI(AngelScript::asIScriptEngine* engine)
{
    return engine != nullptr;
}

} // namespace Velmo::AngelScriptEngine

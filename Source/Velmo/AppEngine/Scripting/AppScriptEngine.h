#pragma once

#include "Velmo/Core/Disconnect.h"

namespace Velmo::Core
{
class ICommand;
class IMessageLog;
} // namespace Velmo::Core

namespace Velmo::AppEngine
{

class IConstAppObjectsDictionary;
class ICustomWidget;
class ICustomWidgetHost;
class CSkinMemoryBudget;

// A skin's script engine; the skin model disconnects it with its other connections.
//
// The model build and the script tags reach the engine through the operations below. An
// engine that does not override one of them has nothing to compile (the build steps
// succeed) and takes no script (the source, file, class and command requests fail).
class IAppScriptEngine : public virtual Core::IDisconnect
{
public:
    // Where the skin's scripts come from: the skin file (empty for a skin loaded from text)
    // and the folder that relative paths start from. Only skins from files may run
    // "system"; scripts reach files below the skin's folder. The first call counts.
    virtual void SetSkinFile(const char* skinFile, const char* baseFolder) {}
    // The skin's memory budget, which what the scripts keep charges too (not owned; the
    // model sets it again before it goes). Null: a budget of the engine's own.
    virtual void SetMemoryBudget(CSkinMemoryBudget* budget) {}
    // Before the collections are built: the objects that scripts may use so far.
    virtual bool PreCompile(const IConstAppObjectsDictionary& objects, Core::IMessageLog* log) { return true; }
    // The model as scripts see it (the model's script objects); the build passes 0.
    virtual bool BuildScriptModel(const IConstAppObjectsDictionary& scriptObjects, int flag) { return true; }
    virtual bool CompileScripts(Core::IMessageLog* log) { return true; }
    virtual bool AddScriptFile(const char* path, Core::IMessageLog* log) { return false; }
    // `name` names the source in the engine's messages; `firstLine` is its first line's
    // number in the file it comes from.
    virtual bool AddScriptSource(const char* name, const char* text, Core::IMessageLog* log, int firstLine)
    {
        return false;
    }
    // Scripts see the model object `objectId` as an instance of the script class.
    virtual bool SetObjectClass(const char* objectId, const char* className) { return false; }
    // Makes the script interface of a namespace ("Ve::Graphics", "OpenGL", "Ve::GUI") known
    // to the engine's scripts, once; false for a namespace the engine does not have.
    virtual bool ImportNamespace(const char* name) { return false; }
    // A command running `text` (for the object `objectId`, may be null), or null.
    virtual Core::ICommand* AddScriptCommand(const char* text, const char* objectId, const char* path, int line)
    {
        return nullptr;
    }
    // The light widget that hosts a custom widget element's widget, taking the widget over;
    // null (the caller keeps the widget) when the engine hosts none.
    virtual ICustomWidgetHost* CreateCustomWidgetHost(ICustomWidget* widget) { return nullptr; }
};

// Options handed to the factory, in this order.
struct SAppScriptEngineOptions
{
    bool justInTimeCompiler = true;
    bool garbageCollector = true;
};

// Makes the script engine of a skin model (owned by the model), or null.
class IAppScriptEngineFactory
{
public:
    virtual IAppScriptEngine* CreateScriptEngine(const SAppScriptEngineOptions* options) = 0;
    virtual ~IAppScriptEngineFactory() = default;
};

} // namespace Velmo::AppEngine

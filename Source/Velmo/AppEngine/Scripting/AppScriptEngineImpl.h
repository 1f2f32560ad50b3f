#pragma once

// The script engine of a skin model: one CASEngine plus the script model, where every model
// object of the skin is a script object reachable by its id (a param "gain" is the global
// "gain", "eq.low.freq" is "eq.low.freq", the elements of collection "list" are "list[i]").
// Object structures become generated script classes in namespace "Ve"; identical structures
// share one class.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ASGroupProxy.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/Core/Command.h"

namespace AngelScript
{
class CScriptHandle;
}

namespace Velmo::Runtime
{
class IConstDynamicObjectsDictionary;
}

namespace Velmo::AppEngineAngelScript
{

class CASProxyScope;

class CASAppScriptEngine : public virtual AppEngine::IAppScriptEngine, public IASScriptObjects
{
public:
    class CPendingCommand;
    struct SNode;

    CASAppScriptEngine();
    CASAppScriptEngine(const CASAppScriptEngine&) = delete;
    CASAppScriptEngine& operator=(const CASAppScriptEngine&) = delete;
    ~CASAppScriptEngine() override;

    // Creates the engine, registers the "Ve" types, "getObjectById" and "Ve::GUI". False
    // (and no engine) when any of it fails.
    bool Initialize(const AppEngine::SAppScriptEngineOptions* options);

    // IAppScriptEngine
    void SetSkinFile(const char* skinFile, const char* baseFolder) override;
    void SetMemoryBudget(AppEngine::CSkinMemoryBudget* budget) override { engine.SetMemoryBudget(budget); }
    bool PreCompile(const AppEngine::IConstAppObjectsDictionary& objects, Core::IMessageLog* log) override;
    bool BuildScriptModel(const AppEngine::IConstAppObjectsDictionary& scriptObjects, int flag) override;
    bool CompileScripts(Core::IMessageLog* log) override;
    bool AddScriptFile(const char* path, Core::IMessageLog* log) override;
    bool AddScriptSource(const char* name, const char* text, Core::IMessageLog* log, int firstLine) override;
    bool SetObjectClass(const char* objectId, const char* className) override;
    Core::ICommand* AddScriptCommand(const char* text, const char* objectId, const char* path, int line) override;
    bool ImportNamespace(const char* name) override { return name != nullptr && engine.ImportNamespace(name); }
    // A light widget hosting the custom widget (taken over; null for a null widget).
    AppEngine::ICustomWidgetHost* CreateCustomWidgetHost(AppEngine::ICustomWidget* widget) override;
    void Disconnect() override;

    // IASScriptObjects
    AngelScript::asIScriptEngine* GetScriptEngine() override { return engine.GetEngine(); }
    Runtime::IDynamicObject* FindObjectById(const char* id) override;
    void GetObjectByModelObject(Runtime::IDynamicObject* object, AngelScript::CScriptHandle& handle) override;

    // The script object registered for `id` (a top-level id or a dotted path), or empty.
    void GetObjectByPath(const std::string& id, AngelScript::CScriptHandle& handle);
    AngelScriptEngine::CASEngine& GetASEngine() { return engine; }

    // The code of a snippet for the object `thisName`: every word "this" becomes the name.
    static std::string ReplaceThis(const std::string& code, const std::string& thisName);

private:
    struct SMember
    {
        int count;
        std::string typeName;
        std::string name;
    };

    void ForgetCommand(CPendingCommand* command);
    void BuildTree(SNode& root, const Runtime::IConstDynamicObjectsDictionary& objects);
    std::pair<std::string, int> BuildScriptClass(SNode& node, Core::IMessageLog* log);
    void RegisterScriptModelClass(int kind, const std::string& className, const char* nameSpace,
                                  const std::vector<SMember>& members, const std::string& elementType);
    void CreateGlobals(SNode& root, Core::IMessageLog* log);
    void* CreateScriptObject(SNode& node, CASProxyScope& scope, Core::IMessageLog* log);
    void UpdateObjects(SNode& node, CASProxyScope& scope, void* object);
    void ReleaseRootScope();
    void OnCollectionChangeBegin();
    void OnCollectionChangeEnd();

    int classCounter = 0;
    std::unordered_map<std::string, std::string> globalTypes;
    std::unordered_map<std::string, int> elementCounts;
    std::unordered_map<std::string, std::string> classNames;
    std::unordered_map<std::string, std::string> classSignatures;
    std::unordered_map<std::string, std::string> userClasses;
    AngelScriptEngine::CASEngine engine;
    CASProxyScope* rootScope = nullptr;
    int rootObjectCount = 0;
    const Runtime::IConstDynamicObjectsDictionary* objects = nullptr;
    int collectionChangeDepth = 0;
    Core::TCommand<CASAppScriptEngine> changeBeginCommand;
    Core::TCommand<CASAppScriptEngine> changeEndCommand;
    struct SPending
    {
        std::string code;
        std::string sectionName;
        int lineOffset;
        CPendingCommand* command;
    };
    std::vector<SPending> pending;
    std::unordered_map<const void*, std::size_t> slotCounts; // handle slots of each block
    std::map<std::string, void*> globalObjects;              // registered globals, kept across builds
    bool built = false;
    bool skinFileSet = false;
};

// Makes initialized CASAppScriptEngines; one process-wide instance serves every skin model.
class CASAppScriptEngineFactory : public AppEngine::IAppScriptEngineFactory
{
public:
    AppEngine::IAppScriptEngine* CreateScriptEngine(const AppEngine::SAppScriptEngineOptions* options) override;
    static CASAppScriptEngineFactory& Instance();
};

} // namespace Velmo::AppEngineAngelScript

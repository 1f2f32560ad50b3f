#pragma once

// "Ve::ConstGroup" and "Ve::Group": named sets of model objects that scripts fill, empty,
// query, copy, save and load. The proxies keep the group's dynamic object and ask it for
// the interface they need at each call.

#include <string>

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"

namespace AngelScript
{
class asITypeInfo;
class CScriptArray;
class CScriptDictionary;
class CScriptHandle;
} // namespace AngelScript

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::AppEngineAngelScript
{

// What group proxies need of the app script engine: its script engine, its objects
// dictionary and the script objects it built. Same thread as the proxies.
class IASScriptObjects
{
public:
    virtual AngelScript::asIScriptEngine* GetScriptEngine() = 0;
    // The model object under `id` in the objects dictionary; null without a dictionary.
    virtual Runtime::IDynamicObject* FindObjectById(const char* id) = 0;
    // Sets `handle` to the script object of `object` (as "getObjectById" of the id it is
    // registered under gives it); leaves it empty when there is none.
    virtual void GetObjectByModelObject(Runtime::IDynamicObject* object, AngelScript::CScriptHandle& handle) = 0;

protected:
    ~IASScriptObjects() = default;
};

class CASConstObjectsGroupProxy : public CASProxyBase
{
public:
    // `group` answers "IConstObjectsGroup" (the caller checked); `engine` may be null.
    CASConstObjectsGroupProxy(CASProxyScope& scope, Runtime::IDynamicObject* group, IASScriptObjects* engine);

    void Disconnect() override { group = nullptr; }

    // Operations on a disconnected proxy raise "Dead object access" and give false, a null
    // handle or nothing; they never reach the model.
    bool SaveTo(AngelScript::CScriptDictionary& dictionary) const;
    AngelScript::CScriptHandle GetMember(const std::string& alias) const;
    AngelScript::CScriptArray* GetKeys() const;
    Runtime::IDynamicObject* GetObject() const { return group; }

protected:
    Runtime::IDynamicObject* group;
    IASScriptObjects* engine;
    AngelScript::asITypeInfo* stringArrayType;
};

class CASObjectsGroupProxy : public CASConstObjectsGroupProxy
{
public:
    // `group` answers "IObjectsGroup".
    CASObjectsGroupProxy(CASProxyScope& scope, Runtime::IDynamicObject* group, IASScriptObjects* engine);

    void Disconnect() override;

    bool LoadFrom(const AngelScript::CScriptDictionary& dictionary);
    // Copies the other group's value through an in-memory data object.
    CASObjectsGroupProxy& Assign(const CASConstObjectsGroupProxy& other);
    // The object with identifier `id` under `alias` (the id when empty); false when the
    // group, the id or the object is missing. The group's own answer is not returned.
    bool Add(const std::string& id, const std::string& alias);
    void Remove(const std::string& alias);

private:
    Runtime::IDynamicObject* writableGroup;
};

bool RegisterConstGroup(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);
bool RegisterGroup(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript

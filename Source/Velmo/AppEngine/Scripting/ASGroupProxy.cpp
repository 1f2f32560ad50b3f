/*
 * Gives scripts access to named sets of model objects and registers the methods they call. Each
 * operation tests a stored group pointer first, then asks the group's dynamic object for the
 * interface it needs, so a set that lacks one ability still serves the others. The writable class
 * keeps a second copy of the pointer for its changes, and Disconnect has to clear both. Saving and
 * loading go through the dictionary helpers shared with the property proxies, while lookups by
 * alias or id go through the script engine object given at construction.
 */
#include "Velmo/AppEngine/Scripting/ASGroupProxy.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scripthandle.h>

#include <memory>

#include "Velmo/AppEngine/Scripting/ASPropertyProxy.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;
namespace Ids = DataModel::InterfaceIds;

namespace
{

// The cast is not checked at run time, so `I` must be the very interface that `interfaceId` names.
// A null object gives null, which lets callers cover a disconnected group and a missing interface
// with one test.
template <class I>
I* GroupQuery(Runtime::IDynamicObject* object, const char* interfaceId)
{
    return object ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
}

} // namespace

// Stores the group as a raw pointer and takes no reference, so Disconnect must run before the
// group goes away.
CASConstObjectsGroupProxy::CASConstObjectsGroupProxy(CASProxyScope& scope, Runtime::IDynamicObject* group,
                                                     IASScriptObjects* engine)
    : CASProxyBase(scope), group(group), engine(engine), stringArrayType(nullptr)
{
    kind = KindConstGroup;
    // Looked up once, for GetKeys. Without a script engine, or when "array<string>" is not
    // registered with it, the type stays null and GetKeys returns a null handle.
    if (AS::asIScriptEngine* scriptEngine = engine ? engine->GetScriptEngine() : nullptr)
        stringArrayType = scriptEngine->GetTypeInfoByDecl("array<string>");
}

bool CASConstObjectsGroupProxy::SaveTo(AS::CScriptDictionary& dictionary) const
{
    if (!group)
    {
        RaiseDeadObjectAccess();
        return false;
    }
    // A false from here comes without the dead-object exception: the group cannot serialize its
    // value, no script is running, or the serializer reported failure.
    return SaveValueToDictionary(group, dictionary);
}

AS::CScriptHandle CASConstObjectsGroupProxy::GetMember(const std::string& alias) const
{
    AS::CScriptHandle handle;
    if (!group)
    {
        RaiseDeadObjectAccess();
        return handle;
    }
    auto* content = GroupQuery<DataModel::IConstObjectsGroup>(group, Ids::ConstObjectsGroup);
    // These cases give an empty handle and no exception, as does an alias that is not found below,
    // so a script has to test the handle before using it.
    if (!content || alias.empty() || !engine)
        return handle;
    // The group holds model objects, which scripts cannot use directly. The engine puts the
    // matching script object in the handle.
    if (Runtime::IDynamicObject* member = content->GetContent().Find(alias.c_str()))
        engine->GetObjectByModelObject(member, handle);
    return handle;
}

AS::CScriptArray* CASConstObjectsGroupProxy::GetKeys() const
{
    if (!group)
    {
        RaiseDeadObjectAccess();
        return nullptr;
    }
    auto* content = GroupQuery<DataModel::IConstObjectsGroup>(group, Ids::ConstObjectsGroup);
    if (!content || !stringArrayType)
        return nullptr;
    // The iterator belongs to this method; the smart pointer frees it on each way out.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(content->GetContent().CreateNamesIterator());
    if (!names)
        return nullptr;
    // The array is created at its final size, so the names are walked twice: three names give a
    // count of 3, an array of three empty strings, then writes to indexes 0 to 2.
    AS::asUINT count = 0;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
        ++count;
    AS::CScriptArray* keys = AS::CScriptArray::Create(stringArrayType, count);
    if (!keys)
        return nullptr;
    AS::asUINT index = 0;
    // The index test keeps the writes inside the array even if the second walk should yield more
    // names than the first.
    for (names->Begin(); !names->IsAtEnd() && index < count; names->Next(), ++index)
    {
        // A null name becomes an empty string, because assigning a null character pointer to a
        // std::string is undefined.
        const char* name = names->GetValue();
        *static_cast<std::string*>(keys->At(index)) = name ? name : "";
    }
    // The reference made by Create passes to the caller; it is not released here.
    return keys;
}

CASObjectsGroupProxy::CASObjectsGroupProxy(CASProxyScope& scope, Runtime::IDynamicObject* group,
                                           IASScriptObjects* engine)
    : CASConstObjectsGroupProxy(scope, group, engine), writableGroup(group)
{
    kind = KindGroup;
}

// Add, Remove and Assign test `writableGroup`, the other operations test `group`. Clearing just
// one would let some calls through to a group that is no longer valid.
void CASObjectsGroupProxy::Disconnect()
{
    CASConstObjectsGroupProxy::Disconnect();
    writableGroup = nullptr;
}

bool CASObjectsGroupProxy::LoadFrom(const AS::CScriptDictionary& dictionary)
{
    if (!group)
    {
        RaiseDeadObjectAccess();
        return false;
    }
    return LoadValueFromDictionary(group, dictionary);
}

CASObjectsGroupProxy& CASObjectsGroupProxy::Assign(const CASConstObjectsGroupProxy& other)
{
    // A disconnected source yields a null object here, so a dead proxy on either side, or a
    // missing interface, ends in the same exception.
    auto* serialize = GroupQuery<Serialization::IValueSerialize>(other.GetObject(), Ids::ValueSerialize);
    auto* deserialize = GroupQuery<Serialization::IValueDeSerialize>(writableGroup, Ids::ValueDeSerialize);
    if (!serialize || !deserialize)
    {
        RaiseDeadObjectAccess();
        return *this;
    }
    // The source is read completely before the target is written, so assigning a group to itself
    // works from a finished copy. If serializing fails, the target is left as it was.
    Serialization::CMemDataObject value;
    if (serialize->SerializeValue(value))
        deserialize->DeSerializeValue(value);
    return *this;
}

bool CASObjectsGroupProxy::Add(const std::string& id, const std::string& alias)
{
    if (!writableGroup)
    {
        RaiseDeadObjectAccess();
        return false;
    }
    auto* members = GroupQuery<DataModel::IObjectsGroup>(writableGroup, Ids::ObjectsGroup);
    if (!members || id.empty() || !engine)
        return false;
    Runtime::IDynamicObject* object = engine->FindObjectById(id.c_str());
    if (!object)
        return false;
    // With id "cam1", an empty alias stores the object under "cam1", while the alias "main" stores
    // it under "main".
    members->AddObject(alias.empty() ? id.c_str() : alias.c_str(), object);
    return true;
}

void CASObjectsGroupProxy::Remove(const std::string& alias)
{
    if (!writableGroup)
    {
        RaiseDeadObjectAccess();
        return;
    }
    auto* members = GroupQuery<DataModel::IObjectsGroup>(writableGroup, Ids::ObjectsGroup);
    // An empty alias is ignored without an exception.
    if (members && !alias.empty())
        members->RemoveObject(alias.c_str());
}

bool RegisterConstGroup(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    // The type name is a parameter so that the same methods can be put on a differently named
    // type. The library cannot compare a declaration with the C++ function behind it, so the two
    // must be changed together.
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASConstObjectsGroupProxy;
        script.RegisterObjectMethod(name, "bool SaveTo(dictionary&)const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::SaveTo>::Call)), AS::asCALL_CDECL_OBJFIRST);
        // "ref@" can hold an object of any script type, which one index operator needs when
        // members differ in type.
        script.RegisterObjectMethod(name, "ref@ opIndex(const string &in)const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::GetMember>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "array<string> @getKeys() const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::GetKeys>::Call)), AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "ConstGroup", RegisterObject, methods);
}

bool RegisterGroup(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASObjectsGroupProxy;
        script.RegisterObjectMethod(name, "bool LoadFrom(const dictionary&)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::LoadFrom>::Call)), AS::asCALL_CDECL_OBJFIRST);
        // Takes the read-only type, so a writable group can be filled from a group that scripts
        // may not change.
        script.RegisterObjectMethod(name, "Ve::Group &opAssign(const Ve::ConstGroup & )",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::Assign>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "bool add(const string &in id,const string &in alias)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::Add>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "void remove(const string &in alias)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::Remove>::Call)), AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "Group", RegisterConstGroup, methods);
}

} // namespace Velmo::AppEngineAngelScript

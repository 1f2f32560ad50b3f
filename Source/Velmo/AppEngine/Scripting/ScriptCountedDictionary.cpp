/*
 * Wraps the add-on's dictionary and its values so that script calls which copy values are checked
 * against the reference limit. RegisterCountedScriptDictionary stores the limit with the engine,
 * has the add-on set up its type cache out of scripts' sight, then registers both script types.
 * Calls that may add references go through the free functions here, which ask Counts and then
 * forward to the add-on's class. Assignment and set ask before they change anything, while the
 * initialisation list and getKeys build their result first and release it when refused. Calls that
 * only move numbers, or only read or delete, skip the check.
 */
#include "Velmo/AppEngine/Scripting/ScriptCountedDictionary.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

#include <new>
#include <string>

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;
using AS::CScriptDictionary;
using AS::CScriptDictValue;
using Counts = CScriptReferenceCounts;

// The add-on's dictionary finds the types it makes its objects and key arrays of in a cache
// that only the add-on's own registration sets up. That registration is made once under this
// namespace with an access mask no module has, so no script reaches its types; this one's
// objects are made by the same class and collected through the same behaviours.
constexpr const char* AddOnNamespace = "VelmoAddOnDictionary";
// A module sees a registered entity only when their access masks share a bit, and 0 shares none.
constexpr AS::asDWORD NoModuleAccess = 0;

AS::asIScriptEngine* RunningEngine()
{
    // The active context belongs to the calling thread, so this is null when no script is running
    // on it. Callers must handle null.
    AS::asIScriptContext* running = AS::asGetActiveContext();
    return running != nullptr ? running->GetEngine() : nullptr;
}

// True (and the run told to stop) when copying every value of `source` in one call would pass
// the limit: each value's handles are counted once per value copied that may hold one, an
// upper bound that needs no table of which values share a target.
bool RefuseCopiesOfEntries(AS::asIScriptEngine* engine, const CScriptDictionary& source)
{
    // With no running engine or a call limit of 0 the copy goes ahead unchecked.
    if (engine == nullptr || Counts::CallLimit(engine) == 0)
        return false;
    // Counts the entries whose type id marks an object, handles included. Numbers carry none of
    // these bits and add no references.
    unsigned objects = 0;
    for (const auto& entry : source)
        if ((entry.GetTypeId() & AS::asTYPEID_MASK_OBJECT) != 0)
            ++objects;
    if (objects == 0)
        return false;
    // Each value is asked about as if it were copied `objects` times. With three handles and two
    // ints, `objects` is 3: if all three handles share one target it gains exactly 3, and if the
    // targets differ each gains 1, still within the 3 asked for.
    for (const auto& entry : source)
        if (Counts::RefuseCopies(engine, entry.GetTypeId(), entry.GetAddressOfValue(), objects))
            return true;
    return false;
}

// Generic convention, because it hands over the engine that Create needs. The reference Create
// returns passes to the script through the return location.
void DictionaryFactory(AS::asIScriptGeneric* call)
{
    *static_cast<CScriptDictionary**>(call->GetAddressOfReturnLocation()) = CScriptDictionary::Create(call->GetEngine());
}

// An initialisation list is as long as the text that writes it, far below the library's count
// in one call; what it made is checked afterwards and dropped when past the limit.
CScriptDictionary* DictionaryFromList(AS::asBYTE* list)
{
    CScriptDictionary* made = CScriptDictionary::Create(list);
    AS::asIScriptEngine* engine = RunningEngine();
    if (made == nullptr || engine == nullptr)
        return made;
    // The values are already held by the new dictionary, so this asks about references that exist
    // (RefuseHeld), not about copies still to come (RefuseCopies).
    for (const auto& entry : *made)
        if (Counts::RefuseHeld(engine, entry.GetTypeId(), entry.GetAddressOfValue()))
        {
            // Drops the only reference to the new dictionary, which frees it and gives back the
            // references its values took.
            made->Release();
            return nullptr;
        }
    return made;
}

CScriptDictionary& DictionaryAssign(const CScriptDictionary& other, CScriptDictionary* self)
{
    // Self-assignment is skipped before the count, since it would add nothing yet could be
    // refused. A refused copy leaves `self` as it was.
    if (&other != self && !RefuseCopiesOfEntries(RunningEngine(), other))
        *self = other;
    return *self;
}

// `value` points at the script's variable and `typeId` tells its type, which is how the library
// passes a `?&in` argument. One copy is stored, so the count asked for is 1.
void DictionarySet(const std::string& key, void* value, int typeId, CScriptDictionary* self)
{
    AS::asIScriptEngine* engine = RunningEngine();
    if (engine == nullptr || !Counts::RefuseCopies(engine, typeId, value, 1))
        self->Set(key, value, typeId);
}

AS::CScriptArray* DictionaryKeys(const CScriptDictionary* self)
{
    AS::CScriptArray* keys = self->GetKeys();
    if (keys == nullptr)
        return nullptr;
    // The engine comes from the array's own type, so this check does not depend on a running
    // context.
    const AS::asITypeInfo* type = keys->GetArrayObjectType();
    if (Counts::RefuseHeld(type->GetEngine(), type->GetTypeId(), keys))
    {
        keys->Release();
        return nullptr;
    }
    return keys;
}

// The library supplies raw memory for a value type, so the object is built in place.
void ValueConstruct(CScriptDictValue* self)
{
    new (self) CScriptDictValue();
}

// Called where no script runs too (a global's or a collected object's value): the engine
// comes with the call.
void ValueDestruct(AS::asIScriptGeneric* call)
{
    auto* self = static_cast<CScriptDictValue*>(call->GetObject());
    // FreeValue must run before the destructor: releasing a held object takes the engine, and a
    // destructor cannot be given one.
    self->FreeValue(call->GetEngine());
    self->~CScriptDictValue();
}

CScriptDictValue& ValueAssignValue(const CScriptDictValue& other, CScriptDictValue* self)
{
    AS::asIScriptEngine* engine = RunningEngine();
    // Set frees the old value before storing the new one, so assigning a value to itself must be
    // kept out. The cast is needed only because Set takes a non-const reference.
    if (engine != nullptr && &other != self &&
        !Counts::RefuseCopies(engine, other.GetTypeId(), other.GetAddressOfValue(), 1))
        self->Set(engine, const_cast<CScriptDictValue&>(other));
    return *self;
}

// Serves both the value and the handle assignment from any type. When refused, or with no engine
// running, the old value stays and `self` is still returned, because the script expects a
// reference.
CScriptDictValue& ValueAssign(void* value, int typeId, CScriptDictValue* self)
{
    AS::asIScriptEngine* engine = RunningEngine();
    if (engine != nullptr && !Counts::RefuseCopies(engine, typeId, value, 1))
        self->Set(engine, value, typeId);
    return *self;
}

// A number holds no references, so no count is asked for here or in ValueAssignInt.
CScriptDictValue& ValueAssignDouble(double value, CScriptDictValue* self)
{
    if (AS::asIScriptEngine* engine = RunningEngine())
        self->Set(engine, value);
    return *self;
}

CScriptDictValue& ValueAssignInt(AS::asINT64 value, CScriptDictValue* self)
{
    if (AS::asIScriptEngine* engine = RunningEngine())
        self->Set(engine, value);
    return *self;
}

// Both opCast and opConv are declared void, so the result of Get is dropped. With no engine
// running, `out` is left untouched.
void ValueGet(void* out, int typeId, const CScriptDictValue* self)
{
    if (AS::asIScriptEngine* engine = RunningEngine())
        self->Get(engine, out, typeId);
}

AS::asINT64 ValueToInt(const CScriptDictValue* self)
{
    // This 0 is the result when no engine is running or when Get cannot convert what is stored,
    // such as an object.
    AS::asINT64 value = 0;
    if (AS::asIScriptEngine* engine = RunningEngine())
        self->Get(engine, value);
    return value;
}

// Get converts between the number types, so a stored int64 of 3 comes back as 3.0. As in
// ValueToInt, 0 is returned when nothing is written.
double ValueToDouble(const CScriptDictValue* self)
{
    double value = 0;
    if (AS::asIScriptEngine* engine = RunningEngine())
        self->Get(engine, value);
    return value;
}

// One row of a method table. The declaration must match the function's parameters and convention,
// since the library builds the native call from it: a `?` parameter arrives as a pointer and a
// type id, and under the object-last convention `self` follows the others.
struct SRegistration
{
    const char* declaration;
    AS::asSFuncPtr function;
    AS::asDWORD convention;
};

// Registers the add-on's own types where no script sees them, for its cache.
int RegisterAddOnUnseen(AS::asIScriptEngine* engine)
{
    // Copied into a string so that it stays usable after the default namespace changes.
    const std::string previous = engine->GetDefaultNamespace() != nullptr ? engine->GetDefaultNamespace() : "";
    int r = engine->SetDefaultNamespace(AddOnNamespace);
    // The setter returns the old mask, which is put back below. Without that, whatever is
    // registered later would be hidden from modules too.
    const AS::asDWORD previousMask = engine->SetDefaultAccessMask(NoModuleAccess);
    // Skipped if the namespace could not be set, as the add-on's types would then take the names
    // the counted types need.
    if (r >= 0)
        AS::RegisterScriptDictionary(engine);
    engine->SetDefaultAccessMask(previousMask);
    const int restored = engine->SetDefaultNamespace(previous.c_str());
    // The first failure is reported: setting the namespace, else restoring it.
    return r < 0 ? r : restored;
}

} // namespace

bool RegisterCountedScriptDictionary(AS::asIScriptEngine* engine, int limit, ReferenceRefusalHandler refused)
{
    CScriptReferenceCounts::SetCallLimit(engine, limit, refused);
    // Holds the last failure. Results of 0 or more, such as function ids, count as success and do
    // not clear an earlier error, so registration runs on to the end and still returns false.
    int r = 0;
    auto add = [&r](int result) {
        if (result < 0)
            r = result;
    };
    add(RegisterAddOnUnseen(engine));

    constexpr AS::asDWORD This = AS::asCALL_THISCALL;
    constexpr AS::asDWORD Last = AS::asCALL_CDECL_OBJLAST;
    const char* const value = "dictionaryValue";
    // Registered before "dictionary", whose opIndex names it. The as-handle flag lets scripts
    // assign handles to it, which leads to opHndlAssign.
    add(engine->RegisterObjectType(value, sizeof(CScriptDictValue),
                                   AS::asOBJ_VALUE | AS::asOBJ_ASHANDLE | AS::asOBJ_GC |
                                       AS::asGetTypeTraits<CScriptDictValue>()));
    add(engine->RegisterObjectBehaviour(value, AS::asBEHAVE_CONSTRUCT, "void f()", AS::asFUNCTION(ValueConstruct), Last));
    add(engine->RegisterObjectBehaviour(value, AS::asBEHAVE_DESTRUCT, "void f()", AS::asFUNCTION(ValueDestruct),
                                        AS::asCALL_GENERIC));
    // A value type has no reference count or collector flag of its own. These two behaviours let
    // the collector follow, and break, cycles that pass through a value inside another object.
    add(engine->RegisterObjectBehaviour(value, AS::asBEHAVE_ENUMREFS, "void f(int&in)",
                                        AS::asMETHOD(CScriptDictValue, EnumReferences), This));
    add(engine->RegisterObjectBehaviour(value, AS::asBEHAVE_RELEASEREFS, "void f(int&in)",
                                        AS::asMETHOD(CScriptDictValue, FreeValue), This));
    const SRegistration valueMethods[] = {
        {"dictionaryValue &opAssign(const dictionaryValue &in)", AS::asFUNCTION(ValueAssignValue), Last},
        // A handle assignment stores what it is given, as a value assignment does.
        {"dictionaryValue &opHndlAssign(const ?&in)", AS::asFUNCTION(ValueAssign), Last},
        {"dictionaryValue &opHndlAssign(const dictionaryValue &in)", AS::asFUNCTION(ValueAssignValue), Last},
        {"dictionaryValue &opAssign(const ?&in)", AS::asFUNCTION(ValueAssign), Last},
        {"dictionaryValue &opAssign(double)", AS::asFUNCTION(ValueAssignDouble), Last},
        {"dictionaryValue &opAssign(int64)", AS::asFUNCTION(ValueAssignInt), Last},
        {"void opCast(?&out)", AS::asFUNCTION(ValueGet), Last},
        {"void opConv(?&out)", AS::asFUNCTION(ValueGet), Last},
        {"int64 opConv()", AS::asFUNCTION(ValueToInt), Last},
        {"double opConv()", AS::asFUNCTION(ValueToDouble), Last},
    };
    for (const SRegistration& method : valueMethods)
        add(engine->RegisterObjectMethod(value, method.declaration, method.function, method.convention));

    const char* const type = "dictionary";
    add(engine->RegisterObjectType(type, sizeof(CScriptDictionary), AS::asOBJ_REF | AS::asOBJ_GC));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_FACTORY, "dictionary@ f()", AS::asFUNCTION(DictionaryFactory),
                                        AS::asCALL_GENERIC));
    // The pattern accepts any number of key and value pairs, such as {{"a", 1}, {"b", 2}}, and the
    // one argument is the buffer that holds them.
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_LIST_FACTORY, "dictionary @f(int &in) {repeat {string, ?}}",
                                        AS::asFUNCTION(DictionaryFromList), AS::asCALL_CDECL));
    // A collected reference type needs all seven behaviours from here to ReleaseAllReferences.
    // They go straight to the class, which keeps the count and the flag.
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_ADDREF, "void f()", AS::asMETHOD(CScriptDictionary, AddRef),
                                        This));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_RELEASE, "void f()", AS::asMETHOD(CScriptDictionary, Release),
                                        This));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_GETREFCOUNT, "int f()",
                                        AS::asMETHOD(CScriptDictionary, GetRefCount), This));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_SETGCFLAG, "void f()",
                                        AS::asMETHOD(CScriptDictionary, SetGCFlag), This));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_GETGCFLAG, "bool f()",
                                        AS::asMETHOD(CScriptDictionary, GetGCFlag), This));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_ENUMREFS, "void f(int&in)",
                                        AS::asMETHOD(CScriptDictionary, EnumReferences), This));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_RELEASEREFS, "void f(int&in)",
                                        AS::asMETHOD(CScriptDictionary, ReleaseAllReferences), This));
    using Get = bool (CScriptDictionary::*)(const std::string&, void*, int) const;
    using GetInt = bool (CScriptDictionary::*)(const std::string&, AS::asINT64&) const;
    using GetDouble = bool (CScriptDictionary::*)(const std::string&, double&) const;
    using SetInt = void (CScriptDictionary::*)(const std::string&, const AS::asINT64&);
    using SetDouble = void (CScriptDictionary::*)(const std::string&, const double&);
    using At = CScriptDictValue* (CScriptDictionary::*)(const std::string&);
    using AtConst = const CScriptDictValue* (CScriptDictionary::*)(const std::string&) const;
    // The number overloads of set and get call the class directly, as numbers add no references.
    // The casts through Get, SetInt and the rest pick one overload by its signature. A write such
    // as d["a"] = x goes through opIndex and then the dictionaryValue assignments, where its check
    // takes place.
    const SRegistration methods[] = {
        {"dictionary &opAssign(const dictionary &in)", AS::asFUNCTION(DictionaryAssign), Last},
        {"void set(const string &in, const ?&in)", AS::asFUNCTION(DictionarySet), Last},
        {"bool get(const string &in, ?&out) const", AS::asSMethodPtr<sizeof(Get)>::Convert(Get(&CScriptDictionary::Get)),
         This},
        {"void set(const string &in, const int64&in)",
         AS::asSMethodPtr<sizeof(SetInt)>::Convert(SetInt(&CScriptDictionary::Set)), This},
        {"bool get(const string &in, int64&out) const",
         AS::asSMethodPtr<sizeof(GetInt)>::Convert(GetInt(&CScriptDictionary::Get)), This},
        {"void set(const string &in, const double&in)",
         AS::asSMethodPtr<sizeof(SetDouble)>::Convert(SetDouble(&CScriptDictionary::Set)), This},
        {"bool get(const string &in, double&out) const",
         AS::asSMethodPtr<sizeof(GetDouble)>::Convert(GetDouble(&CScriptDictionary::Get)), This},
        {"bool exists(const string &in) const", AS::asMETHOD(CScriptDictionary, Exists), This},
        {"bool isEmpty() const", AS::asMETHOD(CScriptDictionary, IsEmpty), This},
        {"uint getSize() const", AS::asMETHOD(CScriptDictionary, GetSize), This},
        {"bool delete(const string &in)", AS::asMETHOD(CScriptDictionary, Delete), This},
        {"void deleteAll()", AS::asMETHOD(CScriptDictionary, DeleteAll), This},
        {"array<string> @getKeys() const", AS::asFUNCTION(DictionaryKeys), Last},
        {"dictionaryValue &opIndex(const string &in)",
         AS::asSMethodPtr<sizeof(At)>::Convert(At(&CScriptDictionary::operator[])), This},
        {"const dictionaryValue &opIndex(const string &in) const",
         AS::asSMethodPtr<sizeof(AtConst)>::Convert(AtConst(&CScriptDictionary::operator[])), This},
    };
    for (const SRegistration& method : methods)
        add(engine->RegisterObjectMethod(type, method.declaration, method.function, method.convention));
    return r >= 0;
}

} // namespace Velmo::AngelScriptEngine

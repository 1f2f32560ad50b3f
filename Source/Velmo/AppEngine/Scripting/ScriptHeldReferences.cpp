/*
 * Follows the references held by a module's globals and by the variables of a running context, and
 * stops at the first count above the limit. Visit turns a typed address into an object, Reach
 * reads its count and queues it, and Drain takes queued objects one at a time while ReadContent
 * passes what they hold back to Reach. The excess text doubles as the stop flag: once it is set,
 * Reach returns at once and Drain drops its queue. Shared objects are remembered, so cycles end.
 */
#include "Velmo/AppEngine/Scripting/ScriptHeldReferences.h"

#include <angelscript.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scripthandle.h>

#include <cstring>

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// The registered containers whose content a walk reads.
enum class EHeldKind
{
    Other,
    Array,
    Dictionary,
    DictionaryValue,
    Any,
    Ref,
};

EHeldKind KindOf(const AS::asITypeInfo* type)
{
    const char* name = type->GetName();
    if (name == nullptr)
        return EHeldKind::Other;
    // Templates are told apart by flag before any name is compared: a plain type called "array" is
    // Other, and so is a template called "dictionary".
    if ((type->GetFlags() & AS::asOBJ_TEMPLATE) != 0)
        return std::strcmp(name, "array") == 0 ? EHeldKind::Array : EHeldKind::Other;
    if (std::strcmp(name, "dictionary") == 0)
        return EHeldKind::Dictionary;
    if (std::strcmp(name, "dictionaryValue") == 0)
        return EHeldKind::DictionaryValue;
    if (std::strcmp(name, "any") == 0)
        return EHeldKind::Any;
    if (std::strcmp(name, "ref") == 0)
        return EHeldKind::Ref;
    return EHeldKind::Other;
}

// The count of references of one of the registered containers.
int ContainerReferences(EHeldKind kind, void* object)
{
    switch (kind)
    {
    case EHeldKind::Array:
        return static_cast<AS::CScriptArray*>(object)->GetRefCount();
    case EHeldKind::Dictionary:
        return static_cast<AS::CScriptDictionary*>(object)->GetRefCount();
    case EHeldKind::Any:
        return static_cast<AS::CScriptAny*>(object)->GetRefCount();
    // Reach asks only about the three kinds above; a count of 1 would make FirstMeeting treat the
    // object as unshared.
    default:
        return 1;
    }
}

// The value an "any" holds, read in place: its own accessors copy a value out.
struct SAnyAccess : AS::CScriptAny
{
    // Naming the protected member through a derived class gives access to it, while the pointer's
    // type still belongs to CScriptAny. It therefore applies to a plain CScriptAny, and no
    // SAnyAccess object is ever needed.
    static constexpr auto Value = &SAnyAccess::value;
};

// The count of references of a counted object, read by taking one and giving it back: the
// count after taking it.
int ObjectCount(const AS::asIScriptObject* object)
{
    const int references = object->AddRef();
    object->Release();
    return references - 1;
}

// Works as ObjectCount does: for a function held 5 times AddRef gives 6, Release puts it back to
// 5, and 5 is returned.
int FunctionCount(const AS::asIScriptFunction* function)
{
    const int references = function->AddRef();
    function->Release();
    return references - 1;
}

} // namespace

CScriptHeldReferences::CScriptHeldReferences(AS::asIScriptEngine* engine, int limit) : engine(engine), limit(limit)
{
}

void CScriptHeldReferences::WalkModule(AS::asIScriptModule* module)
{
    if (module == nullptr)
        return;
    for (AS::asUINT i = 0; i < module->GetGlobalVarCount() && excess == nullptr; ++i)
    {
        int typeId = 0;
        // A negative result leaves typeId at 0, so the address is read only when the type is
        // known.
        if (module->GetGlobalVar(i, nullptr, nullptr, &typeId) >= 0)
            Visit(typeId, module->GetAddressOfGlobalVar(i));
        // Everything reachable from this global is read before the next one, which keeps the queue
        // down to one variable's objects.
        Drain();
    }
}

void CScriptHeldReferences::WalkContext(AS::asIScriptContext* running)
{
    if (running == nullptr)
        return;
    for (AS::asUINT level = 0; level < running->GetCallstackSize() && excess == nullptr; ++level)
    {
        // A level that marks where a nested call began names the registered function that
        // made it, with no frame of its own.
        const AS::asIScriptFunction* function = running->GetFunction(level);
        if (function == nullptr || function->GetFuncType() != AS::asFUNC_SCRIPT)
            continue;
        const int count = running->GetVarCount(level);
        for (int i = 0; i < count && excess == nullptr; ++i)
        {
            const auto var = static_cast<AS::asUINT>(i);
            // The slot of a variable that is out of scope at the current position may hold no live
            // object, so its address must not be followed.
            if (running->IsVarInScope(var, level))
                Visit(running->GetVarTypeId(var, level), running->GetAddressOfVar(var, level));
            Drain();
        }
        // A method's object is read through it (a constructor's, before anything else holds it).
        void* self = function->GetObjectType() != nullptr ? running->GetThisPointer(level) : nullptr;
        if (self != nullptr)
        {
            // The this pointer is the object itself, not the address of a handle, so it goes to
            // Reach directly; Visit would have to be told which of the two it is.
            Reach(engine->GetTypeInfoById(running->GetThisTypeId(level)), self);
            Drain();
        }
    }
}

void CScriptHeldReferences::Visit(int typeId, void* address)
{
    // Primitives and enums have no object bits in their type id and hold no references.
    if (address == nullptr || (typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return;
    // For a handle the address is that of the slot, which has to be read once more and may be
    // null; for an object held by value it is already the object.
    void* object = (typeId & AS::asTYPEID_OBJHANDLE) != 0 ? *static_cast<void**>(address) : address;
    if (object != nullptr)
        Reach(engine->GetTypeInfoById(typeId), object);
}

void CScriptHeldReferences::Reach(AS::asITypeInfo* type, void* object)
{
    if (type == nullptr || object == nullptr || excess != nullptr)
        return;
    const AS::asDWORD flags = type->GetFlags();
    if ((flags & AS::asOBJ_SCRIPT_OBJECT) != 0)
    {
        // Only the last object is compared. Handles to a, a, b, a cost three counts (a, b, a), and
        // it is the met set that keeps the content of a from being read a second time.
        if (object == lastCounted)
            return;
        auto* scriptObject = static_cast<AS::asIScriptObject*>(object);
        const int references = ObjectCount(scriptObject);
        if (references > limit)
        {
            excess = "handles to one object";
            return;
        }
        // The object's real class is queued, not the type it was reached by: a handle declared as
        // an interface or a base class would otherwise hide members of the derived class.
        if (FirstMeeting(object, references))
            pending.emplace_back(scriptObject->GetObjectType(), object);
        lastCounted = object;
        return;
    }
    if ((flags & AS::asOBJ_FUNCDEF) != 0)
    {
        ReachFunction(static_cast<AS::asIScriptFunction*>(object));
        return;
    }
    const EHeldKind kind = KindOf(type);
    switch (kind)
    {
    case EHeldKind::Array:
    case EHeldKind::Dictionary:
    case EHeldKind::Any:
        // Container counts are not held against the limit; they only tell FirstMeeting whether the
        // container is shared and has to be remembered.
        if (object != lastCounted && FirstMeeting(object, ContainerReferences(kind, object)))
            pending.emplace_back(type, object);
        lastCounted = object;
        break;
    case EHeldKind::DictionaryValue:
    {
        // Held by value in its container: read now.
        const auto* value = static_cast<const AS::CScriptDictValue*>(object);
        Visit(value->GetTypeId(), const_cast<void*>(value->GetAddressOfValue()));
        break;
    }
    case EHeldKind::Ref:
    {
        auto* handle = static_cast<AS::CScriptHandle*>(object);
        // An empty ref has no type. GetRef() gives the object itself, so the handle step of Visit
        // is not needed.
        if (handle->GetType() != nullptr)
            Reach(handle->GetType(), handle->GetRef());
        break;
    }
    case EHeldKind::Other:
        break;
    }
}

void CScriptHeldReferences::ReachFunction(AS::asIScriptFunction* function)
{
    if (function == nullptr || function == lastCounted)
        return;
    const int references = FunctionCount(function);
    if (references > limit)
    {
        excess = "handles to one function";
        return;
    }
    lastCounted = function;
    AS::asIScriptFunction* method = function->GetDelegateFunction();
    // A plain function holds nothing more, so its count is all that is read. Testing for the
    // delegate first also keeps plain functions out of the met set.
    if (method == nullptr || !FirstMeeting(function, references))
        return;
    // A delegate holds its method and its object.
    if (FunctionCount(method) > limit)
    {
        excess = "handles to one function";
        return;
    }
    Reach(function->GetDelegateObjectType(), function->GetDelegateObject());
    // Reach has moved lastCounted on to the delegate's object. Setting it back lets a run of
    // handles to this same delegate be skipped from the second one on.
    lastCounted = function;
}

bool CScriptHeldReferences::FirstMeeting(const void* object, int references)
{
    // At 2 or more references the first insert succeeds and gives true; a later meeting finds the
    // entry and gives false, which is what ends a cycle.
    return references <= 1 || met.insert(object).second;
}

const std::vector<CScriptHeldReferences::SMember>& CScriptHeldReferences::MembersOf(AS::asITypeInfo* type)
{
    auto found = members.find(type);
    if (found != members.end())
        return found->second;
    // Noted on the first miss, so a class without any object members is listed too.
    NoteType(type);
    // References to values of an unordered_map stay valid when it grows, so callers may keep the
    // returned list while other classes are added.
    std::vector<SMember>& list = members[type];
    for (AS::asUINT p = 0; p < type->GetPropertyCount(); ++p)
    {
        int typeId = 0;
        if (type->GetProperty(p, nullptr, &typeId) < 0 || (typeId & AS::asTYPEID_MASK_OBJECT) == 0)
            continue;
        // The property index is kept because objects are later asked for their members by it, and
        // the handle mark because it decides whether the address needs one more read.
        if (AS::asITypeInfo* memberType = engine->GetTypeInfoById(typeId))
            list.push_back(SMember{p, memberType, (typeId & AS::asTYPEID_OBJHANDLE) != 0});
    }
    return list;
}

void CScriptHeldReferences::NoteType(AS::asITypeInfo* type)
{
    if (typesSeen.insert(type).second)
        typesMet.push_back(type);
}

void CScriptHeldReferences::Drain()
{
    while (!pending.empty() && excess == nullptr)
    {
        // Copied before the pop: ReadContent may push new entries and move the vector's storage.
        const auto [type, object] = pending.back();
        pending.pop_back();
        ReadContent(type, object);
    }
    // Entries are left only after an excess, when nothing further is to be read.
    pending.clear();
}

void CScriptHeldReferences::ReadContent(AS::asITypeInfo* type, void* object)
{
    if ((type->GetFlags() & AS::asOBJ_SCRIPT_OBJECT) != 0)
    {
        auto* scriptObject = static_cast<AS::asIScriptObject*>(object);
        const std::vector<SMember>& members = MembersOf(type);
        for (const SMember& member : members)
        {
            void* address = scriptObject->GetAddressOfProperty(member.index);
            // A handle member's address is its slot, and an unset handle there reads as null and
            // is skipped.
            void* held = member.handle && address != nullptr ? *static_cast<void**>(address) : address;
            if (held != nullptr)
                Reach(member.type, held);
        }
        return;
    }
    switch (KindOf(type))
    {
    case EHeldKind::Array:
        ReadArray(object);
        break;
    case EHeldKind::Dictionary:
        // Iterated in place, so no value is copied out and no count changes while it is being
        // read.
        for (const auto& entry : *static_cast<const AS::CScriptDictionary*>(object))
            Visit(entry.GetTypeId(), const_cast<void*>(entry.GetAddressOfValue()));
        break;
    case EHeldKind::Any:
        ReadAny(object);
        break;
    default:
        break;
    }
}

void CScriptHeldReferences::ReadArray(void* object)
{
    auto* array = static_cast<AS::CScriptArray*>(object);
    AS::asITypeInfo* type = array->GetArrayObjectType();
    // Noted before the early return below, since an empty array or an array of ints holds a
    // reference to its type as well.
    NoteType(type);
    const int elementTypeId = array->GetElementTypeId();
    const AS::asUINT size = array->GetSize();
    if ((elementTypeId & AS::asTYPEID_MASK_OBJECT) == 0 || size == 0)
        return;
    AS::asITypeInfo* elementType = type->GetSubType();
    if (elementType == nullptr)
        return;
    const bool handles = (elementTypeId & AS::asTYPEID_OBJHANDLE) != 0;
    if (handles)
    {
        // Handles lie side by side: a run of one target is read once.
        void* const* slots = static_cast<void* const*>(array->GetBuffer());
        for (AS::asUINT i = 0; i < size && excess == nullptr; ++i)
            if (slots[i] != nullptr && slots[i] != lastCounted)
                Reach(elementType, slots[i]);
        return;
    }
    // For elements held by value At() gives the object itself, not the address of a slot, so it
    // can go to Reach as it is.
    for (AS::asUINT i = 0; i < size && excess == nullptr; ++i)
        Reach(elementType, array->At(i));
}

void CScriptHeldReferences::ReadAny(const void* object)
{
    const auto& value = static_cast<const AS::CScriptAny*>(object)->*SAnyAccess::Value;
    if ((value.typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return;
    AS::asITypeInfo* type = engine->GetTypeInfoById(value.typeId);
    // valueObj points to the object whether the "any" holds a handle or its own copy, so both
    // cases take the same path.
    Reach(type, value.valueObj);
}

} // namespace Velmo::AngelScriptEngine

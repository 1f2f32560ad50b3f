#include "Velmo/AppEngine/Scripting/ScriptCountedArray.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Velmo/AppEngine/Scripting/ScriptReferenceCounts.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;
using AS::CScriptArray;

// The add-on keeps the comparison functions of an element type in a small block under this
// user-data key of the array type, made with the library's memory functions; its own
// registration frees it with the type, so this one must too.
constexpr AS::asPWORD ArrayCacheUserData = 1000;

void FreeArrayCache(AS::asITypeInfo* type)
{
    if (void* cache = type->GetUserData(ArrayCacheUserData))
        AS::asFreeMem(cache);
}

using Counts = CScriptReferenceCounts;

// True (and the run told to stop) when copying every element of `source` would pass the limit;
// each element's handles are counted once per element copied, an upper bound that needs no
// table of which elements share a target.
bool RefuseCopiesOf(const CScriptArray& source)
{
    const int typeId = source.GetElementTypeId();
    const AS::asUINT size = source.GetSize();
    if ((typeId & AS::asTYPEID_MASK_OBJECT) == 0 || size == 0)
        return false;
    AS::asIScriptEngine* engine = source.GetArrayObjectType()->GetEngine();
    const int limit = Counts::CallLimit(engine);
    if (limit == 0)
        return false;
    const bool handles = (typeId & AS::asTYPEID_OBJHANDLE) != 0;
    if ((typeId & AS::asTYPEID_SCRIPTOBJECT) != 0 && handles)
    {
        // The common case, read directly: handles to script objects, runs of one read once.
        void* const* slots = static_cast<void* const*>(const_cast<CScriptArray&>(source).GetBuffer());
        const void* checked = nullptr;
        for (AS::asUINT i = 0; i < size; ++i)
        {
            auto* object = static_cast<AS::asIScriptObject*>(slots[i]);
            if (object == nullptr || object == checked)
                continue;
            checked = object;
            const int references = object->AddRef();
            object->Release();
            if (std::int64_t(references) + size > limit)
                return Counts::Refuse(engine, "handles to one object");
        }
        return false;
    }
    if (Counts::RefuseCopies(engine, typeId, nullptr, size))
        return true;
    const AS::asITypeInfo* elementType = engine->GetTypeInfoById(typeId);
    // Arrays copied as values are assigned through this registration's own assignment;
    // handles to registered types hold counts of their own, which the library does not watch.
    if (elementType == nullptr || ((elementType->GetFlags() & AS::asOBJ_TEMPLATE) != 0 && !handles) ||
        (handles && (elementType->GetFlags() & AS::asOBJ_FUNCDEF) == 0))
        return false;
    for (AS::asUINT i = 0; i < size; ++i)
        if (Counts::RefuseCopies(engine, typeId, source.At(i), size))
            return true;
    return false;
}

void RemoveWhole(CScriptArray* self, AS::asUINT start, AS::asUINT count);

// A new array of `type`, made empty and grown by `fill(array, refused)`. The memory budget
// refuses the add-on's requests by a throw: thrown out of the add-on's own constructors, it
// would leave the array, and every element made so far, unreachable for good (for a copy of
// an array of arrays, a whole budget's worth at each load of the skin). Here the array is let
// go of whole when a request is refused, by that throw or by a script exception the add-on
// raises instead (`refused()` tells it, as the add-on's constructors ask it).
template <typename Fill>
CScriptArray* MadeWhole(AS::asITypeInfo* type, Fill&& fill)
{
    CScriptArray* made = CScriptArray::Create(type);
    if (made == nullptr)
        return nullptr;
    AS::asIScriptContext* running = AS::asGetActiveContext();
    const auto refused = [running] { return running != nullptr && running->GetState() == AS::asEXECUTION_EXCEPTION; };
    const auto drop = [made] {
        RemoveWhole(made, 0, made->GetSize());
        made->Release();
    };
    try
    {
        fill(*made, refused);
    }
    catch (...)
    {
        drop();
        throw;
    }
    if (refused())
    {
        drop();
        return nullptr;
    }
    return made;
}

CScriptArray* ArrayWithLength(AS::asITypeInfo* type, AS::asUINT length)
{
    if (Counts::RefuseCopies(type->GetEngine(), type->GetSubTypeId(), nullptr, length))
        return nullptr;
    return MadeWhole(type, [length](CScriptArray& made, const auto&) { made.Resize(length); });
}

CScriptArray* ArrayFilled(AS::asITypeInfo* type, AS::asUINT length, void* value)
{
    const int typeId = type->GetSubTypeId();
    if (Counts::RefuseCopies(type->GetEngine(), typeId, value, length))
        return nullptr;
    if ((typeId & AS::asTYPEID_MASK_OBJECT) == 0 || (typeId & AS::asTYPEID_OBJHANDLE) != 0)
        return MadeWhole(type, [length, value](CScriptArray& made, const auto&) {
            made.Resize(length);
            for (AS::asUINT i = 0; i < made.GetSize(); ++i) // copies of a value or a handle: no request
                made.SetValue(i, value);
        });
    // Objects are copied by their assignment, which may allocate (an array's copy): one by
    // one, so that every copy made is an element of the array when one is refused.
    return MadeWhole(type, [length, value](CScriptArray& made, const auto& refused) {
        made.Reserve(length);
        for (AS::asUINT i = 0; i < length && !refused(); ++i)
            made.InsertLast(value);
    });
}

// An initialisation list is as long as the text that writes it, far below the library's count
// in one call: the objects it makes are counted first, the handles it holds once it is made
// (it is dropped when they pass the limit).
CScriptArray* ArrayFromList(AS::asITypeInfo* type, void* list)
{
    AS::asIScriptEngine* engine = type->GetEngine();
    const int typeId = type->GetSubTypeId();
    const AS::asUINT length = list != nullptr ? *static_cast<const AS::asUINT*>(list) : 0;
    if (Counts::RefuseCopies(engine, typeId, nullptr, length))
        return nullptr;
    CScriptArray* made = CScriptArray::Create(type, list);
    if (made == nullptr || (typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return made;
    for (AS::asUINT i = 0; i < made->GetSize(); ++i)
        if (Counts::RefuseHeld(engine, typeId, made->At(i)))
        {
            made->Release();
            return nullptr;
        }
    return made;
}

// Removes `count` elements from `start` so that the array is whole before any of them is
// released: a destructor their release runs may read the array (the checks of what the
// scripts hold walk it), where the add-on's own removal leaves released objects in place.
void RemoveWhole(CScriptArray* self, AS::asUINT start, AS::asUINT count)
{
    const int typeId = self->GetElementTypeId();
    const AS::asUINT size = self->GetSize();
    if ((typeId & AS::asTYPEID_MASK_OBJECT) == 0 || count == 0 || start >= size)
    {
        self->RemoveRange(start, count); // its own result for what is out of range
        return;
    }
    count = std::min(count, size - start);
    void** slots = static_cast<void**>(self->GetBuffer());
    std::vector<void*> removed(slots + start, slots + start + count);
    std::fill(slots + start, slots + start + count, nullptr);
    self->RemoveRange(start, count);
    AS::asITypeInfo* elementType = self->GetArrayObjectType()->GetSubType();
    AS::asIScriptEngine* engine = self->GetArrayObjectType()->GetEngine();
    for (void* element : removed)
        if (element != nullptr)
            engine->ReleaseScriptObject(element, elementType);
}

void ArrayRemoveAt(CScriptArray* self, AS::asUINT index)
{
    if (index < self->GetSize())
        RemoveWhole(self, index, 1);
    else
        self->RemoveAt(index);
}

void ArrayRemoveLast(CScriptArray* self)
{
    if (self->GetSize() > 0)
        RemoveWhole(self, self->GetSize() - 1, 1);
    else
        self->RemoveLast();
}

void ArrayRemoveRange(CScriptArray* self, AS::asUINT start, AS::asUINT count)
{
    RemoveWhole(self, start, count);
}

void ArrayResize(CScriptArray* self, AS::asUINT length)
{
    const AS::asUINT size = self->GetSize();
    if (length < size)
    {
        RemoveWhole(self, length, size - length);
        return;
    }
    if (length > size &&
        Counts::RefuseCopies(self->GetArrayObjectType()->GetEngine(), self->GetElementTypeId(), nullptr, length - size))
        return;
    self->Resize(length);
}

CScriptArray& ArrayAssign(CScriptArray* self, const CScriptArray& other)
{
    if (&other != self && !RefuseCopiesOf(other))
    {
        if (other.GetSize() < self->GetSize() && other.GetArrayObjectType() == self->GetArrayObjectType())
            RemoveWhole(self, other.GetSize(), self->GetSize() - other.GetSize());
        *self = other;
    }
    return *self;
}

void ArrayInsertArray(CScriptArray* self, AS::asUINT index, const CScriptArray& other)
{
    if (!RefuseCopiesOf(other))
        self->InsertAt(index, other);
}

bool HasDefaultBehaviour(const AS::asITypeInfo* type, bool factory)
{
    if (factory)
    {
        for (AS::asUINT i = 0; i < type->GetFactoryCount(); ++i)
            if (type->GetFactoryByIndex(i)->GetParamCount() == 0)
                return true;
        return false;
    }
    for (AS::asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        AS::asEBehaviours behaviour{};
        const AS::asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        if (behaviour == AS::asBEHAVE_CONSTRUCT && function != nullptr && function->GetParamCount() == 0)
            return true;
    }
    return false;
}

// Elements held by value are made without arguments, so their type needs a default
// constructor or factory. Only arrays that can hold an object of a collected type are
// collected: the others go as soon as their last reference does.
bool ArrayTemplateCallback(AS::asITypeInfo* type, bool& dontGarbageCollect)
{
    const int subTypeId = type->GetSubTypeId();
    if (subTypeId == AS::asTYPEID_VOID)
        return false;
    if ((subTypeId & AS::asTYPEID_MASK_OBJECT) == 0)
    {
        dontGarbageCollect = true;
        return true;
    }
    const AS::asITypeInfo* subType = type->GetSubType();
    const AS::asDWORD flags = subType->GetFlags();
    const bool handle = (subTypeId & AS::asTYPEID_OBJHANDLE) != 0;
    const bool value = (flags & AS::asOBJ_VALUE) != 0;
    if (!handle && ((value && (flags & AS::asOBJ_POD) == 0 && !HasDefaultBehaviour(subType, false)) ||
                    ((flags & AS::asOBJ_REF) != 0 && !HasDefaultBehaviour(subType, true))))
    {
        type->GetEngine()->WriteMessage("array", 0, 0, AS::asMSGTYPE_ERROR,
                                        value ? "The subtype has no default constructor"
                                              : "The subtype has no default factory");
        return false;
    }
    // A handle to a script class may hold a derived class that is collected.
    const bool mayDerive = handle && (flags & AS::asOBJ_SCRIPT_OBJECT) != 0 && (flags & AS::asOBJ_NOINHERIT) == 0;
    if ((flags & AS::asOBJ_GC) == 0 && !mayDerive)
        dontGarbageCollect = true;
    return true;
}

} // namespace

bool RegisterCountedScriptArray(AS::asIScriptEngine* engine, int limit, ReferenceRefusalHandler refused)
{
    CScriptReferenceCounts::SetCallLimit(engine, limit, refused);
    int r = 0;
    auto add = [&r](int result) {
        if (result < 0)
            r = result;
    };
    const char* const type = "array<T>";
    engine->SetTypeInfoUserDataCleanupCallback(FreeArrayCache, ArrayCacheUserData);
    add(engine->RegisterObjectType("array<class T>", 0, AS::asOBJ_REF | AS::asOBJ_GC | AS::asOBJ_TEMPLATE));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_TEMPLATE_CALLBACK, "bool f(int&in, bool&out)",
                                        AS::asFUNCTION(ArrayTemplateCallback), AS::asCALL_CDECL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_FACTORY, "array<T>@ f(int&in)",
                                        AS::asFUNCTIONPR(CScriptArray::Create, (AS::asITypeInfo*), CScriptArray*),
                                        AS::asCALL_CDECL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_FACTORY, "array<T>@ f(int&in, uint length)",
                                        AS::asFUNCTION(ArrayWithLength), AS::asCALL_CDECL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_FACTORY, "array<T>@ f(int&in, uint length, const T &in value)",
                                        AS::asFUNCTION(ArrayFilled), AS::asCALL_CDECL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_LIST_FACTORY, "array<T>@ f(int&in type, int&in list) {repeat T}",
                                        AS::asFUNCTION(ArrayFromList), AS::asCALL_CDECL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_ADDREF, "void f()", AS::asMETHOD(CScriptArray, AddRef),
                                        AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_RELEASE, "void f()", AS::asMETHOD(CScriptArray, Release),
                                        AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_GETREFCOUNT, "int f()",
                                        AS::asMETHOD(CScriptArray, GetRefCount), AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_SETGCFLAG, "void f()", AS::asMETHOD(CScriptArray, SetFlag),
                                        AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_GETGCFLAG, "bool f()", AS::asMETHOD(CScriptArray, GetFlag),
                                        AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_ENUMREFS, "void f(int&in)",
                                        AS::asMETHOD(CScriptArray, EnumReferences), AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour(type, AS::asBEHAVE_RELEASEREFS, "void f(int&in)",
                                        AS::asMETHOD(CScriptArray, ReleaseAllHandles), AS::asCALL_THISCALL));

    struct SMethod
    {
        const char* declaration;
        AS::asSFuncPtr function;
        AS::asDWORD convention;
    };
    constexpr AS::asDWORD This = AS::asCALL_THISCALL;
    constexpr AS::asDWORD First = AS::asCALL_CDECL_OBJFIRST;
    const SMethod methods[] = {
        {"T &opIndex(uint index)", AS::asMETHODPR(CScriptArray, At, (AS::asUINT), void*), This},
        {"const T &opIndex(uint index) const", AS::asMETHODPR(CScriptArray, At, (AS::asUINT) const, const void*), This},
        {"array<T> &opAssign(const array<T>&in)", AS::asFUNCTION(ArrayAssign), First},
        {"void insertAt(uint index, const T&in value)",
         AS::asMETHODPR(CScriptArray, InsertAt, (AS::asUINT, void*), void), This},
        {"void insertAt(uint index, const array<T>& arr)", AS::asFUNCTION(ArrayInsertArray), First},
        {"void insertLast(const T&in value)", AS::asMETHOD(CScriptArray, InsertLast), This},
        {"void removeAt(uint index)", AS::asFUNCTION(ArrayRemoveAt), First},
        {"void removeLast()", AS::asFUNCTION(ArrayRemoveLast), First},
        {"void removeRange(uint start, uint count)", AS::asFUNCTION(ArrayRemoveRange), First},
        {"uint length() const", AS::asMETHOD(CScriptArray, GetSize), This},
        {"void reserve(uint length)", AS::asMETHOD(CScriptArray, Reserve), This},
        {"void resize(uint length)", AS::asFUNCTION(ArrayResize), First},
        {"void sortAsc()", AS::asMETHODPR(CScriptArray, SortAsc, (), void), This},
        {"void sortAsc(uint startAt, uint count)", AS::asMETHODPR(CScriptArray, SortAsc, (AS::asUINT, AS::asUINT), void),
         This},
        {"void sortDesc()", AS::asMETHODPR(CScriptArray, SortDesc, (), void), This},
        {"void sortDesc(uint startAt, uint count)",
         AS::asMETHODPR(CScriptArray, SortDesc, (AS::asUINT, AS::asUINT), void), This},
        {"void reverse()", AS::asMETHOD(CScriptArray, Reverse), This},
        {"int find(const T&in if_handle_then_const value) const",
         AS::asMETHODPR(CScriptArray, Find, (void*) const, int), This},
        {"int find(uint startAt, const T&in if_handle_then_const value) const",
         AS::asMETHODPR(CScriptArray, Find, (AS::asUINT, void*) const, int), This},
        {"int findByRef(const T&in if_handle_then_const value) const",
         AS::asMETHODPR(CScriptArray, FindByRef, (void*) const, int), This},
        {"int findByRef(uint startAt, const T&in if_handle_then_const value) const",
         AS::asMETHODPR(CScriptArray, FindByRef, (AS::asUINT, void*) const, int), This},
        {"bool opEquals(const array<T>&in) const", AS::asMETHOD(CScriptArray, operator==), This},
        {"bool isEmpty() const", AS::asMETHOD(CScriptArray, IsEmpty), This},
    };
    for (const SMethod& method : methods)
        add(engine->RegisterObjectMethod(type, method.declaration, method.function, method.convention));
    add(engine->RegisterFuncdef("bool array<T>::less(const T&in if_handle_then_const a, const T&in if_handle_then_const b)"));
    add(engine->RegisterObjectMethod(type, "void sort(const less &in, uint startAt = 0, uint count = uint(-1))",
                                     AS::asMETHODPR(CScriptArray, Sort, (AS::asIScriptFunction*, AS::asUINT, AS::asUINT), void),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterDefaultArrayType("array<T>"));
    return r >= 0;
}

} // namespace Velmo::AngelScriptEngine

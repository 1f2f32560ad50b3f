#include "Velmo/AppEngine/Scripting/ScriptReferenceCounts.h"

#include <angelscript.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scripthandle.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "Velmo/AppEngine/Scripting/ScriptHeldReferences.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// Template types nest at most this deep in accepted text (and a little more in the library's
// own instances).
constexpr int MaxTypeDepth = 16;
// Call levels whose variables are read, from the running one down: reading a variable's scope
// costs, and a recursion thousands of levels deep is checked every few milliseconds.
constexpr AS::asUINT MaxCallLevelsRead = 8;
// A walk over everything the scripts hold is made again once the scripts ran this many times
// its own cost (at most about a quarter of their time goes to it), no sooner than the first
// interval and no later than the second: a script copying objects that hold many handles adds
// some tens of thousands of references a millisecond, and a walk over a large structure that
// waited for its cost would let one pass the limit by far. A skin holding that much is slowed.
constexpr int WalkSpacing = 3;
constexpr std::chrono::microseconds MinWalkInterval{1000};
constexpr std::chrono::microseconds MaxWalkInterval{10000};

// The count of references of a counted object: one is taken and given back.
int ObjectReferences(const AS::asIScriptObject* object)
{
    const int references = object->AddRef();
    object->Release();
    return references;
}

int FunctionReferences(AS::asIScriptFunction* function)
{
    const int references = function->AddRef();
    function->Release();
    return references;
}

// What the variable of `typeId` at `address` holds, when its count is one the library asserts
// on: a script object (by value or handle) or a function handle.
const char* ExcessOfVariable(AS::asIScriptEngine* engine, int typeId, void* address, int limit)
{
    if (address == nullptr || (typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return nullptr;
    void* held = (typeId & AS::asTYPEID_OBJHANDLE) != 0 ? *static_cast<void**>(address) : address;
    if (held == nullptr)
        return nullptr;
    if ((typeId & AS::asTYPEID_SCRIPTOBJECT) != 0)
        return ObjectReferences(static_cast<AS::asIScriptObject*>(held)) > limit ? "handles to one object" : nullptr;
    const AS::asITypeInfo* type = engine->GetTypeInfoById(typeId);
    if (type != nullptr && (type->GetFlags() & AS::asOBJ_FUNCDEF) != 0 && (typeId & AS::asTYPEID_OBJHANDLE) != 0)
        return FunctionReferences(static_cast<AS::asIScriptFunction*>(held)) > limit ? "handles to one function"
                                                                                      : nullptr;
    return nullptr;
}

int TypeReferences(AS::asITypeInfo* type)
{
    const int references = type->AddRef();
    type->Release();
    return references;
}

// Calls `visit(typeId, object, made)` for what a copy of the value of `typeId` at `value`
// adds to the library's counts: each handle it holds (`made` false: the object pointed to
// gains a reference) and each object of a script class or template type it is made of (`made`
// true: the type gains one). It looks into a script object's members, a "ref", a
// "dictionaryValue" and an "any" (of a value it holds, only the type); an array's elements
// are copied through its own assignment, which counts them itself.
template <class Visit>
void ForEachCounted(AS::asIScriptEngine* engine, int typeId, const void* value, int depth, Visit& visit)
{
    if (value == nullptr || depth > MaxTypeDepth || (typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return;
    if ((typeId & AS::asTYPEID_OBJHANDLE) != 0)
    {
        if (void* held = *static_cast<void* const*>(value))
            visit(typeId, held, false);
        return;
    }
    auto* object = const_cast<void*>(value);
    if ((typeId & AS::asTYPEID_SCRIPTOBJECT) != 0)
    {
        visit(typeId, object, true);
        auto* scriptObject = static_cast<AS::asIScriptObject*>(object);
        for (AS::asUINT p = 0; p < scriptObject->GetPropertyCount(); ++p)
            ForEachCounted(engine, scriptObject->GetPropertyTypeId(p), scriptObject->GetAddressOfProperty(p),
                           depth + 1, visit);
        return;
    }
    const AS::asITypeInfo* type = engine->GetTypeInfoById(typeId);
    if (type == nullptr)
        return;
    const char* name = type->GetName() != nullptr ? type->GetName() : "";
    if ((type->GetFlags() & AS::asOBJ_TEMPLATE) != 0)
        visit(typeId, object, true);
    else if (std::strcmp(name, "ref") == 0)
    {
        auto* handle = static_cast<AS::CScriptHandle*>(object);
        if (handle->GetRef() != nullptr && handle->GetType() != nullptr)
            visit(handle->GetType()->GetTypeId() | AS::asTYPEID_OBJHANDLE, handle->GetRef(), false);
    }
    else if (std::strcmp(name, "dictionaryValue") == 0)
    {
        const auto* held = static_cast<const AS::CScriptDictValue*>(value);
        ForEachCounted(engine, held->GetTypeId(), held->GetAddressOfValue(), depth + 1, visit);
    }
    else if (std::strcmp(name, "any") == 0)
    {
        const auto* any = static_cast<const AS::CScriptAny*>(value);
        const int heldTypeId = any->GetTypeId();
        void* held = nullptr;
        // A value it holds is copied whole: its type is counted, not what it holds.
        if ((heldTypeId & AS::asTYPEID_MASK_OBJECT) != 0 && (heldTypeId & AS::asTYPEID_OBJHANDLE) == 0)
            visit(heldTypeId, nullptr, true);
        else if ((heldTypeId & AS::asTYPEID_OBJHANDLE) != 0 && any->Retrieve(&held, heldTypeId) && held != nullptr)
        {
            visit(heldTypeId, held, false);
            const AS::asITypeInfo* heldType = engine->GetTypeInfoById(heldTypeId);
            if (heldType != nullptr && (heldType->GetFlags() & AS::asOBJ_FUNCDEF) != 0)
                static_cast<AS::asIScriptFunction*>(held)->Release();
            else
                engine->ReleaseScriptObject(held, heldType);
        }
    }
}

// The count the library asserts on that a copy adds to: the object a handle points to, or
// the type of an object made; 0 when it has none.
int CountedReferences(AS::asIScriptEngine* engine, int typeId, void* object, bool made, const char*& what)
{
    if (!made && (typeId & AS::asTYPEID_SCRIPTOBJECT) != 0)
    {
        what = "handles to one object";
        return ObjectReferences(static_cast<AS::asIScriptObject*>(object));
    }
    AS::asITypeInfo* type = engine->GetTypeInfoById(typeId);
    if (made)
    {
        if (type == nullptr || (type->GetFlags() & (AS::asOBJ_TEMPLATE | AS::asOBJ_SCRIPT_OBJECT)) == 0)
            return 0;
        what = (type->GetFlags() & AS::asOBJ_SCRIPT_OBJECT) != 0 ? "objects of one class" : "objects of one template type";
        return TypeReferences(type);
    }
    if (type == nullptr || (type->GetFlags() & AS::asOBJ_FUNCDEF) == 0)
        return 0;
    what = "handles to one function";
    return FunctionReferences(static_cast<AS::asIScriptFunction*>(object));
}

// The engine's call limit and refusal handler, in its user data.
constexpr AS::asPWORD CallLimitUserData = 0x56434172; // "VCAr"

struct SCallLimit
{
    int limit = 0;
    ReferenceRefusalHandler refused = nullptr;
    std::atomic<int> threadRuns{0};
    // Held by a walk; a script thread's run begins only when none is under way.
    std::mutex walking;
    // The context whose run last made a count of the library pass `limit`, until taken.
    std::atomic<AS::asIScriptContext*> passedIn{nullptr};
};

void FreeCallLimit(AS::asIScriptEngine* engine)
{
    delete static_cast<SCallLimit*>(engine->GetUserData(CallLimitUserData));
}

SCallLimit* CallLimitOf(AS::asIScriptEngine* engine)
{
    return static_cast<SCallLimit*>(engine->GetUserData(CallLimitUserData));
}

int EngineReferences(AS::asIScriptEngine* engine)
{
    const int references = engine->AddRef();
    engine->Release();
    return references;
}

// The smallest call limit an engine is given: increments below it are not looked at.
constexpr AS::asDWORD WatchedFrom = 500000;

// An increment of one of the library's counters passed WatchedFrom: the run that made it is
// noted for its engine's checks. Made by whichever copy of this code the library bound its
// counters to (a host program and the module may both carry one), so the note is kept where
// every copy finds it: with the engine. Nothing here may wait on the library's locks held
// around increments: none is (user data is read under its shared lock, taken around no
// increment).
void NoteCountPassed(AS::asDWORD count)
{
    AS::asIScriptContext* active = AS::asGetActiveContext();
    if (active == nullptr)
        return;
    SCallLimit* limit = CallLimitOf(active->GetEngine());
    if (limit != nullptr && limit->limit > 0 && count > static_cast<AS::asDWORD>(limit->limit))
        limit->passedIn.store(active, std::memory_order_relaxed);
}

// Whether the library binds its counter increments to a definition of the program or module
// that loaded it (any copy of this code) rather than to its own: read from the library's
// resolved jump slot. A host that loaded the library before this module keeps the library's.
bool ReadCountersOwn()
{
    void* library = dlopen("libangelscript.so.2.35.1", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    link_map* map = nullptr;
    bool own = false;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr)
    {
        const auto address = [map](ElfW(Addr) pointer) {
            return pointer < map->l_addr ? pointer + map->l_addr : pointer;
        };
        const ElfW(Sym)* symbols = nullptr;
        const char* names = nullptr;
        const ElfW(Rela)* slots = nullptr;
        std::size_t slotBytes = 0;
        for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry)
        {
            if (entry->d_tag == DT_SYMTAB)
                symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr));
            else if (entry->d_tag == DT_STRTAB)
                names = reinterpret_cast<const char*>(address(entry->d_un.d_ptr));
            else if (entry->d_tag == DT_JMPREL)
                slots = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr));
            else if (entry->d_tag == DT_PLTRELSZ)
                slotBytes = entry->d_un.d_val;
        }
        const char* const increment = "_ZN11AngelScript9asCAtomic9atomicIncEv";
        for (std::size_t i = 0; symbols != nullptr && names != nullptr && slots != nullptr &&
                                i < slotBytes / sizeof(ElfW(Rela));
             ++i)
        {
            if (ELF64_R_TYPE(slots[i].r_info) != R_X86_64_JUMP_SLOT ||
                std::strcmp(names + symbols[ELF64_R_SYM(slots[i].r_info)].st_name, increment) != 0)
                continue;
            void* bound = *reinterpret_cast<void* const*>(map->l_addr + slots[i].r_offset);
            Dl_info found{};
            own = dladdr(bound, &found) != 0 && found.dli_sname != nullptr &&
                  std::strcmp(found.dli_sname, increment) == 0 &&
                  found.dli_fbase != reinterpret_cast<void*>(map->l_addr);
            break;
        }
    }
    dlclose(library);
    return own;
}

} // namespace

bool CScriptReferenceCounts::CountersAreOwn()
{
    static const bool own = ReadCountersOwn();
    return own;
}

void CScriptReferenceCounts::SetCallLimit(AS::asIScriptEngine* engine, int limit, ReferenceRefusalHandler refused)
{
    engine->SetEngineUserDataCleanupCallback(FreeCallLimit, CallLimitUserData);
    auto* made = new SCallLimit();
    made->limit = limit;
    made->refused = refused;
    delete static_cast<SCallLimit*>(engine->SetUserData(made, CallLimitUserData));
}

void CScriptReferenceCounts::NoteThreadRun(AS::asIScriptEngine* engine, bool begins)
{
    SCallLimit* limit = engine != nullptr ? CallLimitOf(engine) : nullptr;
    if (limit == nullptr)
        return;
    if (!begins)
        limit->threadRuns.fetch_sub(1);
    else
    {
        std::lock_guard<std::mutex> guard(limit->walking);
        limit->threadRuns.fetch_add(1);
    }
}

int CScriptReferenceCounts::CallLimit(AS::asIScriptEngine* engine)
{
    const SCallLimit* limit = CallLimitOf(engine);
    return limit != nullptr ? limit->limit : 0;
}

bool CScriptReferenceCounts::Refuse(AS::asIScriptEngine* engine, const char* what)
{
    // The handler first: the exception's callback reads what it set.
    AS::asIScriptContext* running = AS::asGetActiveContext();
    const SCallLimit* limit = CallLimitOf(engine);
    if (limit != nullptr && limit->refused != nullptr)
        limit->refused(running, what);
    if (running != nullptr)
        running->SetException("Out of memory");
    return true;
}

bool CScriptReferenceCounts::RefuseCopies(AS::asIScriptEngine* engine, int typeId, const void* value, unsigned copies)
{
    if ((typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return false;
    const int limit = CallLimit(engine);
    if (limit == 0)
        return false;
    const char* what = ExcessOfCopies(engine, typeId, value, copies, limit);
    return what != nullptr && Refuse(engine, what);
}

bool CScriptReferenceCounts::RefuseHeld(AS::asIScriptEngine* engine, int typeId, const void* value)
{
    const int limit = CallLimit(engine);
    if (limit == 0 || (typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return false;
    // Its own count as one more copy against one more than the limit.
    const char* what = ExcessOfCopies(engine, typeId, value, 1, limit + 1);
    return what != nullptr && Refuse(engine, what);
}

const char* CScriptReferenceCounts::ExcessOfCopies(AS::asIScriptEngine* engine, int typeId, const void* value,
                                                   unsigned copies, int limit)
{
    if (engine == nullptr || copies == 0 || (typeId & AS::asTYPEID_MASK_OBJECT) == 0)
        return nullptr;
    if ((typeId & AS::asTYPEID_OBJHANDLE) == 0)
    {
        AS::asITypeInfo* type = engine->GetTypeInfoById(typeId);
        const AS::asDWORD flags = type != nullptr ? type->GetFlags() : 0;
        if ((flags & (AS::asOBJ_TEMPLATE | AS::asOBJ_SCRIPT_OBJECT)) != 0 &&
            std::int64_t(TypeReferences(type)) + copies > limit)
            return (flags & AS::asOBJ_SCRIPT_OBJECT) != 0 ? "objects of one class" : "objects of one template type";
        // A template value's own elements are counted by its own assignment.
        if ((flags & AS::asOBJ_TEMPLATE) != 0)
            return nullptr;
    }
    // Every copy adds to each count once per handle or object of it the value holds.
    std::int64_t handles = 0;
    std::int64_t made = 0;
    auto count = [&](int, void*, bool isMade) { ++(isMade ? made : handles); };
    ForEachCounted(engine, typeId, value, 0, count);
    const char* excess = nullptr;
    auto check = [&](int heldTypeId, void* object, bool isMade) {
        const char* what = nullptr;
        if (excess == nullptr &&
            CountedReferences(engine, heldTypeId, object, isMade, what) + (isMade ? made : handles) * copies > limit)
            excess = what;
    };
    if (handles + made > 0)
        ForEachCounted(engine, typeId, value, 0, check);
    return excess;
}

void CScriptReferenceCounts::AddType(AS::asITypeInfo* type, int depth)
{
    if (type == nullptr || depth > MaxTypeDepth)
        return;
    if ((type->GetFlags() & (AS::asOBJ_TEMPLATE | AS::asOBJ_SCRIPT_OBJECT)) != 0 &&
        std::find(types.begin(), types.end(), type) == types.end())
    {
        type->AddRef();
        types.push_back(type);
    }
    for (AS::asUINT i = 0; i < type->GetSubTypeCount(); ++i)
        AddType(type->GetSubType(i), depth + 1);
}

void CScriptReferenceCounts::AddTypeId(AS::asIScriptEngine* engine, int typeId)
{
    if ((typeId & AS::asTYPEID_MASK_OBJECT) != 0)
        AddType(engine->GetTypeInfoById(typeId), 0);
}

void CScriptReferenceCounts::AddFunction(AS::asIScriptFunction* function)
{
    if (function == nullptr)
        return;
    AS::asIScriptEngine* engine = function->GetEngine();
    AddTypeId(engine, function->GetReturnTypeId());
    for (AS::asUINT i = 0; i < function->GetParamCount(); ++i)
    {
        int typeId = 0;
        if (function->GetParam(i, &typeId) >= 0)
            AddTypeId(engine, typeId);
    }
    for (AS::asUINT i = 0; i < function->GetVarCount(); ++i)
    {
        int typeId = 0;
        if (function->GetVar(i, nullptr, &typeId) >= 0)
            AddTypeId(engine, typeId);
    }
}

void CScriptReferenceCounts::AddModule(AS::asIScriptModule* module)
{
    if (module == nullptr)
        return;
    AS::asIScriptEngine* engine = module->GetEngine();
    for (AS::asUINT i = 0; i < module->GetObjectTypeCount(); ++i)
    {
        AS::asITypeInfo* type = module->GetObjectTypeByIndex(i);
        if (type == nullptr)
            continue;
        AddType(type, 0);
        for (AS::asUINT p = 0; p < type->GetPropertyCount(); ++p)
        {
            int typeId = 0;
            if (type->GetProperty(p, nullptr, &typeId) >= 0)
                AddTypeId(engine, typeId);
        }
        for (AS::asUINT m = 0; m < type->GetMethodCount(); ++m)
            AddFunction(type->GetMethodByIndex(m));
        for (AS::asUINT f = 0; f < type->GetFactoryCount(); ++f)
            AddFunction(type->GetFactoryByIndex(f));
    }
    for (AS::asUINT i = 0; i < module->GetGlobalVarCount(); ++i)
    {
        int typeId = 0;
        if (module->GetGlobalVar(i, nullptr, nullptr, &typeId) >= 0)
            AddTypeId(engine, typeId);
    }
    for (AS::asUINT i = 0; i < module->GetFunctionCount(); ++i)
        AddFunction(module->GetFunctionByIndex(i));
}

void CScriptReferenceCounts::Clear(bool engineUsable)
{
    if (engineUsable)
        for (AS::asITypeInfo* type : types)
            type->Release();
    types.clear();
}

bool CScriptReferenceCounts::TakePassed(AS::asIScriptEngine* engine, AS::asIScriptContext* running)
{
    SCallLimit* limit = engine != nullptr && running != nullptr ? CallLimitOf(engine) : nullptr;
    AS::asIScriptContext* expected = running;
    return limit != nullptr && limit->passedIn.load(std::memory_order_relaxed) == running &&
           limit->passedIn.compare_exchange_strong(expected, nullptr);
}

const char* CScriptReferenceCounts::WalkHeld(AS::asIScriptModule* module, AS::asIScriptContext* running, int limit,
                                             bool walkNow)
{
    AS::asIScriptEngine* engine = module != nullptr ? module->GetEngine() : running->GetEngine();
    SCallLimit* callLimit = CallLimitOf(engine);
    const auto start = std::chrono::steady_clock::now();
    if (callLimit == nullptr || (start < nextWalk && !walkNow))
        return nullptr;
    std::lock_guard<std::mutex> guard(callLimit->walking);
    if (callLimit->threadRuns.load() > 0)
        return nullptr;
    CScriptHeldReferences walk(engine, limit);
    walk.WalkModule(module);
    walk.WalkContext(running);
    for (AS::asITypeInfo* type : walk.TypesMet())
        if (std::find(types.begin(), types.end(), type) == types.end())
        {
            type->AddRef();
            types.push_back(type);
        }
    const auto end = std::chrono::steady_clock::now();
    nextWalk = end + std::clamp<std::chrono::steady_clock::duration>((end - start) * WalkSpacing, MinWalkInterval,
                                                                     MaxWalkInterval);
    return walk.Excess();
}

const char* CScriptReferenceCounts::FindExcess(AS::asIScriptModule* module, AS::asIScriptContext* running,
                                               int limit, bool walk, bool walkNow)
{
    if (module == nullptr && running == nullptr)
        return nullptr;
    // With the process's own counters every count past the limit is noted as it passes: a walk
    // is needed only to name it.
    const bool due = walkNow || !CountersAreOwn();
    if (const char* excess = walk && due ? WalkHeld(module, running, limit, walkNow) : nullptr)
        return excess;
    // Each object of a script class or template type holds a reference to its type; the list's
    // own reference is one more.
    for (AS::asITypeInfo* type : types)
    {
        const int references = type->AddRef();
        type->Release();
        if (references > limit)
            return (type->GetFlags() & AS::asOBJ_SCRIPT_OBJECT) != 0 ? "objects of one class"
                                                                      : "objects of one template type";
    }
    if (module != nullptr)
    {
        AS::asIScriptEngine* moduleEngine = module->GetEngine();
        for (AS::asUINT i = 0; i < module->GetGlobalVarCount(); ++i)
        {
            int typeId = 0;
            if (module->GetGlobalVar(i, nullptr, nullptr, &typeId) < 0)
                continue;
            if (const char* excess = ExcessOfVariable(moduleEngine, typeId, module->GetAddressOfGlobalVar(i), limit))
                return excess;
        }
        for (AS::asUINT i = 0; i < module->GetFunctionCount(); ++i)
            if (FunctionReferences(module->GetFunctionByIndex(i)) > limit)
                return "handles to one function";
    }
    AS::asIScriptEngine* engine = module != nullptr ? module->GetEngine() : running->GetEngine();
    // Contexts and the refs that hold a handle each keep one on the engine.
    if (EngineReferences(engine) > limit)
        return "ref objects";
    if (running == nullptr)
        return nullptr;
    const AS::asUINT levels = std::min(running->GetCallstackSize(), MaxCallLevelsRead);
    for (AS::asUINT level = 0; level < levels; ++level)
    {
        const int count = running->GetVarCount(level);
        for (int i = 0; i < count; ++i)
        {
            if (!running->IsVarInScope(static_cast<AS::asUINT>(i), level))
                continue;
            const int typeId = running->GetVarTypeId(static_cast<AS::asUINT>(i), level);
            if (const char* excess =
                    ExcessOfVariable(engine, typeId, running->GetAddressOfVar(static_cast<AS::asUINT>(i), level), limit))
                return excess;
        }
    }
    return nullptr;
}

} // namespace Velmo::AngelScriptEngine

// The library's reference counters, in place of its own: the library calls them through its
// symbol table, so the definitions of the program or module that loaded it are the ones it
// binds to. They do what the library's do (one 32-bit count, changed atomically) without
// its assertion that ends the process once a count reaches a million: no count can wrap,
// since every reference a script holds takes memory that its skin's budget bounds far below
// that. An increment past the call limit is noted for the engine's checks, which stop the run
// with their report line.
namespace AngelScript
{
class asCAtomic
{
public:
    asDWORD get() const;
    void set(asDWORD count);
    asDWORD atomicInc();
    asDWORD atomicDec();

private:
    asDWORD value;
};

asDWORD asCAtomic::get() const
{
    return std::atomic_ref<asDWORD>(const_cast<asDWORD&>(value)).load(std::memory_order_relaxed);
}

void asCAtomic::set(asDWORD count)
{
    std::atomic_ref<asDWORD>(value).store(count, std::memory_order_relaxed);
}

asDWORD asCAtomic::atomicInc()
{
    const asDWORD count = std::atomic_ref<asDWORD>(value).fetch_add(1) + 1;
    if (count > Velmo::AngelScriptEngine::WatchedFrom) [[unlikely]]
        Velmo::AngelScriptEngine::NoteCountPassed(count);
    return count;
}

asDWORD asCAtomic::atomicDec()
{
    return std::atomic_ref<asDWORD>(value).fetch_sub(1) - 1;
}

// The library binds to these by their mangled names: a declaration that drifted from its own
// would leave its asserting counters in place without a word.
static_assert(std::is_same_v<decltype(&asCAtomic::atomicInc), asDWORD (asCAtomic::*)()>);
static_assert(std::is_same_v<decltype(&asCAtomic::atomicDec), asDWORD (asCAtomic::*)()>);
static_assert(sizeof(asCAtomic) == sizeof(asDWORD));
} // namespace AngelScript

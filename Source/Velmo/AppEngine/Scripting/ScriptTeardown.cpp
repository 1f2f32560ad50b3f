#include "Velmo/AppEngine/Scripting/ScriptTeardown.h"

#include <angelscript.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

#include <chrono>
#include <mutex>
#include <string_view>
#include <vector>

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// Lets go of the handles `object` holds in its members (of object and function types); its
// members of object types are objects of the collector's own, or hold no references.
void ReleaseHandlesOf(AS::asIScriptEngine* engine, AS::asIScriptObject* object)
{
    for (AS::asUINT index = 0; index < object->GetPropertyCount(); ++index)
    {
        const int typeId = object->GetPropertyTypeId(index);
        AS::asITypeInfo* type = engine->GetTypeInfoById(typeId);
        if (type == nullptr)
            continue;
        const bool function = (type->GetFlags() & AS::asOBJ_FUNCDEF) != 0;
        if (!function && (typeId & AS::asTYPEID_OBJHANDLE) == 0)
            continue;
        void** slot = static_cast<void**>(object->GetAddressOfProperty(index));
        void* held = *slot;
        if (held == nullptr)
            continue;
        *slot = nullptr;
        if (function)
            static_cast<AS::asIScriptFunction*>(held)->Release();
        else
            engine->ReleaseScriptObject(held, type);
    }
}

// Lets go of the references `object` of `type` holds, as its release-references behaviour
// does: script objects and the containers of the scripts (the few objects of other types,
// threads and delegates, are left to the library's collection). Called directly, outside any
// context: a context that runs the behaviour would run the script destructors of what it
// destroys nested on it, in the middle of the container's change.
void ReleaseReferencesOf(AS::asIScriptEngine* engine, void* object, const AS::asITypeInfo* type)
{
    const std::string_view name = type->GetName() != nullptr ? type->GetName() : "";
    if ((type->GetFlags() & AS::asOBJ_SCRIPT_OBJECT) != 0)
        ReleaseHandlesOf(engine, static_cast<AS::asIScriptObject*>(object));
    else if (name == "array")
        static_cast<AS::CScriptArray*>(object)->ReleaseAllHandles(engine);
    else if (name == "dictionary")
        static_cast<AS::CScriptDictionary*>(object)->ReleaseAllReferences(engine);
    else if (name == "any")
        static_cast<AS::CScriptAny*>(object)->ReleaseAllHandles(engine);
}

struct SLeftEngines
{
    std::mutex lock;
    std::vector<AS::asIScriptEngine*> engines; // one reference each
};

SLeftEngines& LeftEngines()
{
    static auto* left = new SLeftEngines(); // reachable for good: engines may be left at exit
    return *left;
}

// The references to `engine`: its owner's, and one for each context (a script thread's run
// holds one until it is over).
int Holders(AS::asIScriptEngine* engine)
{
    const int count = engine->AddRef() - 1;
    engine->Release();
    return count;
}

// Discards the modules of `engine`, which releases their globals, at its close before its
// release, while the close refuses script code contexts: no destructor runs. The library's own
// end releases them only after it gave up the context callbacks, so a destructor that it runs
// then has no budget (one that never ends hangs the close), and one that stores into a global
// already released leaks what it stored (the library frees the global's storage without
// releasing it).
void DiscardModules(AS::asIScriptEngine* engine)
{
    // A discard takes the module out of the engine's list.
    for (AS::asUINT index = engine->GetModuleCount(); index-- > 0;)
        if (AS::asIScriptModule* module = engine->GetModuleByIndex(index))
            module->Discard();
}

} // namespace

void ReleaseCollectedReferences(AS::asIScriptEngine* engine)
{
    // The collector holds a reference to each of its objects: none is destroyed on the way (an
    // object outside it that a release destroys only lets go of references in turn), so the
    // indexes stay put.
    for (AS::asUINT index = 0;; ++index)
    {
        void* object = nullptr;
        AS::asITypeInfo* type = nullptr;
        if (engine->GetObjectInGC(index, nullptr, &object, &type) < 0)
            break;
        if (object != nullptr && type != nullptr)
            ReleaseReferencesOf(engine, object, type);
    }
}

bool ReleaseEngine(AS::asIScriptEngine* engine)
{
    if (Holders(engine) == 1)
    {
        ReleaseCollectedReferences(engine);
        DiscardModules(engine);
    }
    return engine->Release() == 0;
}

void LeaveToScriptThreads(AS::asIScriptEngine* engine)
{
    SLeftEngines& left = LeftEngines();
    {
        const std::lock_guard<std::mutex> guard(left.lock);
        left.engines.push_back(engine);
    }
    CScriptAllocator::KeepLiveBlocks();
}

void ReleaseEnginesLeftToScriptThreads()
{
    SLeftEngines& left = LeftEngines();
    std::vector<AS::asIScriptEngine*> ended;
    {
        const std::lock_guard<std::mutex> guard(left.lock);
        if (left.engines.empty())
            return;
        for (auto at = left.engines.begin(); at != left.engines.end();)
        {
            if (EndScriptThreads(*at, std::chrono::milliseconds(0)) && Holders(*at) == 1)
            {
                ended.push_back(*at);
                at = left.engines.erase(at);
            }
            else
                ++at;
        }
    }
    for (AS::asIScriptEngine* engine : ended)
        ReleaseEngine(engine);
}

} // namespace Velmo::AngelScriptEngine

#include "Velmo/AppEngine/Scripting/ScriptTeardown.h"

#include <angelscript.h>

#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// The release-references behaviour of `type`, or null when it has none.
AS::asIScriptFunction* ReleaseReferencesOf(const AS::asITypeInfo* type)
{
    for (AS::asUINT index = 0; index < type->GetBehaviourCount(); ++index)
    {
        AS::asEBehaviours behaviour{};
        AS::asIScriptFunction* function = type->GetBehaviourByIndex(index, &behaviour);
        if (behaviour == AS::asBEHAVE_RELEASEREFS)
            return function;
    }
    return nullptr;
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

} // namespace

void ReleaseCollectedReferences(AS::asIScriptEngine* engine)
{
    // A context without callbacks: it calls the application's behaviours only.
    AS::asIScriptContext* caller = engine->CreateContext();
    if (caller == nullptr)
        return;
    std::unordered_map<const AS::asITypeInfo*, AS::asIScriptFunction*> behaviours;
    // The collector holds a reference to each of its objects: none is destroyed on the way (an
    // object outside it that a release destroys only lets go of references in turn), so the
    // indexes stay put.
    for (AS::asUINT index = 0;; ++index)
    {
        void* object = nullptr;
        AS::asITypeInfo* type = nullptr;
        if (engine->GetObjectInGC(index, nullptr, &object, &type) < 0)
            break;
        if (object == nullptr || type == nullptr)
            continue;
        auto found = behaviours.find(type);
        if (found == behaviours.end())
            found = behaviours.emplace(type, ReleaseReferencesOf(type)).first;
        if (found->second == nullptr || caller->Prepare(found->second) < 0)
            continue;
        caller->SetObject(object);
        caller->SetArgAddress(0, engine);
        caller->Execute();
    }
    caller->Release();
}

bool ReleaseEngine(AS::asIScriptEngine* engine)
{
    if (Holders(engine) == 1)
        ReleaseCollectedReferences(engine);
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

#include "Velmo/AppEngine/Scripting/ASEventProxy.h"

#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

#include <algorithm>
#include <string>

#include "Velmo/Core/EventProvider.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;

namespace
{

// What identifies a callback for removal: its full declaration and, for a delegate, the
// bound object.
struct SCallbackKey
{
    std::string declaration;
    void* object = nullptr;

    explicit SCallbackKey(AS::asIScriptFunction* function)
    {
        if (AS::asIScriptFunction* method = function->GetDelegateFunction())
        {
            object = function->GetDelegateObject();
            function = method;
        }
        const char* text = function->GetDeclaration(true, true, true);
        declaration = text ? text : "";
    }
    bool operator==(const SCallbackKey& other) const
    {
        return object == other.object && declaration == other.declaration;
    }
};

} // namespace

CASEventProviderProxy::CASEventProviderProxy(CASProxyScope& scope, Core::IEventProvider* event)
    : CASProxyBase(scope), event(event), listener(this, &CASEventProviderProxy::OnEvent)
{
    kind = KindEvent;
}

CASEventProviderProxy::~CASEventProviderProxy()
{
    Disconnect();
}

void CASEventProviderProxy::ReleaseCallbacks()
{
    std::vector<AS::asIScriptFunction*> released;
    released.swap(callbacks);
    for (AS::asIScriptFunction* callback : released)
        callback->Release();
}

void CASEventProviderProxy::Disconnect()
{
    if (event && !callbacks.empty())
        event->RemoveListener(listener);
    event = nullptr;
    ReleaseCallbacks();
}

CASEventProviderProxy& CASEventProviderProxy::AddCallback(AS::asIScriptFunction* callback)
{
    if (!event)
        RaiseDeadObjectAccess();
    else if (callback)
    {
        const bool wasEmpty = callbacks.empty();
        callback->AddRef();
        callbacks.push_back(callback);
        if (wasEmpty)
            event->AddListener(listener);
    }
    if (callback)
        callback->Release();
    return *this;
}

CASEventProviderProxy& CASEventProviderProxy::RemoveCallback(AS::asIScriptFunction* callback)
{
    if (!event)
        RaiseDeadObjectAccess();
    else if (callback)
    {
        const SCallbackKey key(callback);
        auto found = std::find_if(callbacks.begin(), callbacks.end(),
                                  [&key](AS::asIScriptFunction* entry) { return SCallbackKey(entry) == key; });
        if (found != callbacks.end())
        {
            AS::asIScriptFunction* removed = *found;
            callbacks.erase(found);
            removed->Release();
            if (callbacks.empty())
                event->RemoveListener(listener);
        }
    }
    if (callback)
        callback->Release();
    return *this;
}

void CASEventProviderProxy::OnEvent()
{
    if (callbacks.empty())
        return;
    // Callbacks may add or remove callbacks of this event, or drop the last script
    // reference to this proxy: walk a copy, keep every function and the scope alive until
    // the walk ends, and skip callbacks that were removed before their turn. Callbacks
    // added during the walk run from the next notification on.
    std::vector<AS::asIScriptFunction*> pending = callbacks;
    for (AS::asIScriptFunction* callback : pending)
        callback->AddRef();
    CASProxyScope* owner = scope;
    owner->AddRef();
    for (AS::asIScriptFunction* callback : pending)
    {
        if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
            continue;
        // Callbacks run nested in the script that caused the event (it wrote a model object,
        // say); an event of a timer, a control or the audio while no script runs calls none.
        AS::asIScriptContext* context = AS::asGetActiveContext();
        if (!context || context->PushState() < 0)
            continue;
        if (context->Prepare(callback) >= 0)
            context->Execute();
        context->PopState();
    }
    for (AS::asIScriptFunction* callback : pending)
        callback->Release();
    // May destroy this proxy: nothing is touched after it.
    owner->Release();
}

bool RegisterEvent(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    if (!engine)
        return false;
    Detail::CDefaultNamespace scope(engine, nameSpace);
    const char* name = typeName ? typeName : "Event";
    RegisterObject(engine, name, nameSpace);
    if (!typeName)
    {
        Detail::CDefaultNamespace ve(engine, "Ve");
        engine->RegisterFuncdef("void CallbackFunc()");
    }
    using P = CASEventProviderProxy;
    engine->RegisterObjectMethod(name, "Ve::Event& opAddAssign(Ve::CallbackFunc@ cb)",
                                 AS::asFUNCTION((TOwnerThreadCall<&P::AddCallback>::Call)), AS::asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectMethod(name, "Ve::Event& opSubAssign(Ve::CallbackFunc@ cb)",
                                 AS::asFUNCTION((TOwnerThreadCall<&P::RemoveCallback>::Call)),
                                 AS::asCALL_CDECL_OBJFIRST);
    if (typeName)
        Detail::RegisterCastTo(engine, typeName, "Event");
    return true;
}

} // namespace Velmo::AppEngineAngelScript

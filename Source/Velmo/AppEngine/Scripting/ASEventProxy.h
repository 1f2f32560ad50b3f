#pragma once

// "Ve::Event": a model event to which scripts attach callback functions with += and
// detach them with -=.

#include <vector>

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"
#include "Velmo/Core/Command.h"

namespace AngelScript
{
class asIScriptFunction;
}

namespace Velmo::Core
{
class IEventProvider;
}

namespace Velmo::AppEngineAngelScript
{

// Callbacks run only when the event fires while a script runs on the same thread (nested in
// that script's call, on its context); an event fired with no script running calls none.
// Listens to the event while it has callbacks.
class CASEventProviderProxy : public CASProxyBase
{
public:
    CASEventProviderProxy(CASProxyScope& scope, Core::IEventProvider* event);
    ~CASEventProviderProxy() override;

    void Disconnect() override;

    // Both consume the reference that comes with `callback` and return the proxy. Adding
    // the same function twice makes it run twice; removing takes out the first callback of
    // the same declaration and bound object. A disconnected proxy raises "Dead object
    // access".
    CASEventProviderProxy& AddCallback(AngelScript::asIScriptFunction* callback);
    CASEventProviderProxy& RemoveCallback(AngelScript::asIScriptFunction* callback);

private:
    void OnEvent();
    void ReleaseCallbacks();

    Core::IEventProvider* event;
    Core::TCommand<CASEventProviderProxy> listener;
    std::vector<AngelScript::asIScriptFunction*> callbacks; // in the order added, one reference each
};

bool RegisterEvent(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript

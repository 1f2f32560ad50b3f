/*
 * Lets a script call a model action like a function: opCall goes through TOwnerThreadCall to Call,
 * which looks for a command on the action and executes it.
 */
#include "Velmo/AppEngine/Scripting/ASActionProxy.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/Action.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;

CASConstActionProxy::CASConstActionProxy(CASProxyScope& scope, DataModel::Objects::IConstAction* action)
    : CASProxyBase(scope), action(action)
{
    kind = KindAction;
}

void CASConstActionProxy::Call()
{
    // Disconnect clears the pointer, so a script still holding the proxy gets an exception instead
    // of reaching the action.
    if (!action)
    {
        RaiseDeadObjectAccess();
        return;
    }
    // A read-only action without a command has nothing to run.
    if (auto* command = dynamic_cast<Core::ICommand*>(action))
        command->Execute();
}

bool RegisterAction(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        // With asCALL_CDECL_OBJFIRST the engine passes the proxy as the first argument of a plain
        // function, which is the form the wrapper's static Call provides.
        script.RegisterObjectMethod(name, "void opCall()",
                                    AS::asFUNCTION((TOwnerThreadCall<&CASConstActionProxy::Call>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "Action", RegisterObject, methods);
}

} // namespace Velmo::AppEngineAngelScript

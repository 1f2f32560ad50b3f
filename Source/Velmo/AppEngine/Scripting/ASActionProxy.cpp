#include "Velmo/AppEngine/Scripting/ASActionProxy.h"

#include <angelscript.h>

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/Action.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;

CASConstActionProxy::CASConstActionProxy(CASProxyScope& scope, DataModel::Objects::IConstAction* action)
    : CASProxyBase(scope), action(action)
{
    kind = KindAction;
}

void CASConstActionProxy::Call()
{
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
    if (!engine)
        return false;
    Detail::CDefaultNamespace scope(engine, nameSpace);
    const char* name = typeName ? typeName : "Action";
    RegisterObject(engine, name, nameSpace);
    engine->RegisterObjectMethod(name, "void opCall()", AS::asMETHOD(CASConstActionProxy, Call), AS::asCALL_THISCALL);
    if (typeName)
        Detail::RegisterCastTo(engine, typeName, "Action");
    return true;
}

} // namespace Velmo::AppEngineAngelScript

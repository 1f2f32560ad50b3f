#pragma once

// "Ve::Action": a model action, called like a function.

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"

namespace Velmo::DataModel::Objects
{
class IConstAction;
}

namespace Velmo::AppEngineAngelScript
{

class CASConstActionProxy : public CASProxyBase
{
public:
    CASConstActionProxy(CASProxyScope& scope, DataModel::Objects::IConstAction* action);

    void Disconnect() override { action = nullptr; }

    // Runs the action's command synchronously; a disconnected proxy raises "Dead object
    // access".
    void Call();

private:
    DataModel::Objects::IConstAction* action;
};

bool RegisterAction(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript

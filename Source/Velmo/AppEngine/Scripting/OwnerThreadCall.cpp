/*
 * Refuses a call made on a script thread, raising the script exception only if a context is active
 * there.
 */
#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

#include <angelscript.h>

namespace Velmo::AngelScriptEngine
{

bool RefuseOnScriptThread()
{
    if (!CASEngine::OnScriptThread())
        return false;
    if (AngelScript::asIScriptContext* active = AngelScript::asGetActiveContext())
        active->SetException(OwnerThreadObjectText);
    return true;
}

} // namespace Velmo::AngelScriptEngine

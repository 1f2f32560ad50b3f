/*
 * Runs the attached script with the command's message log, if any.
 */
#include "Velmo/AppEngine/Scripting/ASCommand.h"

namespace Velmo::AngelScriptEngine
{

void CASCommand::Execute()
{
    if (script.object)
        script.object->Execute(messageLog);
}

} // namespace Velmo::AngelScriptEngine

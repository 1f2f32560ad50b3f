/*
 * Finds an object by id in a dictionary, then asks it for the wanted interface. Either step can
 * end in null, and each has its own error message when a log is given.
 */
#include "Velmo/Runtime/GetObjectById.h"

#include <string>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Runtime
{

void* GetInterfaceById(const IConstDynamicObjectsDictionary& dictionary, const char* id, const char* interfaceId,
                       Core::IMessageLog* log, const char* typeWord)
{
    IDynamicObject* object = dictionary.Find(id);
    if (object == nullptr)
    {
        if (log != nullptr)
        {
            const std::string text = std::string(id != nullptr ? id : "") + ": Unknown identifier (object does not exist).";
            log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
        }
        return nullptr;
    }
    void* result = object->GetInterface(interfaceId);
    if (result == nullptr && log != nullptr)
    {
        // Relies on Find giving null for a null id, because a std::string cannot be built from
        // null.
        const std::string text = std::string(id) + ": Unknown " + (typeWord != nullptr ? typeWord : "") +
                                 " identifier (wrong object type).";
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    }
    return result;
}

} // namespace Velmo::Runtime

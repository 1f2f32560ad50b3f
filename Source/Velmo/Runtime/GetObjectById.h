#pragma once

#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"
#include "Velmo/Runtime/TypeIds.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::Runtime
{

// The object stored under `id` seen through the interface `interfaceId` (writable), or
// null. With a log, an absent id logs "<id>: Unknown identifier (object does not exist).",
// a present object without the interface "<id>: Unknown <typeWord> identifier (wrong
// object type).", both as errors of level 0; without a log the lookup is silent.
void* GetInterfaceById(const IConstDynamicObjectsDictionary& dictionary, const char* id, const char* interfaceId,
                       Core::IMessageLog* log, const char* typeWord);

// Typed lookup of a named object; `typeWord` names the expected kind in the message
// ("param", "writable string", ...).
template <class I>
I* GetObjectById(const IConstDynamicObjectsDictionary& dictionary, const char* id, Core::IMessageLog* log,
                 const char* typeWord)
{
    return static_cast<I*>(GetInterfaceById(dictionary, id, TInterfaceId<I>::Get(), log, typeWord));
}

} // namespace Velmo::Runtime

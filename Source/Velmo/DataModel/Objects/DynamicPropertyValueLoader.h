#pragma once

#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::DataModel::Objects
{

// Turns a file into a custom-property value. Loaders are handed out by named-objects
// factories (metadata) under names such as "wav_file_loader"; the user deletes the loader
// after one call. Loading does file I/O: never on the audio thread.
class IDynamicPropertyValueLoader
{
public:
    static constexpr char InterfaceId[] = "{B65A11D7-5588-436B-9418-4E0C965068B1}";
    static constexpr char InterfaceName[] = "IDynamicPropertyValueLoader";

    // A new value owned by the caller, or null when the file cannot be loaded.
    virtual IDynamicPropertyValue* Load(const char* path) = 0;
    virtual ~IDynamicPropertyValueLoader() = default;
};

} // namespace Velmo::DataModel::Objects

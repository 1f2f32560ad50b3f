#pragma once

#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::DataModel::Objects
{

// Writes a custom-property value to a file; the counterpart of IDynamicPropertyValueLoader,
// handed out and deleted the same way. File I/O: never on the audio thread.
class IDynamicPropertyValueSaver
{
public:
    static constexpr char InterfaceId[] = "{07868611-591A-4A07-8231-FCC096AFD03C}";
    static constexpr char InterfaceName[] = "IDynamicPropertyValueSaver";

    // True when the file was written.
    virtual bool Save(const IDynamicPropertyValue& value, const char* path) = 0;
    virtual ~IDynamicPropertyValueSaver() = default;
};

} // namespace Velmo::DataModel::Objects

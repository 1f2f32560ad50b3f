#pragma once

// What produces data by type name for the clipboard and for drags: the same provider serves
// both, since each writes through the clipboard service interface.

#include "Velmo/Containers/ConstValueIterator.h"

namespace Velmo::System
{
class IClipboard;
}

namespace Velmo::GUI
{

class IClipboardDataProvider
{
public:
    // A new iterator over the type names it can produce; the caller deletes it.
    virtual Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const = 0;
    // Writes the data of `type` into the clipboard; true on success.
    virtual bool SaveDataForType(System::IClipboard& clipboard, const char* type) const = 0;
    virtual ~IClipboardDataProvider() = default;
};

} // namespace Velmo::GUI

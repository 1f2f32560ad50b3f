#pragma once

// What reads data by type name from the clipboard or from a drop: the same receiver serves
// both, since each reads through the clipboard service interface. A receiver validates what
// it reads: data that does not parse is refused (false), never half applied.

#include "Velmo/Containers/ConstValueIterator.h"

namespace Velmo::System
{
class IClipboard;
}

namespace Velmo::GUI
{

class IClipboardDataReceiver
{
public:
    // A new iterator over the type names it can read; the caller deletes it.
    virtual Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const = 0;
    // True when the clipboard holds something it can read.
    virtual bool CanLoadData(System::IClipboard& clipboard) = 0;
    // Reads it; true on success.
    virtual bool LoadData(System::IClipboard& clipboard) = 0;
    virtual ~IClipboardDataReceiver() = default;
};

} // namespace Velmo::GUI

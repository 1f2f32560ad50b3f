#pragma once

#include "Platform/Win32/Win32.h"

namespace Velmo::GUI
{

// A mouse cursor shown over a widget. Clones share the cursor handle.
class ICursor
{
public:
    virtual Win32::HCURSOR GetHandle() const = 0;
    virtual Win32::HCURSOR GetHandle() = 0;
    // A new cursor owned by the caller.
    virtual ICursor* Clone() const = 0;
    virtual ICursor* Clone() = 0;
    virtual ~ICursor() = default;
};

} // namespace Velmo::GUI

#pragma once

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::AppEngine
{

// The attributes of one parsed XML element, received from the parser in UTF-16 and kept
// as UTF-8 named attributes.
class CXMLNamedAttributes : public Containers::CNamedAttributes
{
public:
    using CNamedAttributes::SetValue;

    // Stores the attribute converted to UTF-8; names are compared after conversion, and an
    // empty name stores nothing. A value of that name is replaced.
    virtual void SetValue(const char16_t* name, const char16_t* value);
};

} // namespace Velmo::AppEngine

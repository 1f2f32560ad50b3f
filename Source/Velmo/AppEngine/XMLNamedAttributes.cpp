/*
 * Converts an attribute's name and value from UTF-16 and passes both to the base class for
 * storage.
 */
#include "Velmo/AppEngine/XMLNamedAttributes.h"

#include "Velmo/System/Utf16Converter.h"

namespace Velmo::AppEngine
{

void CXMLNamedAttributes::SetValue(const char16_t* name, const char16_t* value)
{
    System::CUtf16Converter nameConverter;
    System::CUtf16Converter valueConverter;
    const char* utf8Name = nameConverter.ToUtf8(name);
    // A null conversion result is dropped like an empty name.
    if (utf8Name == nullptr || utf8Name[0] == 0)
        return;
    CNamedAttributes::SetValue(utf8Name, valueConverter.ToUtf8(value));
}

} // namespace Velmo::AppEngine

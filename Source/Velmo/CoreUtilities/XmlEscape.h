#pragma once

namespace Velmo::CoreUtilities
{

// Escapes a text for use inside an XML attribute value or element text:
// bytes below 0x20 become "&#xHH;", the five special characters their entity,
// and an existing hexadecimal character reference ("&#x" + hex digits + ";")
// is kept as it is. Bytes 0x80 and above are copied. Returns an array-new
// text, or null for null or "".
char* EscapeXml(const char* text);

} // namespace Velmo::CoreUtilities

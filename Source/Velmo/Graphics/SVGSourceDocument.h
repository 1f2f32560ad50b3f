#pragma once

#include <string>

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::Graphics
{

// True when the text is an XML name (a letter, '_' or ':' or a byte of a multi-byte
// character first; then also digits, '-' and '.').
bool IsXmlName(const char* text);

// Writes the SVG document of an inline SVG element: "<svg", the root attributes
// (names that are not XML names are left out with a log line, values escaped),
// then, with a content size, its width and height ("%f") and, unless the
// attributes hold one, a viewBox over it; ">\n", the body and "</svg>\n".
// contentSize is null or two numbers (width, height).
std::string WriteSVGSourceDocument(const Containers::IConstNamedAttributes* rootAttributes, const char* body,
                                   const double* contentSize);

} // namespace Velmo::Graphics

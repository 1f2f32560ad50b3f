/*
 * Lets the base class dispatch each tag first and appends to one output string what it leaves
 * unhandled. Afterwards the tag is marked as handled, so the caller sees it as dealt with either
 * way.
 */
#include "Velmo/AppEngine/Parser/SkinParserToXmlString.h"

#include "Velmo/AppEngine/Parser/AttributeWalk.h"
#include "Velmo/CoreUtilities/XmlEscape.h"

namespace Velmo::AppEngine
{

bool CSkinParserToXmlString::DispatchStartElement(const char* name,
                                                  const Containers::IConstNamedAttributes& attributes, bool& handled)
{
    const bool result = CSkinParser::DispatchStartElement(name, attributes, handled);
    if (!handled)
    {
        output.Append("<");
        output.Append(name);
        ForEachAttribute(attributes, [this](const char* attribute, const char* value) {
            output.Append(" ");
            output.Append(attribute);
            output.Append("=\"");
            // A null value is written as an empty one. The escaped text is a new[] buffer, freed
            // below.
            char* escaped = CoreUtilities::EscapeXml(value == nullptr ? "" : value);
            output.Append(escaped);
            delete[] escaped;
            output.Append("\"");
        });
        output.Append(">\n");
    }
    handled = true;
    return result;
}

bool CSkinParserToXmlString::DispatchEndElement(const char* name, bool& handled)
{
    const bool result = CSkinParser::DispatchEndElement(name, handled);
    if (handled)
        return result;
    output.Append("</");
    output.Append(name);
    output.Append(">\n");
    handled = true;
    // Writing the tag counts as success, whereas a start tag passes on the base result.
    return true;
}

} // namespace Velmo::AppEngine

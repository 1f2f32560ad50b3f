/*
 * Builds the text of a complete SVG document from a set of root attributes, an inner markup body
 * and an optional content size. WriteSVGSourceDocument appends the pieces in order to one string,
 * using IsXmlName to filter the attribute names. Numbers are formatted under the C locale, so the
 * text does not depend on the user's settings.
 */
#include "Velmo/Graphics/SVGSourceDocument.h"

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/XmlEscape.h"

#include <cstdio>
#include <memory>

namespace Velmo::Graphics
{

namespace
{

bool IsNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

void AppendNumberAttribute(std::string& out, const char* name, double value)
{
    char number[64];
    {
        // A locale with a decimal comma would turn 12.5 into "12,500000", which SVG does not read
        // as one number. The scope ends once the number is formatted.
        CoreUtilities::CScopedCLocale cLocale;
        std::snprintf(number, sizeof(number), "%f", value);
    }
    out.append(" ").append(name).append("=\"").append(number).append("\"");
}

} // namespace

bool IsXmlName(const char* text)
{
    // An empty text fails here too, since its terminating zero is not a name start.
    if (!text || !IsNameStart(static_cast<unsigned char>(*text)))
        return false;
    // Read as unsigned bytes: where char is signed, bytes from 0x80 up would be negative and fail
    // the test for multi-byte characters.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text) + 1; *p; ++p)
        if (!IsNameStart(*p) && !(*p >= '0' && *p <= '9') && *p != '-' && *p != '.')
            return false;
    return true;
}

std::string WriteSVGSourceDocument(const Containers::IConstNamedAttributes* rootAttributes, const char* body,
                                   const double* contentSize)
{
    std::string out = "<svg";
    bool hasViewBox = false;
    if (rootAttributes)
    {
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(rootAttributes->CreateNamesIterator());
        std::unique_ptr<Containers::IConstValueIterator<const char*>> values(
            rootAttributes->CreateValuesIterator());
        // Names and values come from two iterators that must move in step, so the name at each
        // position meets its own value. A skipped name still advances both through the loop
        // header.
        for (names->Begin(), values->Begin(); !names->IsAtEnd() && !values->IsAtEnd(); names->Next(), values->Next())
        {
            const char* name = names->GetValue();
            if (!IsXmlName(name))
            {
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                             "SVG graphics: the root attribute name \"%s\" is not an XML name; left out",
                                             name ? name : "");
                continue;
            }
            // Set for attributes that are really written, with the exact spelling; a viewBox from
            // the attributes then takes precedence over the one made from the content size.
            hasViewBox = hasViewBox || std::string(name) == "viewBox";
            std::unique_ptr<char[]> escaped(CoreUtilities::EscapeXml(values->GetValue()));
            out.append(" ").append(name).append("=\"").append(escaped ? escaped.get() : "").append("\"");
        }
    }
    if (contentSize)
    {
        AppendNumberAttribute(out, "width", contentSize[0]);
        AppendNumberAttribute(out, "height", contentSize[1]);
        if (!hasViewBox)
        {
            // A content size of 100 by 50 gives "0 0 100.000000 50.000000".
            char box[160];
            {
                CoreUtilities::CScopedCLocale cLocale;
                std::snprintf(box, sizeof(box), "0 0 %f %f", contentSize[0], contentSize[1]);
            }
            out.append(" viewBox=\"").append(box).append("\"");
        }
    }
    // The body is markup already, so it goes in unescaped; a null body leaves the root element
    // empty.
    out.append(">\n").append(body ? body : "").append("</svg>\n");
    return out;
}

} // namespace Velmo::Graphics

/*
 * Checks the exact text WriteSVGSourceDocument puts around a piece of markup, then feeds its
 * output to ParseSVG to confirm that hostile attributes added no elements. Values are escaped and
 * kept, while names that are not valid XML names are left out together with their values;
 * IsXmlName is tested directly for that distinction.
 */
#include "Velmo/Graphics/SVGSourceDocument.h"

#include "Platform/SVG/SVGParser.h"
#include "Velmo/Containers/NamedAttributes.h"

#include <gtest/gtest.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace SVGSourceDocumentTestLocal
{

using namespace Velmo::Graphics;

TEST(SVGSourceDocument, RootElementWithContentSize)
{
    const double size[2] = {10.0, 5.0};
    EXPECT_EQ(WriteSVGSourceDocument(nullptr, "", size),
              "<svg width=\"10.000000\" height=\"5.000000\" viewBox=\"0 0 10.000000 5.000000\">\n</svg>\n");
    EXPECT_EQ(WriteSVGSourceDocument(nullptr, "<rect/>", nullptr), "<svg>\n<rect/></svg>\n");

    // A viewBox given as an attribute replaces the one derived from the size, while width and
    // height still come from the size.
    Velmo::Containers::CNamedAttributes attributes;
    attributes.SetValue("viewBox", "0 0 1 1");
    EXPECT_EQ(WriteSVGSourceDocument(&attributes, "", size),
              "<svg viewBox=\"0 0 1 1\" width=\"10.000000\" height=\"5.000000\">\n</svg>\n");
}

TEST(SVGSourceDocument, MarkupCannotBeInjectedThroughTheRoot)
{
    Velmo::Containers::CNamedAttributes attributes;
    // A bad value can be escaped, but a bad name has no escaped form, so the next three entries
    // must vanish entirely.
    attributes.SetValue("fill", "a<b\"><script/>");
    attributes.SetValue("onload=\"x\" y", "1");
    attributes.SetValue("a><rect width='9' height='9'/><g", "1");
    attributes.SetValue("1abc", "1");
    attributes.SetValue("xml:space", "preserve");
    const std::string document = WriteSVGSourceDocument(&attributes, "", nullptr);
    EXPECT_NE(document.find(" fill=\"a&lt;b&quot;&gt;&lt;script/&gt;\""), std::string::npos) << document;
    EXPECT_NE(document.find(" xml:space=\"preserve\""), std::string::npos);
    EXPECT_EQ(document.find("onload"), std::string::npos);
    EXPECT_EQ(document.find("rect"), std::string::npos);
    EXPECT_EQ(document.find("1abc"), std::string::npos);
    // The document still parses with exactly the one root and no shapes.
    auto image = Velmo::Platform::SVG::ParseSVG(document.c_str(), 0);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->shapes.empty());

    // Non-ASCII UTF-8 letters count as name characters. A hyphen is accepted inside a name, as in
    // _a-b.c, but not as its first character.
    struct Case
    {
        const char* name;
        bool valid;
    } names[] = {{"width", true}, {"xlink:href", true}, {"_a-b.c", true}, {"\xC3\xA4", true},
                 {"", false},     {"-a", false},        {"a b", false},   {"a=", false}, {"a\"", false}};
    for (const Case& c : names)
        EXPECT_EQ(IsXmlName(c.name), c.valid) << c.name;
    EXPECT_FALSE(IsXmlName(nullptr));
}

} // namespace SVGSourceDocumentTestLocal

/*
 * Runs EscapeXml over a table of inputs: markup characters, control characters, UTF-8 bytes and
 * hexadecimal references, complete and incomplete. Null and empty input must both give a null
 * result.
 */
#include "Velmo/CoreUtilities/XmlEscape.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velmo::CoreUtilities;

namespace {

// Takes over the array that EscapeXml returns and frees it with delete[]. A null result becomes
// "<null>", so the empty input can stand in the table beside ordinary strings.
std::string Escape(const char* text)
{
    std::unique_ptr<char[]> out(EscapeXml(text));
    return out ? std::string(out.get()) : std::string("<null>");
}

} // namespace

TEST(EscapeXml, Table)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"a<b & c", "a&lt;b &amp; c"},
        {"\"", "&quot;"},
        {"it's > 2", "it&apos;s &gt; 2"},
        {"\x07", "&#x07;"},
        {"a\tb\n", "a&#x09;b&#x0A;"},
        {"&#x41;", "&#x41;"},
        {"x&#x1F600;y", "x&#x1F600;y"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        // Only a complete hexadecimal reference passes through.
        {"&#x41", "&amp;#x41"},
        {"&#x;", "&amp;#x;"},
        {"&#xZZ;", "&amp;#xZZ;"},
        {"&#x41 <b>;", "&amp;#x41 &lt;b&gt;;"},
        {"&#x4\"1;", "&amp;#x4&quot;1;"},
        {"&#65;", "&amp;#65;"},
        {"&amp;", "&amp;amp;"},
        {"&", "&amp;"},
        {"", "<null>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Escape(c.input), c.expected) << c.input;
    EXPECT_EQ(EscapeXml(nullptr), nullptr);
}

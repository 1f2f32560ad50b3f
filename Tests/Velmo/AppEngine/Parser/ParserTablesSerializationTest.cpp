// The definitions table and the templates map written to and read back from data streams.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "Velmo/AppEngine/Parser/DefineParser.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace
{

using Velmo::AppEngine::CDefineParser;
using Velmo::AppEngine::CTemplateNode;
using Velmo::AppEngine::CTemplateParser;
using Velmo::Containers::CNamedAttributes;
using Velmo::Serialization::CMemDataObject;

// Builds an attribute set from name and value pairs, so that a definition or template fits on one
// line below.
CNamedAttributes Attributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value);
    return attributes;
}

TEST(ParserTablesSerialization, DefinitionsRoundTripAndReadingKeepsExistingNames)
{
    CDefineParser source(nullptr);
    source.Define("BIG_KNOB", Attributes({{"base_type", "KNOB"}, {"width", "80"}}));
    source.Define("SMALL_KNOB", Attributes({{"base_type", "KNOB"}, {"width", "20"}}));
    CMemDataObject stream;
    ASSERT_TRUE(source.Serialize(stream));

    CDefineParser target(nullptr);
    // The name clashes with one in the stream on purpose: one definition here plus two read, less
    // the shared name, makes the 2 counted below.
    target.Define("BIG_KNOB", Attributes({{"base_type", "SLIDER"}}));
    ASSERT_TRUE(target.DeSerialize(stream));
    EXPECT_EQ(target.GetDefinitionsCount(), 2u);
    EXPECT_STREQ(target.GetBaseType("BIG_KNOB"), "SLIDER"); // the existing definition stays
    CNamedAttributes element;
    // The element starts empty, so its width of 20 can only come from the definition read. This
    // shows that attributes cross the stream along with the base type.
    EXPECT_STREQ(target.ApplyDefinition("SMALL_KNOB", element), "KNOB");
    EXPECT_STREQ(element.GetValue("width"), "20");

    // An empty table still writes a stream that reads back with success, and reading it clears
    // nothing from the target.
    CDefineParser empty(nullptr);
    CMemDataObject emptyStream;
    ASSERT_TRUE(empty.Serialize(emptyStream));
    EXPECT_TRUE(target.DeSerialize(emptyStream));
    EXPECT_EQ(target.GetDefinitionsCount(), 2u);
}

// Streams that promise more than they hold end the reading with false; what was read stays,
// and a huge count is no reason to keep reading.
TEST(ParserTablesSerialization, MissingItemsEndTheReading)
{
    CDefineParser source(nullptr);
    source.Define("A", Attributes({{"base_type", "KNOB"}}));
    CMemDataObject stream;
    ASSERT_TRUE(source.Serialize(stream));
    const std::int32_t huge = 2147483647;
    // Replaces the true count of 1 after writing. The key must match the one Serialize uses, or
    // the read would succeed.
    stream.WriteInt("itemsCount", huge);
    CDefineParser target(nullptr);
    EXPECT_FALSE(target.DeSerialize(stream));
    // The failed read is not rolled back: A was complete before the first missing item and stays.
    EXPECT_EQ(target.GetDefinitionsCount(), 1u);
    // Nothing was ever written here, which is refused, unlike the stream of an empty table in the
    // test above.
    CMemDataObject nothing;
    EXPECT_FALSE(target.DeSerialize(nothing));
    CTemplateParser::CTemplatesMap templates;
    EXPECT_FALSE(templates.DeSerialize(nothing));
    EXPECT_FALSE(templates.DeSerialize(stream)); // item0 is no template: no id, no children

    CTemplateNode node("ROW", nullptr, false);
    CMemDataObject nodeStream;
    ASSERT_TRUE(node.Serialize(nodeStream));
    // The same for a node's tree: ROW was written without children, so the first one promised is
    // already missing.
    nodeStream.WriteInt("childrenCount", huge);
    CTemplateNode back("", nullptr, false);
    EXPECT_FALSE(back.DeSerialize(nodeStream));
    // The failed child must not remain as an empty node.
    EXPECT_TRUE(back.GetChildren().empty());
}

TEST(ParserTablesSerialization, TemplatesRoundTripWithTheirTrees)
{
    CTemplateParser recorder("TEMPLATE", "TEMPLATE_INNER_CONTENT", nullptr);
    auto& templates = recorder.GetTemplates();
    ASSERT_TRUE(recorder.AddTemplate("panel", Attributes({{"id", "panel"}, {"color", "red"}})));
    // The tree is built by hand through this pointer into the map, without parsing a skin.
    auto* root = templates.FindRoot("panel");
    // AddChild takes ownership and returns the added node, so row can be given children of its
    // own.
    CTemplateNode& row = root->AddChild(std::make_unique<CTemplateNode>("ROW", nullptr, false));
    // The $id$ reference must come back as raw text, not replaced while stored.
    row.AddChild(std::make_unique<CTemplateNode>("KNOB", nullptr, false)).GetAttributes().SetValue("id", "$id$_k");
    // The last argument marks the content node. The flag is checked after reading, so it has to
    // cross the stream too.
    row.AddChild(std::make_unique<CTemplateNode>("TEMPLATE_INNER_CONTENT", nullptr, true));
    CMemDataObject stream;
    ASSERT_TRUE(templates.Serialize(stream));

    CTemplateParser::CTemplatesMap copy;
    ASSERT_TRUE(copy.DeSerialize(stream));
    auto* read = copy.FindRoot("panel");
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName(), "panel");
    EXPECT_STREQ(read->GetAttributes().GetValue("color"), "red");
    EXPECT_EQ(read->GetInstancesCount(), 0u);
    ASSERT_EQ(read->GetChildren().size(), 1u);
    const CTemplateNode& readRow = *read->GetChildren().front();
    EXPECT_STREQ(readRow.GetName(), "ROW");
    ASSERT_EQ(readRow.GetChildren().size(), 2u);
    EXPECT_STREQ(readRow.GetChildren().front()->GetAttributes().GetValue("id"), "$id$_k");
    EXPECT_FALSE(readRow.GetChildren().front()->IsContentNode());
    EXPECT_TRUE(readRow.GetChildren().back()->IsContentNode());

    // Reading again keeps the templates present.
    read->GetAttributes().SetValue("color", "blue");
    // The stream still holds red. Finding blue afterwards shows that the template in memory wins,
    // as with definitions.
    ASSERT_TRUE(copy.DeSerialize(stream));
    EXPECT_STREQ(copy.FindRoot("panel")->GetAttributes().GetValue("color"), "blue");
}

} // namespace

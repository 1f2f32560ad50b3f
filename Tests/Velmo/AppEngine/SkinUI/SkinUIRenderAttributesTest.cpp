#include <gtest/gtest.h>

#include "SkinUIProbeSkin.h"
#include "Velmo/AppEngine/SkinUI/GraphicsValueTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIFontAttributes.h"
#include "Velmo/Graphics/FontDescription.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;

TEST(SkinUIRenderAttributes, FontSizes)
{
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        double scale;
        int enclosing;
        int height;
    } cases[] = {
        {{{"font_size", "12"}}, 1.5, 10, 18},
        {{{"font_size", "150%"}}, 1.5, 10, 15},
        {{{"font_size", "+2"}}, 1, 10, 12},
        {{{"font_size", "-2"}}, 2, 10, 6},
        {{{"font_height", "14"}}, 2, 10, 28},
        {{{"font_size", "x"}, {"font_height", "7"}}, 1, 10, 7},
        {{{"font_size", "big"}}, 1, 10, 10},
        // Relative sizes never reach 0 (which the font layer would take as its default size).
        {{{"font_size", "-2"}}, 1, 1, 1},
        {{{"font_size", "-20"}}, 1, 10, 1},
        {{{"font_size", "5%"}}, 1, 10, 1},
    };
    for (const SCase& c : cases)
    {
        Tests::SProbeSkin f;
        f.handler.SetPixelScaleFactor(c.scale);
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : c.attributes)
            attributes.SetValue(name, value);
        Graphics::CFontDescription font;
        font.SetHeight(c.enclosing, Graphics::kFontHeightCell);
        int mode = Graphics::kFontHeightCell;
        SkinUI::ApplyFontAttributes(f.handler, font, mode, attributes);
        EXPECT_EQ(font.GetHeight(), c.height) << c.attributes[0].second << " scale " << c.scale;
        EXPECT_EQ(f.Messages(1), "");
    }
}

TEST(SkinUIRenderAttributes, FontStyleWordsAndMixedModes)
{
    Tests::SProbeSkin f;
    Containers::CNamedAttributes attributes;
    attributes.SetValue("font_size_mode", "character");
    attributes.SetValue("font_size", "+1");
    attributes.SetValue("font_weight", "bold");
    attributes.SetValue("font_style", "italic");
    attributes.SetValue("text_decoration", "underline");
    attributes.SetValue("font_quality", "Cleartype"); // words compare exactly
    attributes.SetValue("font_face", "Sans");
    Graphics::CFontDescription font;
    font.SetHeight(10, Graphics::kFontHeightCell);
    font.SetQuality(3);
    int mode = Graphics::kFontHeightCell;
    SkinUI::ApplyFontAttributes(f.handler, font, mode, attributes);
    EXPECT_EQ(font.GetHeight(), 11);
    EXPECT_EQ(mode, Graphics::kFontHeightCharacter);
    EXPECT_EQ(font.GetHeightMode(), Graphics::kFontHeightCharacter);
    EXPECT_EQ(font.GetWeight(), 700);
    EXPECT_TRUE(font.IsItalic());
    EXPECT_TRUE(font.IsUnderline());
    EXPECT_EQ(font.GetQuality(), 3);
    EXPECT_STREQ(font.GetFaceName(), "Sans");
    EXPECT_NE(f.Messages(1).find("font_size=+1: mixing font size modes may result in unexpected font size"),
              std::string::npos)
        << f.Messages(1);
}

TEST(SkinUIRenderAttributes, DrawingCodeTables)
{
    EXPECT_EQ(SkinUI::ParseCompositingOperator("multiply"), 14);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("Multiply"), 2);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("clear"), 0);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("plus"), 12);
    EXPECT_EQ(SkinUI::ParseCompositingOperator("value"), 28);
    EXPECT_EQ(SkinUI::ParseCompositingOperator(nullptr), 2);
    Containers::CNamedAttributes attributes;
    EXPECT_EQ(SkinUI::ReadGraphStyle(attributes, "graph_style"), 0);
    EXPECT_EQ(SkinUI::ReadDrawStyle(attributes, "x_"), 2);
    attributes.SetValue("graph_style", "filled");
    attributes.SetValue("x_draw_style", "wireframe");
    attributes.SetValue("draw_style", "points");
    EXPECT_EQ(SkinUI::ReadGraphStyle(attributes, "graph_style"), 2);
    EXPECT_EQ(SkinUI::ReadDrawStyle(attributes, "x_"), 1);
    EXPECT_EQ(SkinUI::ReadDrawStyle(attributes, ""), 0);
}

} // namespace

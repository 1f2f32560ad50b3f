// An attribute that no handler of its element reads is reported once in the skin's load report,
// naming the attribute, the element and where it was first given; every attribute an element's
// readers take (its tables, the shared rules, common and exposure attributes, directives,
// definitions) is known, so the same skins spelt right report nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using namespace Velmo;

struct SSkinUIProvider : AppEngine::ISkinUIProvider
{
    explicit SSkinUIProvider(AppEngine::ISkinUI& ui) : ui(ui) {}
    AppEngine::ISkinUI* GetSkinUI(Core::IMessageLog*, AppEngine::CSkinParser*) override { return &ui; }
    AppEngine::ISkinUI& ui;
};

// The unknown-attribute lines of one load of `skin`.
std::vector<std::string> UnknownAttributeLines(const std::string& skin)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    SSkinUIProvider provider{ui};
    AppEngine::CSkinUIFactory factory{&log, &parser, &provider, nullptr, nullptr};
    factory.ParseSkinString(skin.c_str(), nullptr);
    std::vector<std::string> lines;
    for (const auto& entry : log.GetEntries())
        if (std::string(entry.text.GetCString()).find("unknown attribute") != std::string::npos)
        {
            EXPECT_EQ(entry.type, Core::IMessageLog::MessageWarning) << entry.text.GetCString();
            lines.emplace_back(entry.text.GetCString());
        }
    return lines;
}

// A skin with `body` after a model of one param, `@` standing for the attribute under test
// (the right spelling or the wrong one).
std::string Skin(const std::string& body, const std::string& name)
{
    std::string text = "<SKIN width=\"200\" height=\"100\">\n"
                       "<MODEL><REQUIRED_OBJECTS object_ids=\"*\"/>"
                       "<PARAM id=\"gain\" max=\"10\" default=\"2\"/></MODEL>\n" +
                       body + "\n</SKIN>";
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

TEST(UnknownAttributes, AMisspeltAttributeGetsOneLineNamingItOnEachElementKind)
{
    const struct
    {
        const char* kind;
        const char* body;
        const char* right;
        const char* wrong;
        const char* tag; // as reported: a defined element under its base type, and its own name
        int line;
    } cases[] = {
        {"model param", "<MODEL><PARAM id=\"p\" @=\"0.5\"/></MODEL>", "default", "defualt", "PARAM", 3},
        {"model collection", "<MODEL><COLLECTION id=\"c\" @=\"4\"/></MODEL>", "max_count", "max_cuont",
         "COLLECTION", 3},
        {"model formula", "<MODEL><FORMULA_PARAM id=\"f\" formula=\"gain*2\" @=\"1\"/></MODEL>", "exposed",
         "exposd", "FORMULA_PARAM", 3},
        {"knob", "<INVISIBLE_PARAM_KNOB param_id=\"gain\" width=\"20\" height=\"20\" @=\"100\"/>", "pixel_range",
         "pixle_range", "INVISIBLE_PARAM_KNOB", 3},
        {"layout cell", "<ROW @=\"4\"><TEXT value=\"a\"/></ROW>", "h_margin", "h_marign", "ROW", 3},
        {"text", "<TEXT value=\"a\" @=\"14\"/>", "font_size", "font_szie", "TEXT", 3},
        {"param text", "<PARAM_TEXT param_id=\"gain\" @=\"%.2f\"/>", "value_format", "value_fromat", "PARAM_TEXT",
         3},
        {"defined element", "<DEFINE><MY_TEXT base_type=\"TEXT\" @=\"#ff0000\"/></DEFINE>\n<MY_TEXT value=\"b\"/>",
         "text_color", "text_colour", "TEXT (as MY_TEXT)", 4},
        // Given again and again (a second element, a REPEAT): still one line, where first given.
        {"repeated", "<TEXT @=\"right\"/>\n<REPEAT count=\"3\">\n<TEXT value=\"r\" @=\"left\"/>\n</REPEAT>",
         "text_h_align", "text_h_algin", "TEXT", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(UnknownAttributeLines(Skin(c.body, c.right)), std::vector<std::string>{});
        EXPECT_EQ(UnknownAttributeLines(Skin(c.body, c.wrong)),
                  std::vector<std::string>{"line " + std::to_string(c.line) + ": unknown attribute '" + c.wrong +
                                           "' of " + c.tag});
    }
}

TEST(UnknownAttributes, AttributesOnlySomeModelElementsReadAreReportedOnTheOthers)
{
    // Only the read-only param selector has weak links; TIMER and MODEL both take a period,
    // but MODEL sets "<id>_refresh_time" only for objects that exist when it starts (an
    // earlier model's), so one naming an object of its own content has no effect.
    const struct
    {
        const char* model;
        std::vector<std::string> lines;
    } cases[] = {
        {"<MODEL><CONST_PARAM_SELECTOR id=\"w\" param_ids=\"gain;x\" weak_link=\"1\"/></MODEL>", {}},
        {"<MODEL><PARAM_SELECTOR id=\"s\" param_ids=\"gain\" weak_link=\"1\"/></MODEL>",
         {"line 3: unknown attribute 'weak_link' of PARAM_SELECTOR"}},
        {"<MODEL refresh_time_ms=\"40\"><TIMER id=\"t\" refresh_time_ms=\"0\"/></MODEL>", {}},
        {"<MODEL h_refresh_time=\"10\"><CURVE_FROM_PARAM_OVER_TIME id=\"h\" param_id=\"gain\"/></MODEL>",
         {"line 3: unknown attribute 'h_refresh_time' of MODEL"}},
        {"<MODEL><CURVE_FROM_PARAM_OVER_TIME id=\"h\" param_id=\"gain\"/></MODEL>\n<MODEL h_refresh_time=\"10\"/>", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnknownAttributeLines(Skin(c.model, "")), c.lines) << c.model;
}

TEST(UnknownAttributes, ElementsTakingEveryAttributeAndUnhandledTagsReportNothing)
{
    // A nested skin hands its attributes to its content; a tag without a handler is skipped
    // (and says so) without its attributes being judged; a template's parameters are its own.
    const char* skins[] = {
        "<SKIN><NO_SUCH_ELEMENT whatever=\"1\"/></SKIN>",
        "<SKIN><TEMPLATE id=\"T\" size=\"4\"><TEXT value=\"$size$\"/></TEMPLATE><T size=\"5\" extra=\"x\"/></SKIN>",
    };
    for (const char* skin : skins)
        EXPECT_EQ(UnknownAttributeLines(skin), std::vector<std::string>{}) << skin;
}

} // namespace

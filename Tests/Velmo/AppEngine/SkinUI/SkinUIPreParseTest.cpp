/*
 * Runs the pre-parse pass over small skins and checks which names it leaves in the skin model's
 * filters. Attributes that refer to objects add names to the required filter, while requires adds
 * them to the exposed filter too. Sub-skins are pre-parsed as they are met and pass their names up
 * to the skin that holds them, and a failure in one fails the whole pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

using namespace Velmo;

struct SProvider : AppEngine::ISkinUIProvider
{
    explicit SProvider(AppEngine::ISkinUI& ui) : ui(ui) {}
    AppEngine::ISkinUI* GetSkinUI(Core::IMessageLog*, AppEngine::CSkinParser*) override { return &ui; }
    AppEngine::ISkinUI& ui;
};

// One pre-parse of a skin text; the names it recorded are read from the skin model's filters.
struct SPreParse
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    SProvider provider{ui};
    AppEngine::CSkinUIFactory factory{&log, &parser, &provider, nullptr, nullptr};

    // Wraps the body in a root SKIN element carrying skinId. Neither string is escaped, so the
    // body must already be valid markup, with inner skins written as entities when they sit in an
    // attribute.
    bool Run(const std::string& body, const char* skinId = "s")
    {
        return factory.PreParseSkinString(("<SKIN id=\"" + std::string(skinId) + "\">" + body + "</SKIN>").c_str());
    }
    bool Recorded(const char* name) { return ui.GetSkinModel().GetRequiredNames().Accepts(name); }
    bool Scripted(const char* name) { return ui.GetSkinModel().GetExposedNames().Accepts(name); }
    std::size_t Count() { return ui.GetSkinModel().GetRequiredNames().GetNamesCount(); }
    // Joins the error entries with a bar between them and skips other message types.
    std::string Errors()
    {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == Core::IMessageLog::MessageError)
                text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    }
};

// Checks one skin body per row. Values are split or kept whole depending on the attribute:
// param_id a;b is recorded as the single name a;b, while drag_source_ids s1;s2 gives s1 and s2 but
// no s1;s2.
TEST(SkinUIPreParse, TagsRecordTheNamesTheyReferTo)
{
    struct SCase
    {
        const char* element;
        std::vector<const char*> recorded;
        // Names that must be absent, which catches both wrong splitting and attributes that a tag
        // does not refer by, such as param_id on GRID_3D.
        std::vector<const char*> notRecorded;
    };
    const SCase cases[] = {
        {"<TEXT string_id=\"title\"/>", {"title"}, {}},
        {"<IMAGE_PARAM_KNOB param_id=\"a;b\"/>", {"a;b"}, {"a", "b"}},
        {"<IMAGE_PARAM_MENU_BUTTON param_id=\"p\" display_param_info_id=\"d\"/>", {"p", "d"}, {}},
        {"<XY_PARAM_PAD x_param_id=\"x\" y_param_id=\"y\" z_param_id=\"z\"/>", {"x", "y", "z"}, {}},
        {"<XY_ZOOM_SELECT_PAD x_param_id=\"1\" y_param_id=\"2\" x_zoom_param_id=\"3\" y_zoom_param_id=\"4\" "
         "x_offset_param_id=\"5\" y_offset_param_id=\"6\"/>",
         {"1", "2", "3", "4", "5", "6"},
         {}},
        {"<RULER param_info_id=\"r\"/>", {"r"}, {}},
        {"<GRID_3D x_param_info_id=\"gx\" y_param_info_id=\"gy\" z_param_info_id=\"gz\" param_id=\"no\"/>",
         {"gx", "gy", "gz"},
         {"no"}},
        {"<CURVE_GRAPH curve_id=\"c\"/>", {"c"}, {}},
        {"<XY_CURVES_3D x_curve_id=\"cx\" y_curve_id=\"cy\"/>", {"cx", "cy"}, {}},
        {"<COLOR_SURFACE_3D surface_id=\"sf\"/>", {"sf"}, {}},
        {"<SYSTEM_ACTION_BUTTON action_id=\"a1\" action=\"a2\" right_click_action_id=\"a3\"/>", {"a1", "a2", "a3"}, {}},
        {"<POPUP_MENU><MENU_ITEM action_id=\"m\" checked_param_id=\"chk\" drag_source_ids=\"ds\"/></POPUP_MENU>",
         {"m", "chk", "ds"},
         {}},
        {"<FILE_SELECT_MENU file_path_string_id=\"fp\" file_name_string_id=\"fn\" drop_target_ids=\"dt\"/>",
         {"fp", "fn"},
         {"dt", "alive"}},
        // Drag sources alone do not refer to "alive"; drop targets do, even empty ones.
        {"<WIDGET drag_source_ids=\"s1;s2\"/>", {"s1", "s2"}, {"alive", "s1;s2"}},
        {"<svg drop_target_ids=\"\"/>", {"alive"}, {}},
        {"<IMAGE drop_target_ids=\"t\" dropped_file_name_string_ids=\"n1;n2\" dropped_file_path_string_ids=\"p1\"/>",
         {"t", "alive", "n1", "n2", "p1"},
         {}},
        {"<VIEW_3D id=\"v\" persistent_viewpoint=\"true\"/>",
         {"v.transform.tx", "v.transform.ty", "v.transform.tz", "v.transform.rx", "v.transform.ry", "v.transform.rz"},
         {}},
        {"<VIEW_3D id=\"v\" persistent_viewpoint=\"false\"/><VIEW_3D id=\"w\"/>", {}, {"v.transform.tx", "w.transform.tx"}},
        // Tags without a pre-parse handler pass silently.
        {"<COLUMN><ROW><TABLE param_id=\"t\"/></ROW></COLUMN>", {}, {"t"}},
    };
    for (const SCase& c : cases)
    {
        // A new fixture per row, because recorded names stay in the skin model and would hide a
        // missing one in a later row.
        SPreParse p;
        ASSERT_TRUE(p.Run(c.element)) << c.element << ": " << p.Errors();
        for (const char* name : c.recorded)
            EXPECT_TRUE(p.Recorded(name)) << c.element << " records " << name;
        for (const char* name : c.notRecorded)
            EXPECT_FALSE(p.Recorded(name)) << c.element << " does not record " << name;
        if (c.recorded.empty())
        {
            EXPECT_EQ(p.Count(), 0u) << c.element;
        }
    }
}

// A requires list feeds both filters, name by name, on two different tags. The drop target on the
// same CANVAS stays out of the script filter, so being required is not enough to be exposed.
TEST(SkinUIPreParse, RequiresReachTheScriptFilterToo)
{
    SPreParse p;
    ASSERT_TRUE(p.Run("<CANVAS requires=\"gain;mix\" drop_target_ids=\"d\"/><GL_OBJECT_3D requires=\"curve\"/>"));
    for (const char* name : {"gain", "mix", "curve"})
    {
        EXPECT_TRUE(p.Recorded(name)) << name;
        EXPECT_TRUE(p.Scripted(name)) << name;
    }
    EXPECT_TRUE(p.Recorded("alive"));
    EXPECT_FALSE(p.Scripted("d"));
}

// With the enclosing id top, the sub-skin's top.gain is recorded as gain, while the unprefixed
// inner and win are recorded as they stand.
TEST(SkinUIPreParse, SubSkinsHandTheirNamesToTheEnclosingSkin)
{
    Tests::CTemporaryFolder folder;
    folder.WriteFile("sub.vuiml", "<SKIN><PARAM_TEXT param_id=\"top.gain\"/><TEXT string_id=\"$NAME$\"/></SKIN>");
    const std::string sub = folder / "sub.vuiml";

    SPreParse p;
    // Set on the enclosing parser, so $NAME$ in the sub-skin becomes title only when variables are
    // imported.
    p.parser.SetVariable("NAME", "title");
    // Inline text, a file, and a window whose content is a sub-skin; the enclosing skin's own
    // id prefix is taken off the sub-skin's names.
    ASSERT_TRUE(p.Run("<VUIML_WIDGET innerVUIML=\"&lt;SKIN&gt;&lt;RULER param_info_id='inner'/&gt;&lt;/SKIN&gt;\"/>"
                      "<VUIML_WIDGET src=\"" + sub + "\" import_variables=\"false\"/>"
                      "<VUIML_WINDOW id=\"w\" drop_target_ids=\"\" "
                      "innerVUIML=\"&lt;SKIN&gt;&lt;TEXT string_id='win'/&gt;&lt;/SKIN&gt;\"/>"
                      "<VUIML_WIDGET drag_source_ids=\"plain\"/>",
                      "top"))
        << p.Errors();
    for (const char* name : {"inner", "gain", "win", "alive", "plain"})
        EXPECT_TRUE(p.Recorded(name)) << name;
    EXPECT_FALSE(p.Recorded("title")) << "variables not imported";
    EXPECT_FALSE(p.Recorded("top.gain"));

    SPreParse imported;
    // The same file, now without the import_variables attribute: importing is the default, so
    // $NAME$ becomes title.
    imported.parser.SetVariable("NAME", "title");
    ASSERT_TRUE(imported.Run("<VUIML_WIDGET src=\"" + sub + "\"/>")) << imported.Errors();
    EXPECT_TRUE(imported.Recorded("title"));
}

// Gives the pass sub-skins it cannot finish: one that includes itself, one that does so twice, a
// truncated inline text and a file that does not exist. All must return false and leave an error
// in the log.
TEST(SkinUIPreParse, BrokenOrSelfNamingSubSkinsFailThePass)
{
    Tests::CTemporaryFolder folder;
    folder.WriteFile("loop.vuiml", "<SKIN><VUIML_WIDGET src=\"loop.vuiml\"/></SKIN>");
    {
        SPreParse p;
        // Started from the file itself, so the src leads back to the same file and the recursion
        // ends at the nesting limit.
        EXPECT_FALSE(p.factory.PreParseSkinFile((folder / "loop.vuiml").c_str()));
        EXPECT_NE(p.Errors().find("VUIML_WIDGET: sub-skins nested too deep"), std::string::npos) << p.Errors();
    }
    {
        // Named twice, it fans out past the load's element budget (2^16 pre-parses without
        // it), said once each.
        folder.WriteFile("twice.vuiml", "<SKIN><VUIML_WIDGET src=\"twice.vuiml\"/><VUIML_WIDGET src=\"twice.vuiml\"/></SKIN>");
        SPreParse p;
        EXPECT_FALSE(p.factory.PreParseSkinFile((folder / "twice.vuiml").c_str()));
        const std::string errors = p.Errors();
        for (const char* line : {"VUIML_WIDGET: sub-skins nested too deep", "Skin too large: more than 1000000 elements"})
        {
            const std::size_t at = errors.find(line);
            EXPECT_NE(at, std::string::npos) << line << "\n" << errors;
            // Searches again from just after the first hit to show that the message was logged
            // once. If it was missing, npos + 1 wraps to 0 and this search finds nothing either,
            // so only the check above fails.
            EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << line << "\n" << errors;
        }
    }
    {
        SPreParse p;
        EXPECT_FALSE(p.Run("<VUIML_WIDGET innerVUIML=\"&lt;SKIN&gt;&lt;TEXT\"/>"));
        EXPECT_FALSE(p.Errors().empty());
    }
    {
        SPreParse p;
        EXPECT_FALSE(p.Run("<VUIML_WIDGET src=\"" + (folder / "missing.vuiml") + "\"/>"));
        EXPECT_FALSE(p.Errors().empty());
    }
}

} // namespace

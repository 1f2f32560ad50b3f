/*
 * Loads small skins and checks the model objects that the exposure functions publish for an
 * element. In the first three tests a PROBE element's handler calls the function under test on
 * local widgets, states or text drawers, and the objects are then looked up by element id plus
 * suffix and compared with the live C++ object in both directions. Those locals are declared
 * before the probe skin, so they are destroyed after the model that refers to them. Elements
 * without id go through the same calls and must publish nothing. The last test loads a real TEXT
 * element instead and compares the objects of its two colours.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SkinUIProbeSkin.h"
#include "Support/FunctionCommand.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Graphics/TextDrawer.h"

namespace
{

using namespace Velmo;

TEST(SkinUIExposures, PushedStateIsAWritableParam)
{
    DataModel::GUIWidgets::CPushableWidgetState state(nullptr), unnamed(nullptr);
    Tests::SProbeSkin f;
    // The second PROBE has no id, so the handler gives it the other state; the load has to succeed
    // for it as well. The '*' asks for every object, so a missing one cannot be blamed on the skin
    // not requesting it.
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL><PROBE id='btn'/><PROBE/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const auto& attributes) {
                           return AppEngine::SkinUI::ExposePushedState(
                               h, attributes.GetValue("id") != nullptr ? state : unnamed, attributes);
                       }))
        << f.Messages(0);
    auto* pushed = f.Find<DataModel::ICaptureParam>("btn.pushed", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->GetValue(), 0);
    pushed->SetValue(1);
    EXPECT_TRUE(state.IsPushed());
    // The caller owns the returned text as an array, so it is held by a unique_ptr of char[],
    // which releases it with delete[].
    std::unique_ptr<char[]> text(pushed->GetValueAsText());
    EXPECT_STREQ(text.get(), "down");
    // This change bypasses the param. Reading 0 afterwards shows that the param follows the state
    // and does not keep the 1 written above.
    state.SetPushed(false);
    EXPECT_EQ(pushed->GetValue(), 0);
}

TEST(SkinUIExposures, FontObjectsInSkinUnits)
{
    Graphics::CTextDrawer text(nullptr, false), unnamed(nullptr, false);
    Graphics::CFontDescription description;
    // The height is given in character mode so that the check after the size write can tell
    // whether the mode survived.
    description.SetHeight(24, Graphics::kFontHeightCharacter);
    description.SetWeight(700);
    description.SetFaceName("Sans");
    text.SetFont(Graphics::CFont(description));
    Tests::SProbeSkin f;
    // The attribute font_sizemax becomes the upper limit of the size param, checked below as 100.
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                       "<PROBE id='t' font_sizemax='100'/><PROBE/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const auto& attributes) {
                           const char* id = attributes.GetValue("id");
                           // The 2.0 is the scale between skin units and pixels. A null id is
                           // passed on as it is for the second element.
                           return AppEngine::SkinUI::ExposeFont(h, 2.0, id, attributes, id != nullptr ? text : unnamed);
                       }))
        << f.Messages(0);
    auto param = [&](const char* id) {
        return f.Find<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    };
    auto* size = param("t.font_size");
    auto* weight = param("t.font_weight");
    auto* style = param("t.font_style");
    auto* face = f.Find<DataModel::ICaptureString>("t.font_face", DataModel::InterfaceIds::CaptureString);
    ASSERT_TRUE(size != nullptr && weight != nullptr && style != nullptr && face != nullptr);
    EXPECT_EQ(size->GetValue(), 12); // 24 pixels at scale 2
    EXPECT_EQ(size->GetInfo().GetMax(), 100);
    // Weight and style are exposed as switches, not as font weights: 700 reads as 1, and a font
    // that is not italic reads as 0.
    EXPECT_EQ(weight->GetValue(), 1);
    EXPECT_EQ(style->GetValue(), 0);
    EXPECT_STREQ(face->GetValue(), "Sans");
    int changes = 0;
    Tests::CFunctionCommand count([&] { ++changes; });
    size->GetValueChangedEvent().AddListener(count);
    // Writes are scaled the other way: 13 skin units times 2 give 26 pixels.
    size->SetValue(13);
    EXPECT_EQ(text.GetFont().GetDescription().GetHeight(), 26);
    EXPECT_EQ(text.GetFont().GetDescription().GetHeightMode(), Graphics::kFontHeightCharacter);
    EXPECT_EQ(size->GetValue(), 13);
    // At least one notification is required; the exact number is left open.
    EXPECT_GE(changes, 1);
    // Three writes go to three params that share one font. The checks after them show that each
    // changed its own part, 0 giving weight 400 and 1 giving italic, without undoing the others.
    weight->SetValue(0);
    style->SetValue(1);
    face->SetValue("Serif");
    EXPECT_EQ(text.GetFont().GetDescription().GetWeight(), 400);
    EXPECT_TRUE(text.GetFont().GetDescription().IsItalic());
    EXPECT_STREQ(text.GetFont().GetDescription().GetFaceName(), "Serif");
    std::unique_ptr<char[]> weightText(weight->GetValueAsText());
    EXPECT_STREQ(weightText.get(), "Normal");
    // The listener is a local declared after the skin, so it is destroyed first and has to be
    // detached before that.
    size->GetValueChangedEvent().RemoveListener(count);
    // 699 is not bold.
    Graphics::CFontDescription light(text.GetFont().GetDescription());
    light.SetWeight(699);
    // The font is replaced on the drawer itself, so the param has to work out its value from the
    // current font. Together with the 700 above this fixes the limit: 700 reads as 1, 699 as 0.
    text.SetFont(Graphics::CFont(light));
    EXPECT_EQ(weight->GetValue(), 0);
    EXPECT_EQ(f.ui.GetSkinModel().GetObjects().Find(".font_size"), nullptr); // no id, no objects
}

// A widget with two settings that its family's table reads, one of them exposed.
struct SLevelWidget
{
    int level = 0;
    bool muted = false;
    // ExposeThrough takes this getter and setter as template arguments, while the table's own row
    // functions write the fields directly.
    int GetLevel() const { return level; }
    void SetLevel(int value) { level = value; }
};

TEST(SkinUIExposures, TableRowsExposeTheirAttributes)
{
    namespace Tables = AppEngine::UIAttributeTables;
    using Tables::ERead;
    using Tables::SAttributeValue;
    // A row gives the attribute's name and how it is read, then a function that stores the value
    // in the widget, then an optional exposure. The 2 in the level row is the value used when the
    // attribute is absent; the muted row has no exposure.
    static constexpr Tables::TAttribute<SLevelWidget> kTable[] = {
        {{"muted", ERead::kOnWhenTrue}, [](SLevelWidget& w, const SAttributeValue& v) { w.muted = v.flag; }},
        {{"level", ERead::kInt, 2}, [](SLevelWidget& w, const SAttributeValue& v) { w.level = v.integer; },
         {.name = "level",
          .type = Tables::EParamType::kInteger,
          .max = 10,
          .expose = &Tables::ExposeThrough<SLevelWidget, &SLevelWidget::GetLevel, &SLevelWidget::SetLevel>}},
    };
    SLevelWidget axis, plain, unnamed, refused;
    Tests::SProbeSkin f;
    // Only the x axis' level is wanted: the refused element builds nothing and still succeeds.
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='w.x_level;p.level'/></MODEL>"
                       "<PROBE id='w' kind='axis' level='9' x_level='4' x_muted='true'/>"
                       "<PROBE id='p' kind='plain'/><PROBE kind='unnamed'/><PROBE id='r' kind='refused'/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const auto& attributes) {
                           // Every PROBE in this skin needs a kind, because the value is turned
                           // into a std::string without a null check.
                           const char* kind = attributes.GetValue("kind");
                           SLevelWidget& widget = std::string(kind) == "axis"    ? axis
                                                  : std::string(kind) == "plain" ? plain
                                                  : std::string(kind) == "refused" ? refused
                                                                                   : unnamed;
                           // With the prefix "x_" the axis element reads x_level='4' and not
                           // level='9', and its object is named w.x_level. The other elements use
                           // the plain names.
                           const char* prefix = &widget == &axis ? "x_" : nullptr;
                           // Attributes are applied before they are exposed, so the param finds
                           // the widget already at 4.
                           Tables::ApplyAttributes(kTable, attributes, widget, prefix != nullptr ? prefix : "");
                           return Tables::ExposeAttributes(h, kTable, attributes, widget, prefix);
                       }))
        << f.Messages(0);
    EXPECT_EQ(4, axis.level);
    EXPECT_TRUE(axis.muted);
    auto* level = f.Find<DataModel::ICaptureParam>("w.x_level", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(level, nullptr);
    // The param starts at the value the element took, within the row's range, and writes reach the widget.
    EXPECT_EQ(level->GetValue(), 4);
    EXPECT_EQ(level->GetInfo().GetMax(), 10);
    level->SetValue(7);
    EXPECT_EQ(7, axis.level);
    auto* plainLevel = f.Find<DataModel::ICaptureParam>("p.level", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(plainLevel, nullptr);
    EXPECT_EQ(plainLevel->GetValue(), 2); // the row's default
    // A row without an exposure publishes nothing, and neither does an element without id.
    EXPECT_EQ(f.ui.GetSkinModel().GetObjects().Find("w.x_muted"), nullptr);
    // The prefix belongs to the published name, so the bare name must not appear. r.level is
    // absent because object_ids asks for w.x_level and p.level alone.
    EXPECT_EQ(f.ui.GetSkinModel().GetObjects().Find("w.level"), nullptr);
    EXPECT_EQ(f.ui.GetSkinModel().GetObjects().Find("r.level"), nullptr);
    EXPECT_EQ(f.ui.GetSkinModel().GetObjects().Find(".level"), nullptr);
}

// Each colour of an element has channels of its own, and so do their descriptor strings. A
// name a model object took first refuses that one object with a line, and the model still
// closes cleanly (the sanitizer builds see a refused object that outlives what it listens to).
TEST(SkinUIExposures, ColoursOfOneElementKeepTheirObjectsApart)
{
    // The model text is placed in MODEL, ahead of the TEXT element, so its objects take their
    // names first. The number is how many of the element's objects then collide; the third case
    // takes two names and expects 2.
    const struct
    {
        const char* model;
        int refused;
    } cases[] = {
        {"", 0},
        {"<STRING id='t.text_color.r.enum_values'/>", 1},
        {"<STRING id='t.background_color.b.value_format'/><PARAM id='t.text_color.g.enum_values'/>", 2},
    };
    for (const auto& c : cases)
    {
        auto f = std::make_unique<Tests::SProbeSkin>();
        // The result is not asserted, since two of the cases provoke errors on purpose. No probe
        // handler is needed because the skin has no PROBE.
        f->Load((std::string("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='t.*'/>") + c.model +
                 "</MODEL><TEXT id='t' value='x' text_color='#102030' background_color='#405060'/></SKIN>")
                    .c_str(),
                {});
        const std::string errors = f->Messages(0);
        int refused = 0;
        // Counts the occurrences; starting again at one past the last match keeps the same one
        // from being found twice.
        for (std::size_t at = errors.find("already exists"); at != std::string::npos;
             at = errors.find("already exists", at + 1))
            ++refused;
        EXPECT_EQ(refused, c.refused) << c.model << ": " << errors;
        // These names exist in the refused cases too: in the second case
        // t.text_color.r.enum_values is found as the model's own string.
        for (const char* colour : {"t.text_color.", "t.background_color."})
            for (const char* name : {"r", "g", "b", "r.enum_values", "g.value_format", "b.min"})
                EXPECT_NE(f->ui.GetSkinModel().GetObjects().Find((std::string(colour) + name).c_str()), nullptr)
                    << colour << name;
        auto* red = f->Find<DataModel::ICaptureParam>("t.text_color.r", DataModel::InterfaceIds::CaptureParam);
        auto* blue = f->Find<DataModel::ICaptureParam>("t.background_color.b", DataModel::InterfaceIds::CaptureParam);
        ASSERT_TRUE(red != nullptr && blue != nullptr);
        // Channels run from 0 to 1: 0x10 is 16, and 16 / 255 is about 0.063. The two colours share
        // no channel value, so a mix-up between them would show.
        EXPECT_NEAR(red->GetValue(), 0x10 / 255.0, 1e-6);
        EXPECT_NEAR(blue->GetValue(), 0x60 / 255.0, 1e-6);
        // This is the name that results if the colour's name and the dot are left out when the
        // parts are joined.
        EXPECT_EQ(f->ui.GetSkinModel().GetObjects().Find("t.renum_values"), nullptr);
        // Closes the model inside the case. The pointers red and blue lead into it and must not be
        // used after this.
        f.reset();
    }
}

} // namespace

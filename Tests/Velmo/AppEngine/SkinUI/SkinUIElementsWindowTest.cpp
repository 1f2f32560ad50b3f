// Skins of the layout container, text and image elements loaded into a skin widget in a
// top-level window: where the containers place their children, the attributes texts and
// images take, and what failing elements report while the rest of the skin loads.
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Support/SkinWindowFixture.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/GUIWidgets/BitmapLightWidget.h"
#include "Velmo/GUIWidgets/GUIImageGroupBox.h"
#include "Velmo/GUIWidgets/GUIStringEditableViewer.h"
#include "Velmo/GUIWidgets/GUIStringViewer.h"
#include "Velmo/GUIWidgets/TextLightWidget.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Graphics/SharedFont.h"
#include "Velmo/Graphics/TextDrawer.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"
#include "SkinUIProbeSkin.h"
#include "Support/ContainedElementFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <typeinfo>
#include <memory>
#include <string>
#include <vector>

using namespace Velmo;

namespace
{

std::string SkinPath(const char* name)
{
    return std::string(VELMO_TEST_DATA_DIR) + "/Skins/Elements/" + name;
}

class SkinUIElementsWindow : public Tests::CSkinWindowFixture
{
protected:
    SkinUIElementsWindow() : CSkinWindowFixture(320, 200) {}

    // The skin's light widgets in element order.
    std::vector<GUI::ILightWidget*> Children()
    {
        std::vector<GUI::ILightWidget*> found;
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> it(Content()->GetChildren());
        for (it->Begin(); !it->IsAtEnd(); it->Next())
            found.push_back(it->Get());
        return found;
    }

};

TEST_F(SkinUIElementsWindow, ContainersPlaceTheirChildren)
{
    const std::string path = SkinPath("Containers.vuiml");
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    struct SCase
    {
        const char* object;
        double expected;
    };
    // Positions are read through the cells' exposed objects, relative to the enclosing group.
    const SCase cases[] = {
        {"b.h_position", 12},    // after a (10) and the row's spacing 2; "h_margin" 0 beats "margin" 4
        {"b.v_position", 0},     // top-aligned
        {"col.h_position", 44},  // 10 + 2 + 30 + 2
        {"c.v_position", 0},     // a column stacks its children ...
        {"d.v_position", 11},    // ... with its spacing 3
        {"stack2.h_position", 0}, // a layer stack puts its layers on top of each other
        {"tbl.v_position", 28},  // the row: 20 high plus the vertical margins 4
        {"t1.h_position", 0},
        {"t2.h_position", 13},   // the table's "spacing" 3 between columns
        {"t3.h_position", 0},    // a new row starts at the first column
        {"pad.v_position", 78},  // 28 + the table: row 10, "v_spacing" 0, fixed row of 40
        {"after.h_position", 9}, // a column with an empty width fits its child; width 0 stays 0
        {"under.v_position", 3}, // a CELL without "layout_type" is a column
        {"a.background_color.r", 1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Value(c.object), c.expected) << c.object;
}

// A table of a given size keeps it, and its percentage rows are shares of its height.
TEST_F(SkinUIElementsWindow, ATableOfGivenSizeSharesItOutToPercentageRows)
{
    ASSERT_TRUE(widget.LoadSkin("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='tbl.width;tbl.height;r1.v_position;"
                                "r2.v_position'/></MODEL><TABLE id='tbl' width='300' height='200'>"
                                "<TABLE_ROW height='25%'><WIDGET id='r1' width='10' height='10'/></TABLE_ROW>"
                                "<TABLE_ROW height='25%'><WIDGET id='r2' width='10' height='10'/></TABLE_ROW>"
                                "</TABLE></SKIN>",
                                1.0, false))
        << Boxes();
    EXPECT_EQ(Value("tbl.width"), 300);
    EXPECT_EQ(Value("tbl.height"), 200);
    // Each widget is centred in its row of 50 pixels.
    EXPECT_EQ(Value("r1.v_position"), 20);
    EXPECT_EQ(Value("r2.v_position"), 20);
}

// The SKIN element lays out the skin's top-level elements in its own cell: its layout type,
// margins and spacing place them, and they inherit its font and text colour, scaled with the
// skin's zoom.
TEST_F(SkinUIElementsWindow, TheSkinElementIsTheRootCellOfItsElements)
{
    for (const double zoom : {1.0, 2.0})
    {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(widget.LoadSkin("<SKIN layout_type='row' margin='5' spacing='3' font_size='20'"
                                    " text_color='#FF8000'><TEXT value='A' width='10' height='10'/>"
                                    "<TEXT value='B' width='12' height='10' text_color='#00FF00'/></SKIN>",
                                    zoom, false))
            << Boxes();
        const auto texts = CSkinWindowFixture::Children<GUI::LightWidgets::CTextLightWidget>();
        ASSERT_EQ(texts.size(), 2u);
        const int z = static_cast<int>(zoom);
        struct SCase
        {
            GUI::LightWidgets::CTextLightWidget* text;
            Core::C2DPoint position;
            Core::CColor color;
        };
        const SCase cases[] = {
            {texts[0], Core::C2DPoint(5 * z, 5 * z), Core::CColor(255, 128, 0)}, // the skin's colour
            {texts[1], Core::C2DPoint(18 * z, 5 * z), Core::CColor(0, 255, 0)},  // its own
        };
        for (const SCase& c : cases)
        {
            EXPECT_EQ(c.text->GetPosition().x, c.position.x);
            EXPECT_EQ(c.text->GetPosition().y, c.position.y);
            EXPECT_EQ(c.text->GetTextDrawer().GetTextColor(), c.color);
            EXPECT_EQ(c.text->GetTextDrawer().GetFont().GetDescription().GetHeight(), 20 * z);
        }
    }
}

// Without the shared light host ("light_mode" false: each element a native window of its
// own; "system_widget" true on the skin) the top-level elements still lay out in the skin's
// cell, with its layout, margins, spacing, font and text colour, and the skin widget keeps its
// size, at the skin's zoom.
TEST_F(SkinUIElementsWindow, TheSkinCellPlacesElementsWithoutTheSharedLightHost)
{
    const char* const variants[] = {"light_mode='false'", "system_widget='true'"};
    for (const auto& [variant, zoom] : {std::pair(variants[0], 1), std::pair(variants[1], 1), std::pair(variants[0], 2),
                                        std::pair(variants[1], 2)})
    {
        SCOPED_TRACE(std::string(variant) + " at zoom " + std::to_string(zoom));
        ASSERT_TRUE(widget.LoadSkin((std::string("<SKIN ") + variant +
                                     " width='35' height='20' layout_type='row' margin='5' spacing='3'"
                                     " font_size='20' text_color='#FF8000'><TEXT value='A' width='10' height='10'/>"
                                     "<TEXT value='B' width='12' height='10' text_color='#00FF00'/></SKIN>")
                                        .c_str(),
                                    zoom, false))
            << Boxes();
        // The texts with their places in the skin: a native window's or the light widget's.
        std::vector<std::pair<GUI::LightWidgets::CTextLightWidget*, Core::C2DPoint>> texts;
        for (GUI::ILightWidget* child : Children())
            if (auto* text = dynamic_cast<GUI::LightWidgets::CTextLightWidget*>(child))
                texts.emplace_back(text, text->GetPosition());
        std::unique_ptr<Containers::IConstIterator<GUI::IWidget>> natives(widget.GetChildren(false));
        for (natives->Begin(); !natives->IsAtEnd(); natives->Next())
            if (auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(const_cast<GUI::IWidget*>(natives->Get())))
                if (auto* text = dynamic_cast<GUI::LightWidgets::CTextLightWidget*>(adapter->GetRootWidget()))
                    texts.emplace_back(text, adapter->GetPosition());
        ASSERT_EQ(texts.size(), 2u);
        // Native windows come in their stacking order.
        std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.second.x < b.second.x; });
        // The skin is as wide and high as its margins, spacing and texts: nothing is centred.
        EXPECT_EQ(widget.GetSize(), Core::C2DSize(35 * zoom, 20 * zoom));
        const Core::C2DPoint positions[] = {Core::C2DPoint(5 * zoom, 5 * zoom), Core::C2DPoint(18 * zoom, 5 * zoom)};
        const Core::CColor colors[] = {Core::CColor(255, 128, 0), Core::CColor(0, 255, 0)};
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            EXPECT_EQ(texts[i].second.x, positions[i].x) << i;
            EXPECT_EQ(texts[i].second.y, positions[i].y) << i;
            EXPECT_EQ(texts[i].first->GetTextDrawer().GetTextColor(), colors[i]) << i;
            EXPECT_EQ(texts[i].first->GetTextDrawer().GetFont().GetDescription().GetHeight(), 20 * zoom) << i;
        }
    }
}

// A skin widget that records what the skin tells it about redrawing.
struct SRedrawRecordingSkinWidget : AppEngine::CGUISkinWidget
{
    void SetImmediateUpdate(bool immediate) override
    {
        immediateUpdate = immediate ? 1 : 0;
        AppEngine::CGUISkinWidget::SetImmediateUpdate(immediate);
    }
    int immediateUpdate = -1;
};

// The skin's drawing attributes go to the skin widget in every mode; a missing
// "redraw_priority" follows the skin's refresh priority.
TEST(SkinUIElementsSkinWidget, TakesTheSkinsDrawingAttributes)
{
    const struct
    {
        const char* attributes;
        int buffering, immediateUpdate, refreshPriority;
    } cases[] = {
        {"", 2, -1, 0},
        {"offscreen_type='card'", 1, -1, 0},
        {"offscreen_type='none'", 0, -1, 0},
        {"offscreen_type='card' buffered='false'", 0, -1, 0},
        {"anti_flicker='no'", 0, -1, 0},
        {"buffered='true'", 2, -1, 0},
        {"refresh_priority='normal'", 2, -1, 1},
        {"refresh_priority='high'", 2, 1, 2},
        {"refresh_priority='high' redraw_priority='low'", 2, 0, 2},
        {"refresh_priority='fast'", 2, -1, 0},
        {"redraw_priority='high' offscreen_type='none' light_mode='false'", 0, 1, 0},
        {"offscreen_type='card' system_widget='true'", 1, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        SRedrawRecordingSkinWidget skin;
        ASSERT_TRUE(skin.LoadSkin((std::string("<SKIN show_messages='false' width='40' height='20' ") + c.attributes +
                                   "><TEXT value='A'/></SKIN>")
                                      .c_str(),
                                  1.0, false));
        EXPECT_EQ(skin.GetBufferingMode(), c.buffering);
        EXPECT_EQ(skin.immediateUpdate, c.immediateUpdate);
        EXPECT_EQ(skin.GetSkinData().GetRefreshPriority(), c.refreshPriority);
    }
}

TEST_F(SkinUIElementsWindow, TextsAndImagesTakeTheirAttributes)
{
    const std::string path = SkinPath("TextImage.vuiml");
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes(); // the missing picture and font are no load errors
    std::vector<GUI::ILightWidget*> c = Children();
    ASSERT_EQ(c.size(), 12u);

    using GUI::LightWidgets::CTextLightWidget;
    auto* label = dynamic_cast<CTextLightWidget*>(c[0]);
    ASSERT_NE(label, nullptr);
    Graphics::CTextDrawer& labelDrawer = label->GetTextDrawer();
    EXPECT_EQ(labelDrawer.GetTextColor(), Core::CColor(255, 0, 0));
    EXPECT_EQ(labelDrawer.GetBackgroundColor(), Core::CColor(0, 255, 0));
    EXPECT_FALSE(labelDrawer.IsTransparent());
    EXPECT_EQ(labelDrawer.GetTextFormat().horizontalAlignment, Graphics::TextFormat::kAlignLeft);
    EXPECT_EQ(labelDrawer.GetTextFormat().verticalAlignment, Graphics::TextFormat::kAlignBottom);
    EXPECT_EQ(label->GetSize(), Core::C2DSize(50, 12));
    EXPECT_EQ(Value("label.text_color.r"), 1.0);
    EXPECT_EQ(Value("label.background_color.g"), 1.0);
    EXPECT_EQ(labelDrawer.GetFont().GetDescription().GetHeight(), 14);
    EXPECT_EQ(Value("label.font_size"), 14.0);
    EXPECT_EQ(Value("label.font_weight"), 1.0); // bold
    EXPECT_EQ(Value("label.font_style"), 0.0);  // normal
    // The exposures show their values in their own number formats.
    const struct
    {
        const char* id;
        const char* text;
    } valueTexts[] = {{"label.text_color.r", "1.00"}, {"label.background_color.g", "1.00"}, {"label.font_size", "14"}};
    for (const auto& expected : valueTexts)
    {
        auto* param = FindInterface<DataModel::IConstCaptureParam>(expected.id,
                                                                  DataModel::InterfaceIds::ConstCaptureParam);
        ASSERT_NE(param, nullptr) << expected.id;
        char* text = nullptr;
        param->GetInfo().GetValueToText()->ValueToText(param->GetValue(), &text);
        const std::unique_ptr<char[]> owned(text);
        EXPECT_STREQ(text, expected.text) << expected.id;
    }
    Runtime::IDynamicObject* weight = widget.GetSkinData().GetSkinModel().GetObjects().Find("label.font_weight");
    ASSERT_NE(weight, nullptr);
    static_cast<DataModel::ICaptureParam*>(weight->GetInterface(DataModel::InterfaceIds::CaptureParam))->SetValue(0.0);
    EXPECT_EQ(labelDrawer.GetFont().GetDescription().GetWeight(), 400);

    // An empty "string_id" leaves a static text; the colour comes from the enclosing column.
    auto* plain = dynamic_cast<CTextLightWidget*>(c[1]);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetText().GetValue(), "Hi");
    Graphics::CTextDrawer& plainDrawer = plain->GetTextDrawer();
    EXPECT_EQ(plainDrawer.GetTextColor(), Core::CColor(0, 0, 255));
    EXPECT_TRUE(plainDrawer.IsTransparent());
    EXPECT_EQ(plainDrawer.GetTextFormat().flags, Graphics::TextFormat::kSingleLine); // no width: no word break
    EXPECT_EQ(plainDrawer.GetTextFormat().angle, 90.0);
    EXPECT_GT(plain->GetSize().width, 0);
    EXPECT_EQ(Value("plain.background_color.g"), -1.0); // no background: nothing to expose

    auto* bound = dynamic_cast<DataModel::GUIWidgets::CGUIStringViewer*>(c[2]);
    ASSERT_NE(bound, nullptr);
    EXPECT_STREQ(bound->GetStringViewer().GetValue(), "Gainhall");
    EXPECT_EQ(bound->GetTextDrawer().GetTextFormat().flags, Graphics::TextFormat::kWordBreak);
    EXPECT_EQ(bound->GetSize().width, 40);

    auto* field = dynamic_cast<DataModel::GUIWidgets::CGUIStringEditableViewer*>(c[3]);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->GetStringControl().GetString(), nullptr);
    field->GetStringControl().SetValue("Edited");
    EXPECT_STREQ(field->GetStringControl().GetString()->GetValue(), "Edited");
    EXPECT_EQ(field->GetSize(), Core::C2DSize(60, 10));

    struct SImage
    {
        std::size_t index;
        Core::C2DSize size;
        const char* what;
    };
    const SImage images[] = {
        {4, {4, 3}, "the picture's own size"},
        {5, {20, 9}, "repeat: the element's size"},
        {6, {8, 6}, "image_scaling 2"},
        {7, {64, 48}, "image_scaling 1e9 clamped to 16"},
        {8, {16384, 5}, "a width of 1e12 clamped to the largest picture side"},
        {10, {7, 5}, "a missing picture: width and height only"},
        {11, {17, 5}, "scaling 1.5: 16.5 and 4.5 rounded half away from zero"},
    };
    for (const SImage& image : images)
    {
        ASSERT_NE(dynamic_cast<GUI::LightWidgets::CBitmapLightWidget*>(c[image.index]), nullptr) << image.what;
        EXPECT_EQ(c[image.index]->GetSize(), image.size) << image.what;
    }

    auto* frame = dynamic_cast<DataModel::GUIWidgets::CGUIImageGroupBox*>(c[9]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), Core::C2DSize(30, 20));
    // "image" names frame.png, which does not exist: the parts come from frame_top_left.png ...
    EXPECT_EQ(frame->GetBoxGraphics().GetPartSize(0), Core::C2DSize(2, 2));
    EXPECT_EQ(frame->GetBoxGraphics().GetPartSize(8), Core::C2DSize(2, 2));
}

// A failing element is reported and makes the load fail, while the elements after it are
// still built.
TEST(SkinUIElementsFailures, AreReportedAndTheRestOfTheSkinLoads)
{
    struct SCase
    {
        const char* element;
        bool loads;
        const char* error; // "" : no error
    };
    const SCase cases[] = {
        {"<TABLE_ROW height='10'/>", false, "Cannot TABLE_ROW element outside a TABLE element."},
        {"<LOAD_FONT/>", false, "Cannot load font. \"file\" attribute missing."},
        {"<LOAD_FONT file='missing.ttf'/>", false, "Could not load font "},
        {"<LOAD_FONT file='missing.ttf' ignore_missing='1'/>", false, "Could not load font "}, // only "true" counts
        {"<LOAD_FONT file='missing.ttf' ignore_missing='true'/>", true, ""},
        {"<TEXT string_id='nowhere'/>", false, "nowhere"},
        {"<TEXT_FIELD string_id='nowhere'/>", false, "nowhere"},
        {"<COLUMN scaling='1+'></COLUMN>", false, "'1+' is an invalid formula."},
        {"<IMAGE image='missing.png' width='3'/>", true, ""},
        {"<TABLE><TABLE_ROW height='abc'/><TABLE_ROW height='1e99%'/></TABLE>", true, ""},
        {"<TEXT value='big' font_size='99999' scaling='1e300'/>", true, ""},
    };
    for (const SCase& c : cases)
        Tests::ExpectElementFailureContained("", c.element, c.loads, c.error);
    // The huge font left the process's text measuring working.
    const auto extents = Graphics::CTextDrawer::MeasureText("x", &Graphics::CSharedFont::GetDefaultFont(), nullptr, 1.0);
    EXPECT_GT(extents.width, 0.0);
}

} // namespace

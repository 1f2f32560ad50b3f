// Skins loaded into a skin widget in a top-level window: what the widget layout cells expose
// (id.visible), the drag image of light widgets, the skin's zoom applied once, the test skin
// drawn as its reference picture, and a window that outlives its content widget.
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Support/SkinWindowFixture.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/Iterator.h"
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamKnob.h"
#include "Velmo/GUIWidgets/GUIParamTextWidget.h"
#include "Velmo/GUIWidgets/TextLightWidget.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/DragDropSource.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Velmo;

namespace
{

// Adds short-hands to the window fixture: loading a skin text at a zoom, reading the first message
// box for failure output, and finding parameters or light widgets in the loaded skin.
class SkinUIWidgetCells : public Tests::CSkinWindowFixture
{
protected:
    SkinUIWidgetCells() : CSkinWindowFixture(200, 120, false) {}

    bool Load(const std::string& text, double scale = 1.0)
    {
        return LoadSkinText(text, scale);
    }
    // Just the first box is returned, and nothing if there was none, so it can be streamed after a
    // failed load without a check.
    std::string Boxes() const { return boxes.empty() ? "" : boxes.front(); }
    // Gives null when the model has no such object, which a test can use to show that an object
    // was not made.
    DataModel::ICaptureParam* Param(const char* id)
    {
        return FindInterface<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }
    // Light widgets of type T in the skin's tree, sub-skins included, depth first.
    template <class T>
    std::vector<T*> Children(GUI::ILightWidget* from = nullptr)
    {
        std::vector<T*> found;
        // Without an argument the walk starts at the skin widget's root, which is not itself part
        // of the result.
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(
            (from != nullptr ? from : widget.GetLightWidget())->GetChildren());
        for (children->Begin(); !children->IsAtEnd(); children->Next())
        {
            if (auto* child = dynamic_cast<T*>(children->Get()))
                found.push_back(child);
            // Descends into each child whatever its type, so a widget inside a row or column is
            // found as well. A match is listed before the matches within it, which keeps the
            // document order the tests index by.
            for (T* inner : Children<T>(children->Get()))
                found.push_back(inner);
        }
        return found;
    }

};

TEST_F(SkinUIWidgetCells, AWidgetsVisibleObjectShowsAndHidesItsCell)
{
    // The text widget refers to k.visible, and that reference is what brings the object into
    // being. Nothing refers to hidden.visible, yet its attribute still has to hide the knob.
    ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='gain' max='10' default='5'/></MODEL>"
                     "<INVISIBLE_PARAM_KNOB id='k' param_id='gain' width='20' height='20' visible.name='Knob shown'/>"
                     "<INVISIBLE_PARAM_KNOB id='hidden' param_id='gain' width='20' height='20' visible='false'/>"
                     "<PARAM_TEXT param_id='k.visible' content='{text_value}'/></SKIN>"))
        << Boxes();
    DataModel::ICaptureParam* visible = Param("k.visible");
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(Param("hidden.visible"), nullptr); // not referenced: not made
    EXPECT_EQ(visible->GetInfo().GetType(), 0);
    EXPECT_STREQ(visible->GetInfo().GetName(), "Knob shown");
    EXPECT_EQ(visible->GetInfo().GetDefault(), 1);
    const auto knobs = Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>();
    const auto texts = Children<DataModel::GUIWidgets::CGUIParamTextWidget>();
    ASSERT_EQ(knobs.size(), 2u);
    ASSERT_EQ(texts.size(), 1u);
    // The text follows the parameter's own wording: "Show" for 1 and, after the write below,
    // "Hide" for 0.
    EXPECT_STREQ(texts[0]->GetViewer().GetValue(), "Show");
    EXPECT_TRUE(knobs[0]->IsShown());
    EXPECT_FALSE(knobs[1]->IsShown()); // visible='false' holds after the layout
    visible->SetValue(0);
    // Runs whatever layout work the write has queued before the state is read.
    Tests::PumpMessages();
    EXPECT_FALSE(knobs[0]->IsShown());
    EXPECT_STREQ(texts[0]->GetViewer().GetValue(), "Hide");
    visible->SetValue(1);
    Tests::PumpMessages();
    EXPECT_TRUE(knobs[0]->IsShown());
}

TEST_F(SkinUIWidgetCells, AResizableWidgetsCellTakesTheSizeTheUserGivesIt)
{
    // The first knob is made larger, as a user's drag of its border would: only a resizable
    // one moves the knob below it down.
    struct SCase
    {
        const char* resize;
        // The distance between the tops of the two knobs. The first is 10 high and is then set to
        // 30: a cell that takes the new size moves the second to 30, a fixed cell leaves it at 10.
        int belowY;
    };
    // A null entry leaves the attribute out, which must behave like "false"; "1" is accepted like
    // "true".
    for (const SCase c : {SCase{"true", 30}, SCase{"1", 30}, SCase{"false", 10}, SCase{nullptr, 10}})
    {
        const std::string attribute = c.resize ? std::string(" enable_resize='") + c.resize + "'" : "";
        ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='gain'/></MODEL><COLUMN>"
                         "<INVISIBLE_PARAM_KNOB param_id='gain' width='30' height='10'" + attribute + "/>"
                         "<INVISIBLE_PARAM_KNOB param_id='gain' width='30' height='10'/></COLUMN></SKIN>"))
            << Boxes();
        const auto knobs = Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>();
        ASSERT_EQ(knobs.size(), 2u);
        knobs[0]->SetSize(Core::C2DSize(50, 30));
        Tests::PumpMessages();
        // Compares the difference of the positions, so the place of the column in the window does
        // not matter.
        EXPECT_EQ(knobs[1]->GetPosition().y - knobs[0]->GetPosition().y, c.belowY) << attribute;
    }
}

TEST_F(SkinUIWidgetCells, ALightWidgetDragSourceDragsAnImageOfItself)
{
    ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='gain' max='10' default='5'/></MODEL>"
                     "<INVISIBLE_PARAM_KNOB param_id='gain' width='30' height='20' drag_source_ids='gain'"
                     " opacity='0.5'/></SKIN>"))
        << Boxes();
    const auto knobs = Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>();
    ASSERT_EQ(knobs.size(), 1u);
    // The point lies inside the 30x20 knob, whose drag_source_ids attribute makes it a source.
    GUI::IDragDropSource* source = knobs[0]->FindDragDropSource(Core::C2DPoint(5, 5));
    ASSERT_NE(source, nullptr);
    Graphics::I2DGraphics* image = source->GetDragImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize().width, 30);
    EXPECT_EQ(image->GetSize().height, 20);
    // The image leaves the widget's own opacity alone, however often it is drawn.
    EXPECT_FALSE(image->SetOpacity(0.5));
    EXPECT_FALSE(image->SetOpacity(0.5));
    EXPECT_FLOAT_EQ(knobs[0]->GetOpacity(), 0.5f);
}

// An element's own attributes see its own "PIXEL_SCALE_FACTOR" (its "scaling" included),
// which its children inherit; its parent's stays as it was.
TEST_F(SkinUIWidgetCells, AnElementsAttributesSeeItsOwnScaleFactor)
{
    // At a zoom of 1.5 the first text sees 1.5, the second 1.5 * 2 = 3 through its own scaling,
    // and the third 3 through its row. The first two are siblings, so the scaling of one must not
    // leak into the other.
    ASSERT_TRUE(Load("<SKIN><TEXT value='$PIXEL_SCALE_FACTOR$' width='40' height='10'/>"
                     "<TEXT scaling='2' value='$PIXEL_SCALE_FACTOR$' width='20' height='5'/>"
                     "<ROW scaling='2'><TEXT value='$PIXEL_SCALE_FACTOR$' width='20'"
                     " height='5'/></ROW></SKIN>",
                     1.5))
        << Boxes();
    const auto texts = Children<GUI::LightWidgets::CTextLightWidget>();
    // Also guards the loop below, which indexes the three expected values by the number of texts
    // found.
    ASSERT_EQ(texts.size(), 3u);
    const char* expected[] = {"1.5", "3", "3"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_STREQ(texts[i]->GetText().GetValue(), expected[i]) << i;
}

TEST_F(SkinUIWidgetCells, TheSkinsZoomScalesLengthsOnce)
{
    struct SCase
    {
        double scale;
        int width;
        const char* factor; // "PIXEL_SCALE_FACTOR" in the skin's model
    };
    // A zoom of 1 cannot tell one application from two, so 2 and 1.5 are the cases that count: a
    // width of 30 applied twice would give 120 at zoom 2 instead of 60.
    for (const SCase c : {SCase{1, 30, "1"}, SCase{2, 60, "2"}, SCase{1.5, 45, "1.5"}})
    {
        // Four knobs at different depths that must end equally wide. The last is 15 wide in a row
        // scaled by 2, so at 1.5 it comes to 15 * 2 * 1.5 = 45, the same as 30 * 1.5.
        ASSERT_TRUE(Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='factor'/><PARAM id='gain'/><STRING id='factor' default='$PIXEL_SCALE_FACTOR$'/></MODEL>"
                         "<INVISIBLE_PARAM_KNOB param_id='gain' width='30' height='10'/>"
                         "<ROW><INVISIBLE_PARAM_KNOB param_id='gain' width='30' height='10'/>"
                         "<COLUMN><INVISIBLE_PARAM_KNOB param_id='gain' width='30' height='10'/></COLUMN></ROW>"
                         "<ROW scaling='2'><COLUMN><INVISIBLE_PARAM_KNOB param_id='gain' width='15' height='10'/>"
                         "</COLUMN></ROW></SKIN>",
                         c.scale))
            << Boxes();
        const auto knobs = Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>();
        ASSERT_EQ(knobs.size(), 4u);
        for (auto* knob : knobs)
            EXPECT_EQ(knob->GetGraphics()->GetSize().width, c.width) << c.scale;
        Runtime::IDynamicObject* factor = widget.GetSkinData().GetSkinModel().GetObjects().Find("factor");
        ASSERT_NE(factor, nullptr);
        EXPECT_STREQ(static_cast<DataModel::IConstCaptureString*>(
                         factor->GetInterface(DataModel::InterfaceIds::ConstCaptureString))->GetValue(),
                     c.factor);
    }
}

TEST_F(SkinUIWidgetCells, ElementsInsideContainersTakeTheZoomOnce)
{
    // A picture knob and a text inside nested containers: their sizes and pictures follow the
    // zoom once, also after a container that was scaled itself.
    std::ifstream knob(std::string(VELMO_TEST_DATA_DIR) + "/Skins/Controls/knob.png", std::ios::binary);
    // The skin names the picture without a path, so it is copied into the test's folder. The
    // stream is binary, since a text stream on Windows would alter the bytes.
    folder.WriteFile("knob.png", std::string(std::istreambuf_iterator<char>(knob), {}));
    for (const double scale : {1.0, 2.0})
    {
        ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='gain'/></MODEL><COLUMN><ROW>"
                         "<IMAGE_PARAM_KNOB param_id='gain' image='knob.png' images_count='4'/>"
                         "<TEXT value='x' width='50' height='10' font_size='8'/></ROW>"
                         "<ROW scaling='2'><TEXT value='y' width='25' height='5' font_size='4'/></ROW></COLUMN></SKIN>",
                         scale))
            << Boxes();
        const auto knobs = Children<DataModel::GUIWidgets::CGUIImageParamKnob>();
        ASSERT_EQ(knobs.size(), 1u);
        // One picture of the knob is 16 pixels square, so the widget measures 16 at zoom 1 and 32
        // at zoom 2.
        EXPECT_EQ(knobs[0]->GetSize(), Core::C2DSize(int(16 * scale), int(16 * scale))) << scale;
        EXPECT_EQ(knobs[0]->GetKnobGraphics().GetSize(), knobs[0]->GetSize()) << scale; // the picture fits
        const auto texts = Children<GUI::LightWidgets::CTextLightWidget>();
        ASSERT_EQ(texts.size(), 2u);
        // Both texts must come out alike: the second is half as large in size and font but sits in
        // a row scaled by 2, so 25x5 with font 4 equals 50x10 with font 8.
        for (auto* text : texts)
        {
            EXPECT_EQ(text->GetSize(), Core::C2DSize(int(50 * scale), int(10 * scale))) << scale;
            EXPECT_EQ(text->GetTextDrawer().GetSize(), text->GetSize()) << scale;
            // The sign is dropped because Windows gives a font height as a negative number when it
            // means the character height.
            EXPECT_EQ(std::abs(text->GetTextDrawer().GetFont().GetDescription().GetHeight()), int(8 * scale)) << scale;
        }
    }
}

TEST_F(SkinUIWidgetCells, ASubSkinTakesItsParentsZoomOnce)
{
    // An empty parent is enough here, as it serves to set the zoom of 2 that the sub-skin
    // inherits.
    ASSERT_TRUE(Load("<SKIN/>", 2.0)) << Boxes();
    AppEngine::CGUISubSkinLightWidget sub(widget.GetSkinUI(), nullptr, AppEngine::CSkinUIElementsHandler::CHandlerState(),
                                          nullptr);
    sub.SetInnerText("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='factor'/>"
                     "<STRING id='factor' default='$PIXEL_SCALE_FACTOR$'/></MODEL></SKIN>");
    ASSERT_TRUE(sub.IsLoaded()) << Boxes();
    Runtime::IDynamicObject* factor = sub.GetSkinUI()->GetSkinModel().GetObjects().Find("factor");
    ASSERT_NE(factor, nullptr);
    // The parent's zoom applied a second time would read "4".
    EXPECT_STREQ(static_cast<DataModel::IConstCaptureString*>(
                     factor->GetInterface(DataModel::InterfaceIds::ConstCaptureString))->GetValue(),
                 "2");
}

TEST_F(SkinUIWidgetCells, TheTestSkinDrawsAsItsReference)
{
    const std::string path = std::string(VELMO_TEST_DATA_DIR) + "/Skins/Loading/TestSkin.vuiml";
    // Loaded from its file and not as text, at zoom 1.
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << Boxes();
    EXPECT_TRUE(MatchesPicture("skin-test-skin", 16));
}

TEST(SkinWindowContent, AWindowLetsGoOfAContentWidgetThatIsDeleted)
{
    GUI::CFrameWindow window;
    window.SetSize(Core::C2DSize(100, 80));
    ASSERT_TRUE(window.Create(nullptr));
    // The content goes in two ways: its native window destroyed before the object, or the object
    // simply deleted. Both rounds use the same window, so the second also shows that it takes new
    // content after losing the first.
    for (bool destroyFirst : {true, false})
    {
        auto content = std::make_unique<AppEngine::CGUISkinWidget>();
        content->SetSize(Core::C2DSize(100, 80));
        ASSERT_TRUE(content->CreateInWindow(window));
        // Confirms that the window knew the widget; otherwise the null expected below would prove
        // nothing.
        ASSERT_EQ(window.GetContentWidget(), content.get());
        if (destroyFirst)
            content->Destroy();
        content.reset();
        EXPECT_EQ(window.GetContentWidget(), nullptr) << destroyFirst;
        // A resize after the content went reaches no widget.
        window.SetSize(Core::C2DSize(120, 90));
        Tests::PumpMessages();
    }
    window.Destroy();
}

} // namespace

namespace
{
// A skin that asks for every object gets the key, wheel, double-click and mouse objects of
// its widgets; they follow widgets that go before the model does, and let go of them first
// (the skin widget's teardown crashed).
TEST_F(SkinUIWidgetCells, AWidgetsInputObjectsLetGoOfItWhenTheSkinStops)
{
    // The star asks for all objects, so the input objects exist although nothing refers to them.
    // The body only checks two of them; the teardown this test is about happens in the fixture
    // after the body has ended, and passes by completing.
    ASSERT_TRUE(LoadSkinText("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                             "<TEXT id='t' value='a'/><POPUP_MENU id='m'><MENU_ITEM name='x'/></POPUP_MENU></SKIN>"));
    EXPECT_NE(nullptr, FindObject("t.key_released"));
    EXPECT_NE(nullptr, FindObject("t.mouse_position.x"));
}
} // namespace

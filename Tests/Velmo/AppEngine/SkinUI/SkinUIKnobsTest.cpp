// Knob and param text elements loaded from a skin into a window: the knob drives its param
// through real mouse input, texts format the param, failing elements leave the rest loaded;
// and the shared element helpers (length scaling, the scale factor text, bounded formats).
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Support/SkinWindowFixture.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/Iterator.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamKnob.h"
#include "Velmo/GUIWidgets/GUIParamTextControl.h"
#include "Velmo/GUIWidgets/GUIParamTextWidget.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmo;
using AppEngine::CGUISkinWidget;

namespace
{

// The table pins both the rounding rule and what happens to products that do not fit an int; the
// second half pins how a scale factor is written as text.
TEST(SkinUIElementFrame, LengthsRoundHalfAwayFromZeroAndTheScaleFactorTextIsShort)
{
    struct SCase
    {
        // The product of the two is what gets rounded, so a case may put its fraction in either
        // one.
        double value, factor;
        int expected;
    };
    // Exact halves show the rule: 1 x 2.5 = 2.5 gives 3 and -1 x 2.5 = -2.5 gives -3, where
    // rounding half up would give -2 and half to even would give 2. The last two cases are the
    // overflow rules: 1e10 is finite but too large and saturates at the largest int, while 1e300 x
    // 1e300 overflows the double itself to infinity and gives 0, not the saturated value.
    const SCase cases[] = {{100, 1.5, 150}, {1, 2.5, 3}, {-1, 2.5, -3}, {3, 0.5, 2}, {-3, 0.5, -2},
                           {0.49, 1, 0},    {-0.49, 1, 0}, {1e10, 1, 2147483647}, {1e300, 1e300, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(AppEngine::SkinUI::ScaleLength(c.value, c.factor), c.expected) << c.value << " x " << c.factor;
    EXPECT_EQ(AppEngine::SkinUI::FormatScaleFactor(1.5), "1.5");
    EXPECT_EQ(AppEngine::SkinUI::FormatScaleFactor(3), "3");
    // 1.1 has no exact double, so twenty significant digits show the nearest one. 1.5 and 3 are
    // exact and lose their trailing zeros, which is why they stay short.
    EXPECT_EQ(AppEngine::SkinUI::FormatScaleFactor(1.1), "1.1000000000000000888");
}

TEST(SkinUIParamTexts, ValueFormatsAreBoundedTo64)
{
    // Width and precision are capped separately, and what surrounds them is kept: '010.65' keeps
    // its leading zero and its width of 10 and only the precision drops to 64. '999999999999.1'
    // has a width beyond 32 bits, so the cap has to hold for digits that would overflow an int. A
    // precision of exactly 64 passes unchanged, as do the empty format and text with no numbers in
    // it.
    const std::pair<const char*, const char*> cases[] = {
        {".2", ".2"},          {"", ""},       {"8.3", "8.3"},       {".100", ".64"}, {"999999999999.1", "64.1"},
        {"010.65", "010.64"},  {"+.64", "+.64"}, {"abc", "abc"}, // left for the warning
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AppEngine::SkinUI::BoundValueFormat(in), out) << in;
}

// Each test loads a skin into the fixture's 200 by 120 window and then looks at the widgets and
// params that came out of it. The inherited `boxes` holds the messages a load reported, which is
// why failing assertions print its first entry, guarded against being empty.
class SkinUIKnobs : public Tests::CSkinWindowFixture
{
protected:
    SkinUIKnobs() : CSkinWindowFixture(200, 120) {}

    bool Load(const std::string& text)
    {
        return LoadSkinText(text);
    }
    // Finds a model object by id and asks it for its capture param interface. Dotted ids such as
    // 'a.zoom' reach the settings an element exposes under its own id. The result is null when the
    // model has no object of that name, and tests use that to prove an object was not made.
    DataModel::ICaptureParam* Param(const char* id)
    {
        return FindInterface<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }
    // Takes coordinates relative to the window's client area. The client origin is converted to
    // screen coordinates on each call, so the result does not depend on where the window stands.
    // Messages are pumped before returning, so the widgets have handled the move by the time a
    // test checks them.
    void Mouse(int x, int y)
    {
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(widget.GetNativeHandle(), &origin);
        Win32::Testing::MoveMouse(origin.x + x, origin.y + y);
        Tests::PumpMessages();
    }
    // Presses or releases at the pointer's present place, so a call to Mouse() has to come first.
    // Each press needs its release, or the control would keep its capture into the next step.
    void Button(bool down)
    {
        Win32::Testing::PressMouseButton(0, down);
        Tests::PumpMessages();
    }

};

TEST_F(SkinUIKnobs, AKnobDraggedThroughTheWindowMovesItsParamInOneCapture)
{
    // The text is bound to 'k.capturing', not to the param: the knob's id puts its capture state
    // into the model, where a text can show it like any other value. The format '.0' prints it
    // without decimals, hence '[0]' and '[1]'.
    ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='gain' min='0' max='10' default='5'/></MODEL>"
                     "<INVISIBLE_PARAM_KNOB id='k' param_id='gain' width='40' height='40' pixel_range='100'/>"
                     "<PARAM_TEXT param_id='k.capturing' content='[{value}]' value_format='.0'/></SKIN>"))
        << (boxes.empty() ? "" : boxes.front());
    DataModel::ICaptureParam* gain = Param("gain");
    ASSERT_NE(gain, nullptr);
    ASSERT_EQ(Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>().size(), 1u);
    auto* knob = Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>().front();
    EXPECT_EQ(knob->GetGraphics()->GetSize().width, 40);
    ASSERT_EQ(Children<DataModel::GUIWidgets::CGUIParamTextWidget>().size(), 1u);
    auto& capturing = Children<DataModel::GUIWidgets::CGUIParamTextWidget>().front()->GetViewer();
    // Checked before any input, so that the later '[1]' can only come from the press.
    EXPECT_STREQ(capturing.GetValue(), "[0]");

    // The pointer is placed inside the 40 by 40 knob before the press; the drag then changes only
    // y, and up means a larger value.
    Mouse(20, 20);
    Button(true);
    Mouse(20, 0); // 20 of 100 pixels up: a fifth of the range
    EXPECT_STREQ(capturing.GetValue(), "[1]"); // the element's capture state, exposed under its id
    Button(false);
    // The range is 10 wide and 20 of 100 pixels are a fifth of it, so the default 5 rises by 2 to
    // 7.
    EXPECT_NEAR(gain->GetValue(), 7.0, 0.01);
    EXPECT_STREQ(capturing.GetValue(), "[0]");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(SkinUIKnobs, AHorizontalSliderJumpsWhereItIsPressed)
{
    // A width of 101 gives pixels 0 to 100, that is 100 steps, so that a pixel reads directly as a
    // percentage of the range.
    ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='trim' min='-10' max='10' default='0'/></MODEL>"
                     "<INVISIBLE_PARAM_SLIDER param_id='trim' width='101' height='10' orientation='horizontal'/></SKIN>"))
        << (boxes.empty() ? "" : boxes.front());
    ASSERT_NE(Param("trim"), nullptr);
    // Pixel 75 is 0.75 of a range of 20 starting at -10: -10 + 15 = 5. No move happens between
    // press and release, so the value must come from the press alone.
    Mouse(75, 5);
    Button(true);
    Button(false);
    EXPECT_NEAR(Param("trim")->GetValue(), 5.0, 0.01); // three quarters of the range
}

// With Ctrl as the reset key, Alt is a plain press (it jumps) and Ctrl only resets.
TEST_F(SkinUIKnobs, TheInvisibleSliderHonoursItsResetKey)
{
    ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='trim' min='-10' max='10' default='0'/></MODEL>"
                     "<INVISIBLE_PARAM_SLIDER param_id='trim' width='101' height='10' orientation='horizontal'"
                     " reset_modifier_key='ctrl'/></SKIN>"))
        << (boxes.empty() ? "" : boxes.front());
    DataModel::ICaptureParam* trim = Param("trim");
    ASSERT_NE(trim, nullptr);
    // Counts change notifications, so that a press that first jumps and then resets would show up
    // as two writes even though its final value is right.
    struct SCount : Core::ICommand
    {
        void Execute() override { ++n; }
        int n = 0;
    } writes;
    trim->GetValueChangedEvent().AddListener(writes);
    struct SCase
    {
        int key, x; // presses apart, so that no two make a double click
        double expected;
        // With Ctrl at pixel 25 a jump would give -5, so the expected 0 can only be the param's
        // default. With Alt at 75 the jump gives 5, which a reset could not.
        int writes;
    } cases[] = {{Win32::VK_MENU, 75, 5, 1}, {Win32::VK_CONTROL, 25, 0, 1}};
    for (const SCase& c : cases)
    {
        // Starts from 2, which is neither expected result, so each press has to change the value.
        // This call notifies the listener too, so the counter is cleared after it.
        trim->SetValue(2);
        writes.n = 0;
        Mouse(c.x, 5);
        // The key has to be down before the button is pressed and is let go only after the
        // release; otherwise it would still be held in the next case.
        Win32::Testing::PressKey(c.key, true);
        Button(true);
        Button(false);
        Win32::Testing::PressKey(c.key, false);
        Tests::PumpMessages();
        EXPECT_NEAR(trim->GetValue(), c.expected, 0.01) << c.key;
        EXPECT_EQ(writes.n, c.writes) << c.key;
    }
    // The listener is a local object and the param lives in the fixture's model, so it must be
    // detached before the test returns.
    trim->GetValueChangedEvent().RemoveListener(writes);
}

TEST_F(SkinUIKnobs, TextsFormatTheirParamAndABadFormatLeavesTheRestLoaded)
{
    // The outcome is kept and checked after the boxes, because a warning is expected here although
    // the load succeeds.
    const bool loaded =
        Load("<SKIN show_warnings='true'><MODEL><PARAM id='gain' min='0' max='10' default='5'/></MODEL>"
             "<PARAM_TEXT param_id='gain' content='Gain {value} dB' value_format='.2'/>"
             "<PARAM_TEXT param_id='gain' value_format='.100'/>"
             "<PARAM_TEXT param_id='gain' value_format='x1'/>"
             "<INVISIBLE_PARAM_KNOB param_id='gain' width='10' height='10'/></SKIN>");
    // One box, with 'x1' in it: the '.100' format is capped without a complaint, while a format
    // that cannot be read is reported and replaced by the default.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("- warning: PARAM_TEXT, 'x1' : Invalid value format. Using default."), std::string::npos)
        << boxes[0];
    ASSERT_TRUE(loaded) << boxes[0];
    ASSERT_NE(Param("gain"), nullptr);
    const auto texts = Children<DataModel::GUIWidgets::CGUIParamTextWidget>();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_STREQ(texts[0]->GetViewer().GetValue(), "Gain 5.00 dB");
    EXPECT_EQ(std::string(texts[1]->GetViewer().GetValue()), "5." + std::string(64, '0')); // bounded to 64
    EXPECT_STREQ(texts[2]->GetViewer().GetValue(), "5.0"); // the default format stays
    // The viewer follows the param after loading, with the same content and precision: 2.5 at '.2'
    // reads 2.50.
    Param("gain")->SetValue(2.5);
    EXPECT_STREQ(texts[0]->GetViewer().GetValue(), "Gain 2.50 dB");
    // The knob stands after the element with the bad format, so finding it shows that loading went
    // on.
    EXPECT_EQ(Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>().size(), 1u);
}

TEST_F(SkinUIKnobs, AnUnknownParamIsReportedByTheLinkingPhase)
{
    // Parsing goes on past the element; the failed link fails the model build.
    EXPECT_FALSE(Load("<SKIN><MODEL><PARAM id='gain'/></MODEL>"
                      "<INVISIBLE_PARAM_KNOB param_id='nothing' width='10' height='10'/>"
                      "<PARAM_TEXT_CONTROL param_id='nowhere'/></SKIN>"));
    // Both ids are reported in a single box, so the first failed link does not keep the second
    // from being tried.
    ASSERT_EQ(boxes.size(), 1u);
    for (const char* text : {"- error: nothing: Unknown identifier (object does not exist).",
                             "- error: nowhere: Unknown identifier (object does not exist)."})
        EXPECT_NE(boxes[0].find(text), std::string::npos) << boxes[0];
}

TEST_F(SkinUIKnobs, TheTestSkinsKnobAndTextAreBuiltAndBound)
{
    // Goes through the file loader at scale 1.0, so the sizes below are the ones written in the
    // skin.
    const std::string path = std::string(VELMO_TEST_DATA_DIR) + "/Skins/Loading/TestSkin.vuiml";
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << (boxes.empty() ? "" : boxes.front());
    const auto knobs = Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>();
    const auto texts = Children<DataModel::GUIWidgets::CGUIParamTextWidget>();
    ASSERT_EQ(knobs.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    // Compares pointers: the knob must be bound to the model's own param, not to another with an
    // equal value.
    EXPECT_EQ(knobs[0]->GetParamControl().GetParam(), Param("gain"));
    EXPECT_EQ(knobs[0]->GetGraphics()->GetSize().width, 30);
    EXPECT_STREQ(texts[0]->GetViewer().GetValue(), "5.0 dB");
}

TEST_F(SkinUIKnobs, ElementAttributesReachTheirWidgets)
{
    // The second knob leaves out most attributes, so it shows the defaults beside the first one's
    // given values. The two texts at the end are what causes 'a.zoom' and 'a.reverse' to be made
    // as model objects.
    ASSERT_TRUE(Load("<SKIN><MODEL><PARAM id='gain'/></MODEL>"
                     "<INVISIBLE_PARAM_KNOB id='a' param_id='gain' width='10' height='3' scaling='1.5'"
                     " fine_edit_dialog_enabled='0' mouse_wheel_end_capture_delay_ms='50' positions_count='5' reverse='true'"
                     " zoom='2' offset='0.25'/>"
                     "<INVISIBLE_PARAM_KNOB param_id='gain' width='5' height='3' scaling='0.5'"
                     " fine_edit_dialog_enabled='no'/>"
                     "<PARAM_TEXT_CONTROL param_id='gain' text_color='#102030' text_color_hover='#ff0000'/>"
                     "<PARAM_TEXT param_id='a.zoom' value_format='.1'/><PARAM_TEXT param_id='a.reverse'/>"
                     "</SKIN>"))
        << (boxes.empty() ? "" : boxes.front());
    const auto knobs = Children<DataModel::GUIWidgets::CGUIInvisibleParamKnob>();
    ASSERT_EQ(knobs.size(), 2u);
    struct SExpected
    {
        int width, height;
        bool fineEdit;
        int wheelDelay;
    };
    // Laid out at the element's scaling, rounded half away from zero.
    const SExpected expected[] = {{15, 5, false, 50}, {3, 2, true, 200}};
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto* graphics = knobs[i]->GetGraphics();
        EXPECT_EQ(graphics->GetSize().width, expected[i].width) << i;
        EXPECT_EQ(graphics->GetSize().height, expected[i].height) << i;
        // One attribute sets the flag on the mouse and the keyboard control alike, so both are
        // checked.
        EXPECT_EQ(knobs[i]->GetMouseControl().fineEditEnabled, expected[i].fineEdit) << i;
        EXPECT_EQ(knobs[i]->GetKeyboardControl().fineEditEnabled, expected[i].fineEdit) << i;
        EXPECT_EQ(knobs[i]->GetMouseControl().wheelEndCaptureDelayMs, expected[i].wheelDelay) << i;
        EXPECT_EQ(knobs[i]->GetParamControl().GetParam(), Param("gain")) << i;
    }
    // The position mapping: given on the first knob, the control's own on the second.
    const DataModel::Controls::CParamControl& mapped = knobs[0]->GetParamControl();
    const DataModel::Controls::CParamControl& plain = knobs[1]->GetParamControl();
    EXPECT_EQ(mapped.GetPositionsCount(), 5);
    EXPECT_TRUE(mapped.IsReverse());
    EXPECT_DOUBLE_EQ(mapped.GetZoom(), 2);
    EXPECT_DOUBLE_EQ(mapped.GetOffset(), 0.25);
    EXPECT_NE(plain.GetPositionsCount(), 5);
    EXPECT_FALSE(plain.IsReverse());
    EXPECT_DOUBLE_EQ(plain.GetZoom(), 1);
    // Referenced settings are objects under the element's id, in both directions.
    ASSERT_NE(Param("a.zoom"), nullptr);
    ASSERT_NE(Param("a.reverse"), nullptr);
    EXPECT_EQ(Param("a.offset"), nullptr); // not referenced: not made
    EXPECT_DOUBLE_EQ(Param("a.zoom")->GetValue(), 2);
    // Writing to the exposed object must reach the control, as the control's value reached the
    // object above.
    Param("a.zoom")->SetValue(3);
    EXPECT_DOUBLE_EQ(mapped.GetZoom(), 3);
    Param("a.reverse")->SetValue(0);
    EXPECT_FALSE(mapped.IsReverse());
    // State colours: hover given; focus and pushed follow it, disabled follows the normal one.
    const auto controls = Children<DataModel::GUIWidgets::CGUIParamTextControl>();
    ASSERT_EQ(controls.size(), 1u);
    const Core::CColor normal(0x10, 0x20, 0x30), hover(0xff, 0, 0);
    const Core::CColor states[] = {normal, normal, hover, hover, hover}; // disabled, normal, focus, hover, pushed
    for (int state = 0; state < 5; ++state)
        EXPECT_EQ(controls[0]->GetTextGraphics().GetStateTextColor(state), states[state]) << state;
}

// A text control measures its text on the sides the skin does not give, and those sides
// follow the text; a given side stays as given.
TEST_F(SkinUIKnobs, ATextControlIsSizedToItsTextWhereTheSkinGivesNoSize)
{
    const struct
    {
        const char* size;
        int width, height; // 0: measured
    } cases[] = {{"", 0, 0}, {"width='40'", 40, 0}, {"height='17'", 0, 17}, {"width='40' height='17'", 40, 17}};
    for (const auto& c : cases)
    {
        // Each pass loads a new skin, so the controls and the param are looked up again instead of
        // being kept from the pass before. The large maximum leaves room for a value with many
        // more digits than the first one.
        ASSERT_TRUE(Load(std::string("<SKIN><MODEL><PARAM id='gain' max='1000000'/></MODEL>"
                                     "<PARAM_TEXT_CONTROL param_id='gain' ") +
                         c.size + "/></SKIN>"))
            << c.size << Boxes();
        const auto controls = Children<DataModel::GUIWidgets::CGUIParamTextControl>();
        ASSERT_EQ(controls.size(), 1u) << c.size;
        const Core::C2DSize before = controls[0]->GetTextGraphics().GetSize();
        EXPECT_TRUE(c.width != 0 ? before.width == c.width : before.width > 0) << c.size << " " << before.width;
        EXPECT_TRUE(c.height != 0 ? before.height == c.height : before.height > 0) << c.size << " " << before.height;
        Param("gain")->SetValue(1000000);
        Tests::PumpMessages();
        const Core::C2DSize after = controls[0]->GetTextGraphics().GetSize();
        // A measured width must grow strictly with the longer text, while a given one stays
        // exactly as given. The height is the same in all cases, since more digits do not add a
        // line.
        EXPECT_TRUE(c.width != 0 ? after.width == c.width : after.width > before.width) << c.size << " " << after.width;
        EXPECT_EQ(after.height, before.height) << c.size;
    }
}

// A text control's pixel range scales with the skin, whatever its value (-1 is no "absent").
TEST_F(SkinUIKnobs, TextControlPixelRangesScaleLikeAnyLength)
{
    // Calls the fixture's loader directly, because Load() passes no scale.
    ASSERT_TRUE(LoadSkinText("<SKIN><MODEL><PARAM id='gain'/></MODEL>"
                             "<PARAM_TEXT_CONTROL param_id='gain' pixel_range='100'/>"
                             "<PARAM_TEXT_CONTROL param_id='gain' pixel_range='-1'/></SKIN>",
                             1.5))
        << (boxes.empty() ? "" : boxes.front());
    const auto controls = Children<DataModel::GUIWidgets::CGUIParamTextControl>();
    ASSERT_EQ(controls.size(), 2u);
    const double expected[] = {150, -2}; // -1.5 rounds away from zero
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls[i]->GetMouseControl().GetPixelRange(), expected[i]) << i;
}

TEST_F(SkinUIKnobs, TheSkinElementSetsUpItsHost)
{
    struct SCase
    {
        const char* skin;
        double opacity;
        int refreshPriority;
        std::uint32_t centre; // the background's pixel, 0x00RRGGBB
    };
    // Opacity takes a percentage or a plain number and is clamped to 0..1, so 1.7 gives 1 and -3
    // gives 0. The priority keywords are case sensitive: 'high' is 2 and 'normal' is 1, but 'High'
    // is not recognised and leaves 0. A colour without its '#' leaves the background black.
    const SCase cases[] = {
        {"<SKIN name='N' author='A' comment='C' language_version='2' show_info='1' show_warnings='0' "
         "window.opacity='50%' refresh_priority='high' background_color='#ff8000'/>",
         0.5, 2, 0xFF8000},
        {"<SKIN window.opacity='1.7' refresh_priority='High' background_color='ff8000'/>", 1, 0, 0x000000},
        {"<SKIN window.opacity='-3' refresh_priority='normal' background_color='#0000ff'/>", 0, 1, 0x0000FF},
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(Load(c.skin)) << c.skin;
        EXPECT_DOUBLE_EQ(widget.GetSkinOpacity(), c.opacity) << c.skin;
        EXPECT_EQ(widget.GetSkinData().GetRefreshPriority(), c.refreshPriority) << c.skin;
        // Back to full opacity, so that the pixel read below is compared with the plain background
        // colour whatever the case set.
        widget.SetSkinOpacity(1);
        Tests::PumpMessages();
        int width = 0, height = 0;
        const std::vector<std::uint32_t> pixels = Win32::Testing::ReadWindowPixels(widget.GetNativeHandle(), &width, &height);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width * height));
        ASSERT_GT(width * height, 0);
        // Pixels are stored row by row, so this index is the middle of the window. The mask drops
        // the top byte, which is not part of the colour.
        EXPECT_EQ(pixels[static_cast<std::size_t>((height / 2) * width + width / 2)] & 0xFFFFFF, c.centre) << c.skin;
    }
    const AppEngine::SkinInfo info = widget.GetSkinInfo();
    // None of the skins gives this value; it is filled in even when the skin names nothing about
    // itself.
    EXPECT_EQ(info.engine_version, "2.7.4");
    EXPECT_TRUE(info.name.empty()); // every load sets the information again
    // The last skin of the loop gave no name, so these values can only come from loading the first
    // one again.
    ASSERT_TRUE(Load(cases[0].skin));
    EXPECT_EQ(widget.GetSkinInfo().name, "N");
    EXPECT_EQ(widget.GetSkinInfo().author, "A");
    EXPECT_EQ(widget.GetSkinInfo().comment, "C");
    EXPECT_EQ(widget.GetSkinInfo().language_version, "2");
    EXPECT_TRUE(widget.GetSkinInfo().show_info);
    EXPECT_FALSE(widget.GetSkinInfo().show_warnings);
}

TEST_F(SkinUIKnobs, APanelOfTextsOverItsBackgroundDrawsAsItsReference)
{
    // The text gives no value format, so the default one applies and the line drawn reads 'Gain
    // 5.0 dB'.
    ASSERT_TRUE(Load("<SKIN background_color='#203040'><MODEL><PARAM id='gain' min='0' max='10' default='5'/></MODEL>"
                     "<INVISIBLE_PARAM_KNOB param_id='gain' width='40' height='40'/>"
                     "<PARAM_TEXT param_id='gain' text_color='#ffe000' content='Gain {value} dB'/></SKIN>"))
        << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(MatchesPicture("skin-param-text-panel", 16));
}

} // namespace

// Skins with windows, sub-skins and native system controls loaded into a skin widget in a
// top-level window: what the elements build, the objects they expose under their ids, and
// controls driven as the user would.
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"
#include "Support/SkinWindowFixture.h"

#include "Platform/Win32/ComboBox.h"
#include "Platform/Win32/ComboBoxTesting.h"
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/GUIWidgets/GUISysControls.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/GUI/DefaultButtonManager.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/Widgets/Tooltip.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/System/Utf16Converter.h"

#include "../../GUI/Win32TestHelpers.h"
#include "../../Graphics/ReferenceImage.h"
#include "SkinUIProbeSkin.h"
#include "Support/ContainedElementFailure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmo;

namespace
{

// The data directory is joined to the name without checking that the file exists, so a wrong name
// shows up as a failed LoadSkinFile in the calling test.
std::string SkinPath(const char* name)
{
    return std::string(VELMO_TEST_DATA_DIR) + "/Skins/Elements/" + name;
}

class SkinUIWindowsAndControls : public Tests::CSkinWindowFixture
{
protected:
    SkinUIWindowsAndControls() : CSkinWindowFixture(320, 200) {}

    // The model is taken from the widget anew at each call, so a lookup after a second load
    // searches the skin loaded last. It returns null for an unknown id, and the callers have to
    // deal with that.
    Runtime::IDynamicObject* Find(const char* id)
    {
        return widget.GetSkinData().GetSkinModel().GetObjects().Find(id);
    }
    // Writes a param through its CaptureParam interface. A failed ASSERT here only leaves this
    // helper, not the test that called it, so the test goes on with the value unset and reports
    // more failures after the first one.
    void Set(const char* id, double value)
    {
        Runtime::IDynamicObject* object = Find(id);
        ASSERT_NE(object, nullptr) << id;
        auto* param = static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam));
        ASSERT_NE(param, nullptr) << id;
        param->SetValue(value);
    }
    // Gives null both for a missing object and for one that has no string interface. It cannot
    // ASSERT because it returns a value, so a test has to check the result itself before calling
    // through it wherever the id may be absent.
    DataModel::ICaptureString* String(const char* id)
    {
        Runtime::IDynamicObject* object = Find(id);
        return object != nullptr ? static_cast<DataModel::ICaptureString*>(
                                       object->GetInterface(DataModel::InterfaceIds::CaptureString))
                                 : nullptr;
    }

    // The native child windows of the skin widget of a class, in creation order.
    std::vector<Win32::HWND> Controls(const char16_t* className)
    {
        // Only the direct children of the widget are walked, not windows nested inside them. Tests
        // index the result by position, so they first ASSERT the expected count.
        std::vector<Win32::HWND> found;
        for (Win32::HWND child = Win32::GetWindow(widget.GetNativeHandle(), Win32::GW_CHILD); child != nullptr;
             child = Win32::GetWindow(child, Win32::GW_HWNDNEXT))
        {
            // GetClassNameW cuts a longer name to 63 characters and a terminator. The comparison
            // is exact and sees case, so callers pass the class name constants rather than their
            // own spelling.
            char16_t name[64] = {};
            Win32::GetClassNameW(child, name, 64);
            if (std::u16string(name) == className)
                found.push_back(child);
        }
        return found;
    }

    // The first sub-skin widget below the skin's root, depth first.
    AppEngine::CGUISubSkinLightWidget* FindSubSkin()
    {
        // The vector serves as a stack, so among siblings the last child is visited first. With a
        // single sub-skin that makes no difference, but with several side by side the later one is
        // returned. The root itself is tested too, and a skin must be loaded because a null entry
        // would be dereferenced.
        std::vector<GUI::ILightWidget*> pending{widget.GetLightWidget()};
        while (!pending.empty())
        {
            GUI::ILightWidget* at = pending.back();
            pending.pop_back();
            if (auto* sub = dynamic_cast<AppEngine::CGUISubSkinLightWidget*>(at))
                return sub;
            // The iterator that GetChildren hands out belongs to the caller, and the unique_ptr
            // frees it. The children themselves stay owned by the widget tree, so the stack holds
            // plain pointers.
            std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(at->GetChildren());
            for (children->Begin(); !children->IsAtEnd(); children->Next())
                pending.push_back(children->Get());
        }
        return nullptr;
    }
};

// Runs one file through several states in turn: the values right after loading, the window shown
// and hidden, then sub-skins reloaded by changing their objects. Later steps build on the state
// that earlier ones left.
TEST_F(SkinUIWindowsAndControls, WindowsAndSubSkins)
{
    const std::string path = SkinPath("Windows.vuiml");
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();

    // The window's content is a widget named after it; the window's opacity stays the window's.
    EXPECT_EQ(Value("w.content.background_color.r"), 1.0);
    EXPECT_EQ(Value("w.opacity"), 0.5);
    ASSERT_NE(String("w.title"), nullptr);
    EXPECT_STREQ(String("w.title")->GetValue(), "Mixer");
    // Visibility is driven through the exposed param, and the messages are pumped before the
    // position is read, so that whatever showing the window queued has been handled.
    Set("w.visible", 1);
    Tests::PumpMessages();
    EXPECT_EQ(Value("w.visible"), 1.0);
    // Shown at x 10 and centred vertically: the y it was given is no longer "not set".
    EXPECT_EQ(Value("w.h_position"), 10.0);
    // The number is 2 to the power of 53, the marker for a position that is not set. A double
    // holds it exactly, so comparing with it directly is reliable.
    EXPECT_NE(Value("w.v_position"), 9007199254740992.0);
    Set("w.visible", 0);

    // Sub-skins load once the parent is built; "src" wins over "innerVUIML".
    EXPECT_EQ(Value("inline.loaded"), 1.0);
    ASSERT_NE(String("inline.innerVUIML"), nullptr);
    EXPECT_NE(std::string(String("inline.innerVUIML")->GetValue()).find("innerParam"), std::string::npos)
        << String("inline.innerVUIML")->GetValue();
    // The inline sub-skin has no source file, so its src object exists but holds an empty text,
    // while innerVUIML keeps the markup it was loaded from.
    EXPECT_STREQ(String("inline.src")->GetValue(), "");
    EXPECT_EQ(Value("inline.load_enabled"), 1.0);
    EXPECT_NE(Find("inline.persistent_data"), nullptr); // "persistent" makes it unasked
    EXPECT_EQ(Value("file.loaded"), 1.0);
    EXPECT_NE(std::string(String("file.src")->GetValue()).find("Sub.vuiml"), std::string::npos);
    EXPECT_EQ(Value("empty.loaded"), 0.0);
    EXPECT_EQ(Value("off.loaded"), 0.0);
    EXPECT_EQ(Value("off.load_enabled"), 0.0);
    // A window showing a sub-skin: its content is the sub-skin element.
    EXPECT_EQ(Value("vw.content.loaded"), 1.0);
    EXPECT_STREQ(String("vw.title")->GetValue(), "Sub");

    // New inline text reloads the sub-skin on the skin's thread.
    String("inline.innerVUIML")->SetValue("<SKIN><TEXT value='again'/></SKIN>");
    // Setting the string does not guarantee the reload has happened when SetValue returns. The
    // loaded value is meaningful only after the message queue has run.
    Tests::PumpMessages();
    EXPECT_EQ(Value("inline.loaded"), 1.0);
    // The same delayed load, started by the enabling param this time: off.loaded was 0 above and
    // becomes 1 once the messages are pumped.
    Set("off.load_enabled", 1);
    Tests::PumpMessages();
    EXPECT_EQ(Value("off.loaded"), 1.0);
}

// Checks both directions of the binding between native controls and their objects: a user action
// changes the param, and a change of the param shows in the control.
TEST_F(SkinUIWindowsAndControls, SystemControlsSetTheirObjects)
{
    const std::string path = SkinPath("SystemControls.vuiml");
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    const std::vector<Win32::HWND> buttons = Controls(Win32::kButtonClassName);
    const std::vector<Win32::HWND> lists = Controls(Win32::WC_COMBOBOXW);
    // Push buttons and check boxes share the native button class, so the action button and the
    // check box are both in this list, in that order. The counts are asserted because the indexing
    // below relies on them.
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_EQ(lists.size(), 2u);
    // FromWindow leads from the native handle back to the widget that wraps it. The dynamic_cast
    // yields null if a control of another kind sits at that position, which the ASSERTs catch
    // before any use.
    auto* button = dynamic_cast<DataModel::GUIWidgets::CGUISysActionButton*>(GUI::CWidgetBase::FromWindow(buttons[0]));
    auto* box = dynamic_cast<DataModel::GUIWidgets::CGUISysParamCheckBox*>(GUI::CWidgetBase::FromWindow(buttons[1]));
    auto* list = dynamic_cast<DataModel::GUIWidgets::CGUISysParamDropDownList*>(GUI::CWidgetBase::FromWindow(lists[0]));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(list, nullptr);

    // Sizes: the control's own where none is given; the font exposures under the ids.
    EXPECT_EQ(button->GetSize(), Core::C2DSize(80, 24));
    EXPECT_EQ(box->GetSize(), Core::C2DSize(60, 18));
    EXPECT_EQ(list->GetSize(), Core::C2DSize(90, 20));
    EXPECT_TRUE(button->IsDefault()); // outside a window it marks itself
    EXPECT_EQ(Value("go.font_size"), 14.0);
    EXPECT_EQ(Value("list.font_weight"), 1.0);
    EXPECT_EQ(list->GetItemCount(), 3);
    // Item texts as the combo boxes show them: the param's own texts, or the element's template.
    auto itemText = [](Win32::HWND box, int index) {
        // The message gives the length without the terminator and a negative value for an invalid
        // index. For "High" it returns 4, so the buffer gets 5 units and is cut back to 4 after
        // the copy. An error keeps a one-unit buffer and ends as an empty string, which then fails
        // the comparison.
        const auto length = Win32::SendMessageW(box, Win32::CB_GETLBTEXTLEN, Win32::WPARAM(index), 0);
        std::u16string text(length > 0 ? std::size_t(length) + 1 : 1, u'\0');
        Win32::SendMessageW(box, Win32::CB_GETLBTEXT, Win32::WPARAM(index), Win32::LPARAM(text.data()));
        text.resize(length > 0 ? std::size_t(length) : 0);
        System::CUtf16Converter converter;
        const char* utf8 = converter.ToUtf8(text.c_str());
        // The text is copied into a std::string while the converter is still alive, so the result
        // does not depend on who owns the converted characters.
        return std::string(utf8 != nullptr ? utf8 : "");
    };
    EXPECT_EQ(itemText(lists[0], 2), "High");
    // The second list has a text template, so its item is the number formatted into "Mode 1.00"
    // and not one of the param's own names.
    EXPECT_EQ(itemText(lists[1], 1), "Mode 1.00");

    // Clicks as the user makes them: the mouse pressed and released over the control.
    auto click = [](Win32::HWND control) {
        Win32::RECT rect{};
        Win32::GetWindowRect(control, &rect);
        // GetWindowRect works in screen coordinates, as the injected mouse does, so the middle of
        // the control needs no conversion. The messages are pumped only after the release, which
        // lets the control see the complete click.
        Win32::Testing::MoveMouse((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        Win32::Testing::PressMouseButton(0, true);
        Win32::Testing::PressMouseButton(0, false);
        Tests::PumpMessages();
    };
    click(buttons[0]);
    EXPECT_NE(Boxes().find("Hello"), std::string::npos); // the action ran
    click(buttons[1]);
    EXPECT_EQ(Value("onoff"), 1.0);
    // The opposite direction: no click is involved, and the native check state has to follow the
    // param at once, as no messages are pumped in between.
    Set("onoff", 0);
    EXPECT_EQ(Win32::SendMessageW(buttons[1], Win32::BM_GETCHECK, 0, 0), Win32::LRESULT(Win32::BST_UNCHECKED));
    // Choosing the item acts on the native list as a user would, and the index 2 arrives as the
    // param's value. Setting the param to 1 afterwards has to move the selection back.
    ASSERT_TRUE(Win32::Testing::ChooseComboBoxItem(lists[0], 2));
    EXPECT_EQ(Value("mode"), 2.0);
    Set("mode", 1);
    EXPECT_EQ(list->GetSelection(), 1);
}

TEST_F(SkinUIWindowsAndControls, PopupMenusShowThroughTheirAction)
{
    // The ids looked up below are named in REQUIRED_OBJECTS, which asks the skin to provide them.
    // The nested MENU_ITEM turns "Sub" into a submenu.
    constexpr const char* skin =
        "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='m.Popup;m.item_selected'/></MODEL>"
        "<WIDGET width='20' height='20'><POPUP_MENU id='m' name='Open'>"
        "<MENU_ITEM name='First'/><MENU_SEPARATOR/><MENU_ITEM name='Sub'><MENU_ITEM name='Inner'/></MENU_ITEM>"
        "</POPUP_MENU></WIDGET></SKIN>";
    ASSERT_TRUE(widget.LoadSkin(skin, 1.0, false)) << Boxes();
    Runtime::IDynamicObject* object = Find("m.Popup");
    ASSERT_NE(object, nullptr);
    // GetInterface is asked by id, so the pointer may be cast only to the interface that belongs
    // to this id. Reaching ICommand from there is a cast across to another base, which needs
    // dynamic_cast.
    auto* action = static_cast<DataModel::Objects::IConstAction*>(
        object->GetInterface(DataModel::Objects::IConstAction::InterfaceId));
    ASSERT_NE(action, nullptr);
    EXPECT_STREQ(action->GetInfo().GetName(), "Open");
    EXPECT_NE(Find("m.item_selected"), nullptr);
    // The menu pops up over the widget that holds it; the test's user dismisses it.
    dynamic_cast<Core::ICommand*>(action)->Execute();
    // The fixture's record of what popped up covers menus as well as message boxes, so the item
    // names are looked for in the same text.
    EXPECT_NE(Boxes().find("First"), std::string::npos) << Boxes();
    EXPECT_NE(Boxes().find("Sub"), std::string::npos) << Boxes();
}

// Loads two skins one after the other into the same widget. Objects found in the first, such as
// hello, are not used after the second load, which replaces the model they came from.
TEST_F(SkinUIWindowsAndControls, SkinRootSizeBackgroundAndRightClick)
{
    // A stretched picture (stretch wins over repeat) sizes the skin at its scale.
    const std::string path = SkinPath("SkinRoot.vuiml");
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 2.0)) << Boxes();
    // The light widget and the native widget around it are compared separately, because the native
    // one has to be resized to follow the skin's root.
    EXPECT_EQ(widget.GetLightWidget()->GetSize(), Core::C2DSize(8, 6)); // 4 x 3 at zoom 2
    EXPECT_EQ(widget.GetSize(), Core::C2DSize(8, 6));
    Runtime::IDynamicObject* hello = Find("hello");
    ASSERT_NE(hello, nullptr);
    // The command is compared as a pointer, so the widget must hold the very action that the
    // skin's model exposes and not a copy of it.
    EXPECT_EQ(widget.GetRightClickCommand(),
              dynamic_cast<Core::ICommand*>(static_cast<DataModel::Objects::IConstAction*>(
                  hello->GetInterface(DataModel::Objects::IConstAction::InterfaceId))));
    EXPECT_EQ(Value("window.loaded"), 1.0);
    // Compared with the widget's own opacity and not with a fixed number, so the check holds
    // whatever opacity the skin file sets.
    EXPECT_EQ(Value("window.opacity"), widget.GetSkinOpacity());

    // Width and height times the scale, 12.5 rounded half away from zero; an empty right-click
    // action does nothing.
    ASSERT_TRUE(widget.LoadSkin("<SKIN width='25' height='10.5' right_click_action=''/>", 0.5, false)) << Boxes();
    // At scale 0.5 the width is 25 x 0.5 = 12.5, which rounds to 13, and the height is 10.5 x 0.5
    // = 5.25, which rounds to 5.
    EXPECT_EQ(widget.GetLightWidget()->GetSize(), Core::C2DSize(13, 5));
    // An empty action id still leaves a command in place, so it can be executed without a null
    // check. The record of boxes staying empty shows that running it had no visible effect.
    ASSERT_NE(widget.GetRightClickCommand(), nullptr);
    widget.GetRightClickCommand()->Execute();
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

// A sub-skin's root element configures the sub-skin widget as the main skin's configures the
// skin widget: its information, background colour and right-click action are the sub-skin's,
// and the main skin keeps its own.
TEST_F(SkinUIWindowsAndControls, SubSkinRootElementsConfigureTheirSubSkin)
{
    // The inner skin travels as an attribute value of the outer one, so its angle brackets are
    // escaped and the outer parser turns them back into markup. Its attributes use single quotes
    // because innerVUIML itself is enclosed in double quotes.
    const std::string inner =
        "&lt;SKIN name='inner' show_warnings='false' show_messages='false' background_color='#FF0000'"
        " right_click_action='hello'&gt;&lt;MODEL&gt;&lt;ACTION type='DisplayMessageBox' id='hello' title='T'"
        " message='Inner'/&gt;&lt;/MODEL&gt;&lt;/SKIN&gt;";
    const std::string skin = "<SKIN name='outer' background_color='#203040' width='60' height='40'>"
                             "<VUIML_WIDGET width='40' height='30' innerVUIML=\"" + inner + "\"/></SKIN>";
    ASSERT_TRUE(widget.LoadSkin(skin.c_str(), 1.0, false)) << Boxes();
    // The sub-skin is loaded after its parent is built, so the queue is run before the widget is
    // searched for and its loaded state is checked.
    Tests::PumpMessages();
    AppEngine::CGUISubSkinLightWidget* sub = FindSubSkin();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsLoaded());
    EXPECT_EQ(sub->GetSkinInfo().name, "inner");
    EXPECT_FALSE(sub->GetSkinInfo().show_warnings);
    EXPECT_FALSE(sub->GetSkinInfo().show_messages);
    EXPECT_EQ(widget.GetSkinInfo().name, "outer");
    // The outer skin leaves show_warnings at its default of true, while the inner one turned it
    // off. Both values together show that the two skins do not share one information record.
    EXPECT_TRUE(widget.GetSkinInfo().show_warnings);

    // The sub-skin's action runs on its right clicks; the main skin has none of its own.
    Runtime::IDynamicObject* hello = sub->GetSkinData().GetSkinModel().GetObjects().Find("hello");
    ASSERT_NE(hello, nullptr);
    // The action was looked up in the sub-skin's own model, as the fixture's Find searches only
    // the main skin's.
    EXPECT_EQ(sub->GetRightClickCommand(),
              dynamic_cast<Core::ICommand*>(static_cast<DataModel::Objects::IConstAction*>(
                  hello->GetInterface(DataModel::Objects::IConstAction::InterfaceId))));
    EXPECT_NE(widget.GetRightClickCommand(), sub->GetRightClickCommand());

    // Its background colour fills the sub-skin (centred in the 60 x 40 skin), the main
    // skin's the rest.
    Win32::UpdateWindow(widget.GetNativeHandle());
    // Painting has to be finished before the pixels are read, hence the forced update and the
    // pumped messages.
    Tests::PumpMessages();
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Win32::Testing::ReadWindowPixels(widget.GetNativeHandle(), &width, &height);
    // The indexes below use 60 as the row length, so a different width would read the wrong
    // pixels. The 40 x 30 sub-skin centred in 60 x 40 covers x 10 to 49 and y 5 to 34: the pixel
    // at (30, 20) lies inside it and the one at (1, 1) outside.
    ASSERT_EQ(width, 60);
    EXPECT_EQ(pixels[std::size_t(20) * 60 + 30], 0xFFFF0000u);
    EXPECT_EQ(pixels[std::size_t(1) * 60 + 1], 0xFF203040u);
}

// A sub-skin redraws as its parent skin does unless its own root element says otherwise (the
// skin widget keeps its priority from load to load unless the skin gives one).
TEST_F(SkinUIWindowsAndControls, SubSkinsTakeTheParentsRefreshPriority)
{
    // The expected numbers are 0 for off, 1 for normal and 2 for high. The one row without an
    // outer priority gives an inner one, so its result does not depend on what the widget kept
    // from the row before.
    const struct
    {
        const char* outer;
        const char* inner;
        int expected;
    } cases[] = {
        {"refresh_priority='high'", "", 2},
        {"refresh_priority='normal'", "", 1},
        {"refresh_priority='high'", "refresh_priority='normal'", 1},
        {"", "refresh_priority='high'", 2},
        {"refresh_priority='off'", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.outer) + " / " + c.inner);
        // An empty inner attribute text leaves only a space before the closing bracket, which is
        // still valid markup, so one template serves all rows.
        const std::string skin = std::string("<SKIN width='60' height='40' ") + c.outer +
                                 "><VUIML_WIDGET width='40' height='30' innerVUIML=\"&lt;SKIN " + c.inner +
                                 "&gt;&lt;WIDGET width='4' height='4'/&gt;&lt;/SKIN&gt;\"/></SKIN>";
        ASSERT_TRUE(widget.LoadSkin(skin.c_str(), 1.0, false)) << Boxes();
        Tests::PumpMessages();
        // Searched for again after each load, since the sub-skin widget of the previous row went
        // away with the skin it belonged to.
        AppEngine::CGUISubSkinLightWidget* sub = FindSubSkin();
        ASSERT_NE(sub, nullptr);
        ASSERT_TRUE(sub->IsLoaded());
        EXPECT_EQ(sub->GetSkinData().GetRefreshPriority(), c.expected);
    }
}

// Contrasts two boxes: the first writes its string on Enter and has its colours and edges set, the
// second writes while typing and keeps the default edges.
TEST_F(SkinUIWindowsAndControls, TextEditBoxesWriteTheirString)
{
    constexpr const char* skin =
        "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='name;other;box.font_size'/>"
        "<STRING id='name' default='Gain'/><STRING id='other'/></MODEL><ROW>"
        "<TEXT_EDIT_BOX id='box' string_id='name' text_color='#FF0000' background_color='#102030' show_edges='false'"
        " width='60' font_size='12'/>"
        "<TEXT_EDIT_BOX string_id='other' change_on_type='true' background_edit_color='#00FF00'/></ROW></SKIN>";
    ASSERT_TRUE(widget.LoadSkin(skin, 1.0, false)) << Boxes();
    const std::vector<Win32::HWND> edits = Controls(Win32::kEditClassName);
    ASSERT_EQ(edits.size(), 2u);
    auto* box = dynamic_cast<DataModel::GUIWidgets::CGUISysStringEditBox*>(GUI::CWidgetBase::FromWindow(edits[0]));
    auto* typed = dynamic_cast<DataModel::GUIWidgets::CGUISysStringEditBox*>(GUI::CWidgetBase::FromWindow(edits[1]));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(typed, nullptr);
    struct SCase
    {
        bool actual;
        bool expected;
        const char* what;
    };
    // The expressions are evaluated while this table is filled, so both pointers must have been
    // checked before it. The texts only label a failure, because a bare true or false would not
    // tell which property was wrong.
    const SCase cases[] = {
        {box->GetTextColor() == Core::CColor(255, 0, 0), true, "text colour"},
        {box->GetBackgroundColor() == Core::CColor(0x10, 0x20, 0x30), true, "background"},
        {box->GetEditBackgroundColor() == Core::CColor(0x10, 0x20, 0x30), true, "edit background from background"},
        {box->AreEdgesShown(), false, "show_edges false"},
        {box->IsChangeOnType(), false, "change on type off by default"},
        {box->GetSize() == Core::C2DSize(60, 20), true, "width given, the box's own height"},
        {typed->GetEditBackgroundColor() == Core::CColor(0, 255, 0), true, "background_edit_color"},
        {typed->AreEdgesShown(), true, "edges by default"},
        {typed->IsChangeOnType(), true, "change_on_type"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(Value("box.font_size"), 12.0);

    // Typing writes the string on Enter; with change_on_type at every character.
    Win32::SendMessageW(edits[0], Win32::WM_CHAR, 'X', 0);
    // The character is in the box already, but the string keeps its old value until Enter. The
    // result "GainX" also shows that the caret of a newly loaded box stands at the end of its
    // text.
    EXPECT_STREQ(String("name")->GetValue(), "Gain");
    Win32::SendMessageW(edits[0], Win32::WM_CHAR, Win32::VK_RETURN, 0);
    EXPECT_STREQ(String("name")->GetValue(), "GainX");
    Win32::SendMessageW(edits[1], Win32::WM_CHAR, 'a', 0);
    EXPECT_STREQ(String("other")->GetValue(), "a");
    // Backspace arrives as a character message with code 8, so the box that writes while typing
    // has to pass on deletions as well: "a" becomes an empty string without Enter.
    Win32::SendMessageW(edits[1], Win32::WM_CHAR, 0x08, 0);
    EXPECT_STREQ(String("other")->GetValue(), "");
    // The string's changes show in the box.
    String("name")->SetValue("Trim");
    char16_t text[16] = {};
    Win32::GetWindowTextW(edits[0], text, 16);
    EXPECT_EQ(std::u16string(text), u"Trim");
}

// A param edited as text: the typed text reaches the param on Enter (clamped by it), a text it
// cannot read brings its own text back, and the elements after the box keep their place.
TEST_F(SkinUIWindowsAndControls, ParamTextEditBoxSetsItsParamAndKeepsTheLayout)
{
    constexpr const char* skin =
        "<SKIN><MODEL><PARAM id='gain' min='-20' max='20' default='0'/><STRING id='name'/></MODEL>"
        "<ROW><PARAM_TEXT_EDIT_BOX param_id='gain' width='60' value_format='.2' content='{value} dB'"
        " text_color='#00FF00'/>"
        "<TEXT_EDIT_BOX string_id='name' width='40'/></ROW></SKIN>";
    ASSERT_TRUE(widget.LoadSkin(skin, 1.0, false)) << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    const std::vector<Win32::HWND> edits = Controls(Win32::kEditClassName);
    ASSERT_EQ(edits.size(), 2u);
    auto* box = dynamic_cast<DataModel::GUIWidgets::CGUISysParamTextEditBox*>(GUI::CWidgetBase::FromWindow(edits[0]));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTextColor(), Core::CColor(0, 255, 0));
    Win32::RECT first{}, second{};
    Win32::GetWindowRect(edits[0], &first);
    Win32::GetWindowRect(edits[1], &second);
    EXPECT_EQ(first.right - first.left, 60);
    // The right edge of a window rectangle lies one pixel past the window, so equal numbers mean
    // that the boxes touch without gap or overlap.
    EXPECT_EQ(second.left, first.right) << "the next box follows in the same row";
    EXPECT_EQ(second.top, first.top);
    EXPECT_EQ(box->GetText(), u"0.00 dB");

    // Injected keys go to the window with the focus, so nothing would reach the box without this.
    Win32::SetFocus(edits[0]);
    // Replaces the whole content: Ctrl+A selects it and the first typed character overwrites the
    // selection. The messages are pumped while Ctrl is still down, so that the box handles the A
    // as a shortcut and not as a letter.
    const auto type = [&](const char16_t* text) {
        Win32::Testing::PressKey(Win32::VK_CONTROL, true);
        Win32::Testing::PressKey('A', true);
        Win32::Testing::PressKey('A', false);
        Tests::PumpMessages();
        Win32::Testing::PressKey(Win32::VK_CONTROL, false);
        for (const char16_t* c = text; *c != 0; ++c)
            Win32::Testing::TypeCharacter(*c);
        Tests::PumpMessages();
    };
    struct SCase
    {
        const char16_t* typed;
        double value;
        const char16_t* shown;
    };
    // The rows build on each other: "99" is clamped to 20, and "loud" then has to leave that 20 in
    // place. All these values are exact in binary, so comparing doubles for equality works.
    const SCase cases[] = {
        {u"3.5", 3.5, u"3.50 dB"},
        {u"-7", -7.0, u"-7.00 dB"},
        {u"99", 20.0, u"20.00 dB"},       // clamped by the param
        {u"loud", 20.0, u"20.00 dB"},     // not a number: the param's text comes back
    };
    for (const SCase& c : cases)
    {
        // Taken before typing, so the check after it shows that the param keeps the previous row's
        // value until Enter is sent.
        const double before = Value("gain");
        type(c.typed);
        EXPECT_EQ(Value("gain"), before) << "not written before Enter";
        EXPECT_EQ(box->GetText(), std::u16string(c.typed));
        Win32::SendMessageW(edits[0], Win32::WM_CHAR, Win32::VK_RETURN, 0);
        EXPECT_EQ(Value("gain"), c.value);
        EXPECT_EQ(box->GetText(), std::u16string(c.shown));
    }
    // The param's own changes show in the box.
    Set("gain", -1.25);
    EXPECT_EQ(box->GetText(), u"-1.25 dB");
}

// Caret, selection and clipboard of an edit box, driven by injected keys: each step's keys,
// then the box's text and selection (and the clipboard's text where one is expected).
TEST_F(SkinUIWindowsAndControls, TextEditBoxesEditAtTheCaretWithSelectionAndClipboard)
{
    ASSERT_TRUE(widget.LoadSkin("<SKIN><MODEL><STRING id='name' default='Trim'/></MODEL>"
                                "<TEXT_EDIT_BOX string_id='name' width='80'/></SKIN>",
                                1.0, false))
        << Boxes();
    const std::vector<Win32::HWND> edits = Controls(Win32::kEditClassName);
    ASSERT_EQ(edits.size(), 1u);
    auto* box = dynamic_cast<DataModel::GUIWidgets::CGUISysStringEditBox*>(GUI::CWidgetBase::FromWindow(edits[0]));
    ASSERT_NE(box, nullptr);
    // An in-memory clipboard keeps the test away from the one shared by the whole desktop and lets
    // it read back what the box copied.
    Tests::CMemoryClipboard clipboard;
    box->SetClipboard(&clipboard);
    Win32::SetFocus(edits[0]);
    constexpr int kHome = 0x24, kEnd = 0x23, kShift = Win32::VK_SHIFT, kCtrl = Win32::VK_CONTROL;
    struct SStep
    {
        // The sign keeps two overlapping number ranges apart: VK_DELETE is 0x2E, which as a
        // character would be a full stop. Letters used with Ctrl are upper case because their
        // virtual key codes equal the upper-case characters.
        std::vector<int> keys; // a key pressed with the keys before it held; a negative value types -value
        const char16_t* text;
        int start, end;
        const char16_t* copied; // null: not checked
    };
    // Each step starts from the text, selection and clipboard that the previous one left, so a row
    // cannot be moved or removed alone. For example, pasting after "S" gives "STrim" because the
    // clipboard still holds the "Trim" copied three steps after it was selected and typed over.
    // Positions count UTF-16 units: the emoji takes two, so "a", emoji, "b" ends at 4, and two
    // steps left go to 3 and then to 1.
    const SStep steps[] = {
        {{kEnd}, u"Trim", 4, 4, nullptr},
        {{kHome}, u"Trim", 0, 0, nullptr},
        {{-'S'}, u"STrim", 1, 1, nullptr},
        {{kShift, kEnd}, u"STrim", 1, 5, nullptr},
        {{kCtrl, 'C'}, u"STrim", 1, 5, u"Trim"},
        {{-'x'}, u"Sx", 2, 2, nullptr},
        {{Win32::VK_LEFT}, u"Sx", 1, 1, nullptr},
        {{Win32::VK_DELETE}, u"S", 1, 1, nullptr},
        {{kCtrl, 'V'}, u"STrim", 5, 5, nullptr},
        {{kShift, Win32::VK_LEFT}, u"STrim", 4, 5, nullptr},
        {{kShift, Win32::VK_LEFT}, u"STrim", 3, 5, nullptr},
        {{Win32::VK_RIGHT}, u"STrim", 5, 5, nullptr},
        {{-0x08}, u"STri", 4, 4, nullptr},
        {{kCtrl, 'A'}, u"STri", 0, 4, nullptr},
        {{kCtrl, 'X'}, u"", 0, 0, u"STri"},
        {{-0x08}, u"", 0, 0, nullptr},
        {{Win32::VK_DELETE}, u"", 0, 0, nullptr},
        {{-'a', -0xD83D, -0xDE00, -'b'}, u"a\U0001F600b", 4, 4, nullptr},
        {{Win32::VK_LEFT, Win32::VK_LEFT}, u"a\U0001F600b", 1, 1, nullptr}, // the pair is one character
        {{Win32::VK_DELETE}, u"ab", 1, 1, nullptr},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(step.text).size()) + " units after step");
        std::vector<int> held;
        for (int key : step.keys)
        {
            if (key < 0)
                Win32::Testing::TypeCharacter(static_cast<char16_t>(-key));
            else if (key == kShift || key == kCtrl)
            {
                Win32::Testing::PressKey(key, true);
                held.push_back(key);
                // A modifier is only pressed and remembered here. It stays down for the keys that
                // follow it in the step.
                continue;
            }
            else
            {
                Win32::Testing::PressKey(key, true);
                Win32::Testing::PressKey(key, false);
            }
            // Pumped after each key and before the modifiers are released, so the box handles the
            // key while Shift or Ctrl still counts as pressed.
            Tests::PumpMessages();
        }
        // Released before the checks, so an ASSERT that ends the test cannot leave a modifier held
        // down.
        for (int key : held)
            Win32::Testing::PressKey(key, false);
        Tests::PumpMessages();
        EXPECT_EQ(box->GetText(), std::u16string(step.text));
        EXPECT_EQ(box->GetSelectionStart(), step.start);
        EXPECT_EQ(box->GetSelectionEnd(), step.end);
        if (step.copied != nullptr)
        {
            const std::string* bytes = clipboard.Get("Velmo::Win32::CF_UNICODETEXT");
            ASSERT_NE(bytes, nullptr);
            // The stored bytes are read as a terminated UTF-16 text, so the box has to put the
            // terminator on the clipboard along with the characters.
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes->data())), std::u16string(step.copied));
        }
    }
    // Enter writes what was edited.
    Win32::SendMessageW(edits[0], Win32::WM_CHAR, Win32::VK_RETURN, 0);
    EXPECT_STREQ(String("name")->GetValue(), "ab");
    // A pasted text keeps to one line.
    const std::u16string lines = u"x\r\ny";
    // The size is in bytes and includes the terminator: 4 characters and one terminator at 2 bytes
    // each make 10.
    clipboard.SetData(lines.c_str(), int((lines.size() + 1) * 2), "Velmo::Win32::CF_UNICODETEXT");
    box->Paste();
    // The caret stood at 1 in "ab", so the pasted "x" and "y" land between the two letters and the
    // line break between them is dropped.
    EXPECT_EQ(box->GetText(), u"axyb");
    // A click places the caret at the nearest character boundary.
    for (const auto& [x, caret] : {std::pair{79, 4}, std::pair{0, 0}, std::pair{40, 4}})
    {
        // The message packs x into the low 16 bits and y, here 5, into the high 16 bits. The text
        // "axyb" is short, so a click at 40 already has the end of the text as its nearest
        // boundary, just like one at 79.
        Win32::SendMessageW(edits[0], Win32::WM_LBUTTONDOWN, 0, Win32::LPARAM(x | (5 << 16)));
        EXPECT_EQ(box->GetCaret(), caret) << x;
        EXPECT_EQ(box->GetSelectionStart(), caret) << x;
    }
    // Clears the injected keyboard and mouse state, so that the next test does not start with it.
    Win32::Testing::ResetInput();
}

TEST_F(SkinUIWindowsAndControls, APanelOfNativeControlsDrawsAsItsReference)
{
    // Both check boxes are bound to the same param, whose default is 1, so the picture shows the
    // checked state in the normal and in the button style. The list starts at index 1, "Mid".
    ASSERT_TRUE(widget.LoadSkin(
        "<SKIN background_color='#203040' width='200' height='40'><MODEL><PARAM id='onoff' name='Bypass' max='1' default='1'/>"
        "<PARAM id='mode' type='enumeration' enum_values='Low;Mid;High' max='2' default='1'/>"
        "<STRING id='name' default='Gain'/></MODEL><ROW spacing='4'>"
        "<SYSTEM_PARAM_CHECKBOX param_id='onoff' width='60'/><SYSTEM_PARAM_CHECKBOX param_id='onoff' button_style='true'"
        " width='50'/><SYSTEM_PARAM_DROPDOWN_LIST param_id='mode' width='40'/>"
        "<TEXT_EDIT_BOX string_id='name' width='40' text_color='#ffe000' background_color='#000000'/></ROW></SKIN>",
        1.0, false))
        << Boxes();
    EXPECT_TRUE(MatchesPicture("skin-native-controls-panel", 16));
}

TEST_F(SkinUIWindowsAndControls, ASubSkinPanelDrawsAsItsReference)
{
    // Three backgrounds lie on top of each other here: the outer skin's, the one of the sub-skin
    // element and the colours of the inner boxes. The picture therefore covers their order as well
    // as the layout of both rows.
    ASSERT_TRUE(widget.LoadSkin(
        "<SKIN background_color='#203040' width='60' height='30'><ROW margin='5'>"
        "<VUIML_WIDGET width='40' height='20' background_color='#000000' innerVUIML=\"&lt;SKIN&gt;&lt;ROW margin='2'&gt;"
        "&lt;WIDGET width='10' height='8' background_color='#FF8000'/&gt;"
        "&lt;WIDGET width='6' height='12' background_color='#00C0FF'/&gt;&lt;/ROW&gt;&lt;/SKIN&gt;\"/></ROW></SKIN>",
        1.0, false))
        << Boxes();
    EXPECT_TRUE(MatchesPicture("skin-sub-skin-panel", 0));
}

// A balloon tip is drawn as a rounded body in the tip colour with a stem pointing up at the
// pointer; the rest of its window stays transparent.
// A sub-skin's own SKIN attributes lay out its content (a row with a margin here, its boxes
// centred on the row); a SKIN in system-widget mode makes no inner widget, so its content is
// not laid out by them (both boxes at the sub-skin's corner).
TEST_F(SkinUIWindowsAndControls, SubSkinRootAttributesLayOutItsContent)
{
    constexpr uint32_t kOrange = 0xFFFF8000, kCyan = 0xFF00C0FF, kBlack = 0xFF000000;
    struct SPixel
    {
        int x, y;
        uint32_t color;
    };
    // The sub-skin starts at (10, 5): the 50 wide row is centred at x 5 and adds its margin of 5.
    // In the first case the inner margin of 3 moves the content to (13, 8). Orange then covers x
    // 13 to 22 and, centred in the 12 high row, y 10 to 17, and cyan starts at x 23, y 8. So (22,
    // 17) is the last orange pixel and (14, 9) is still background.
    const struct
    {
        const char* skinAttributes;
        std::vector<SPixel> pixels;
    } cases[] = {
        // The outer skin's row (50 wide) is centred in the skin's 60 pixels.
        {"layout_type='row' margin='3'", {{14, 11, kOrange}, {22, 17, kOrange}, {23, 8, kCyan}, {14, 9, kBlack}}},
        {"layout_type='row' margin='3' system_widget='true'", {{10, 5, kCyan}, {17, 6, kOrange}, {11, 18, kBlack}}},
    };
    // In the second case both boxes lie at (10, 5), and cyan, the later one, is drawn over orange.
    // Cyan is only 6 wide, so orange shows at x 17, and y 18 is below both boxes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skinAttributes);
        const std::string inner = std::string("&lt;SKIN ") + c.skinAttributes +
                                  "&gt;&lt;WIDGET width='10' height='8' background_color='#FF8000'/&gt;"
                                  "&lt;WIDGET width='6' height='12' background_color='#00C0FF'/&gt;&lt;/SKIN&gt;";
        const std::string skin = "<SKIN background_color='#203040' width='60' height='40'><ROW margin='5'>"
                                 "<VUIML_WIDGET width='40' height='30' background_color='#000000' innerVUIML=\"" +
                                 inner + "\"/></ROW></SKIN>";
        ASSERT_TRUE(widget.LoadSkin(skin.c_str(), 1.0, false)) << Boxes();
        Win32::UpdateWindow(widget.GetNativeHandle());
        Tests::PumpMessages();
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels =
            Win32::Testing::ReadWindowPixels(widget.GetNativeHandle(), &width, &height);
        // The width is also the row length in the index computed below, so the test stops here if
        // the window has another size.
        ASSERT_EQ(width, 60);
        for (const SPixel& pixel : c.pixels)
            EXPECT_EQ(pixels[std::size_t(pixel.y) * std::size_t(width) + std::size_t(pixel.x)], pixel.color)
                << pixel.x << ", " << pixel.y;
    }
}

// Finds the tip's own window after a simulated hover and samples its pixels, including the alpha
// that makes the area around the balloon transparent.
TEST_F(SkinUIWindowsAndControls, BalloonTooltipsDrawARoundedBodyWithAStem)
{
    ASSERT_TRUE(widget.LoadSkin("<SKIN><WIDGET width='30' height='20'><TOOLTIP tip_style='balloon' text='Balloon'/>"
                                "</WIDGET></SKIN>",
                                1.0, false))
        << Boxes();
    Win32::POINT origin{0, 0};
    // The injected mouse works in screen coordinates, so the widget's client origin is converted
    // first. It is needed again below to check where the tip appeared.
    Win32::ClientToScreen(widget.GetNativeHandle(), &origin);
    Win32::Testing::MoveMouse(origin.x + 10, origin.y + 10);
    // The widget has to handle the mouse move before the hover is injected, and the second pumping
    // then lets the tip appear.
    Tests::PumpMessages();
    Win32::Testing::HoverMouse();
    Tests::PumpMessages();
    Win32::HWND tip = nullptr;
    // The tip is a top-level window, not a child of the widget, so the search walks the siblings
    // of the test's own top-level window.
    for (Win32::HWND top = Win32::GetWindow(window.GetNativeHandle(), Win32::GW_HWNDFIRST); top != nullptr;
         top = Win32::GetWindow(top, Win32::GW_HWNDNEXT))
    {
        char16_t name[32] = {};
        Win32::GetClassNameW(top, name, 32);
        if (std::u16string(name) == u"VelmoBalloonTip" && Win32::IsWindowVisible(top))
            tip = top;
    }
    ASSERT_NE(tip, nullptr);
    Win32::RECT frame{};
    Win32::GetWindowRect(tip, &frame);
    // The pointer is at 10 in the client area and the tip's window starts 8 pixels to its left,
    // which places the stem 8 pixels in from the window's edge.
    EXPECT_EQ(frame.left, origin.x + 10 - 8); // the stem's tip over the pointer
    EXPECT_GT(frame.top, origin.y + 10);
    Tests::PumpMessages();
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Win32::Testing::ReadWindowPixels(tip, &width, &height);
    // Both sizes are checked before sampling, since the fixed offsets below would otherwise fall
    // outside the pixel array.
    ASSERT_GT(width, 20);
    ASSERT_GT(height, 20);
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; };
    const uint32_t fill = 0xFFFFFFE1;
    EXPECT_EQ(at(width - 3, height / 2 + 5), fill) << "body";
    EXPECT_EQ(at(10, 6), fill) << "stem";
    // The top byte is the alpha, so a shift by 24 leaves just that, and 0 means fully transparent
    // whatever the colour bits hold.
    EXPECT_EQ(at(0, 0) >> 24, 0u) << "above the body, left of the stem";
    EXPECT_EQ(at(width - 2, 2) >> 24, 0u) << "above the body, right of the stem";
    EXPECT_EQ(at(0, height - 1) >> 24, 0u) << "rounded corner";
    int dark = 0;
    // Counts opaque pixels with a blue part below 0x80. The tip colour has 0xE1 there, so the body
    // is not counted and only darker pixels such as letters and the outline are.
    for (uint32_t pixel : pixels)
        dark += (pixel >> 24) == 0xFF && (pixel & 0xFF) < 0x80;
    EXPECT_GT(dark, 10) << "text and outline";
    Win32::Testing::ResetInput();
}

TEST_F(SkinUIWindowsAndControls, TooltipsShowWhileTheMouseHoversTheirWidget)
{
    // The two widgets are 30 wide and stand side by side, so the hovers at x 10 and x 40 below
    // fall into the first and the second one. Their texts come from an attribute and from a string
    // object.
    ASSERT_TRUE(widget.LoadSkin("<SKIN><MODEL><STRING id='tip' default='From a string'/></MODEL><ROW>"
                                "<WIDGET width='30' height='20'><TOOLTIP text='Hello tip'/></WIDGET>"
                                "<WIDGET width='30' height='20'><TOOLTIP string_id='tip'/></WIDGET></ROW></SKIN>",
                                1.0, false))
        << Boxes();
    // The visible "Static" pop-up among the top-level windows and its text.
    auto shownTip = [this]() -> std::string {
        // Returns the text of the first visible window of the static class, and an empty text if
        // there is none, which is how the test recognises that no tip is shown.
        for (Win32::HWND top = Win32::GetWindow(window.GetNativeHandle(), Win32::GW_HWNDFIRST); top != nullptr;
             top = Win32::GetWindow(top, Win32::GW_HWNDNEXT))
        {
            char16_t name[16] = {}, text[64] = {};
            Win32::GetClassNameW(top, name, 16);
            if (std::u16string(name) != Win32::kStaticClassName || !Win32::IsWindowVisible(top))
                continue;
            Win32::GetWindowTextW(top, text, 64);
            std::string utf8;
            // Each UTF-16 unit is narrowed to one char, which is correct for ASCII only. A tip
            // text with other characters would need a real conversion here.
            for (const char16_t* c = text; *c != 0; ++c)
                utf8 += static_cast<char>(*c);
            return utf8;
        }
        return "";
    };
    auto hover = [this](int x, int y) {
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(widget.GetNativeHandle(), &origin);
        Win32::Testing::MoveMouse(origin.x + x, origin.y + y);
        Tests::PumpMessages();
        Win32::Testing::HoverMouse();
        Tests::PumpMessages();
    };
    hover(10, 10);
    EXPECT_EQ(shownTip(), "Hello tip");
    hover(40, 10);
    EXPECT_EQ(shownTip(), "From a string");
    // A position far outside the widget ends the hover, and once the messages have run the tip
    // must be gone.
    Win32::Testing::MoveMouse(-1000, -1000);
    Tests::PumpMessages();
    EXPECT_EQ(shownTip(), "");
    Win32::Testing::ResetInput();
}

// The tooltips of one widget share one control unless "shared" is false.
TEST(SkinUIWindowsAndControlsTooltips, ShareOneControlPerWidget)
{
    // PROBE calls the function given to Load at its place in the skin, while the elements are
    // being built. The first probe therefore sees the control after two tooltips and the second
    // one after the unshared tooltip.
    Tests::SProbeSkin skin;
    std::vector<GUI::Widgets::CTooltipBase*> found;
    ASSERT_TRUE(skin.Load("<SKIN><WIDGET width='10' height='10'><TOOLTIP text='One'/><TOOLTIP text='Two'/><PROBE/>"
                          "<TOOLTIP text='Own' shared='false' tip_style='balloon' show_on_click='true'/><PROBE/>"
                          "</WIDGET></SKIN>",
                          [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes&) {
                              // The static_cast relies on the auxiliary pointer of the current
                              // widget entry being a tooltip control at both probes. The pointers
                              // are used after Load returns, so they rely on the skin object that
                              // is still alive.
                              found.push_back(static_cast<GUI::Widgets::CTooltipBase*>(h.GetCurrentWidgetEntry().auxiliary));
                              return true;
                          }))
        << skin.Messages(0);
    ASSERT_EQ(found.size(), 2u);
    ASSERT_NE(found[0], nullptr);
    ASSERT_NE(found[1], nullptr);
    EXPECT_NE(found[0], found[1]);
    // The count is read after the whole skin has loaded, so it also shows that the third tooltip
    // was not added to the shared control.
    EXPECT_EQ(found[0]->GetToolCount(), 2);
    EXPECT_FALSE(found[0]->IsBalloon());
    EXPECT_EQ(found[1]->GetToolCount(), 1);
    EXPECT_TRUE(found[1]->IsBalloon());
    EXPECT_TRUE(found[1]->IsShowOnClick());
}

// Buttons in a window join its default-button manager; the one marked default is its default.
TEST(SkinUIWindowsAndControlsDefaults, ButtonsJoinTheirWindowsDefaultButtonManager)
{
    // The probe stands behind both buttons inside the window, so the manager has seen them both
    // when it is asked for its default button.
    Tests::SProbeSkin skin;
    GUI::IButton* found = nullptr;
    ASSERT_TRUE(skin.Load("<SKIN><WINDOW><SYSTEM_ACTION_BUTTON font_size='9'/>"
                          "<SYSTEM_ACTION_BUTTON default_button='true' font_size='13'/><PROBE/></WINDOW></SKIN>",
                          [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes&) {
                              GUI::IWindow* window = h.GetCurrentWidgetEntry().window;
                              // A missing window leaves null, which the dynamic_cast below passes
                              // through, so the ASSERT reports it instead of the probe crashing.
                              found = window != nullptr ? window->GetDefaultButtonManager().GetDefaultButton() : nullptr;
                              return true;
                          }))
        << skin.Messages(0);
    auto* button = dynamic_cast<DataModel::GUIWidgets::CGUISysActionButton*>(found);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsDefault());
    // The font height tells the buttons apart: 13 belongs to the one marked as default and 9 to
    // the other.
    EXPECT_EQ(button->GetFont().GetDescription().GetHeight(), 13);
}

// A failing element is reported and makes the load fail, while the elements after it are
// still built.
TEST(SkinUIWindowsAndControlsFailures, AreReportedAndTheRestOfTheSkinLoads)
{
    struct SCase
    {
        const char* element;
        bool loads;
        const char* error; // "" : no error
    };
    // Failures are unknown ids and menu elements in the wrong place. Unreadable numbers, as in the
    // WINDOW row, and missing bindings or sources load without an error. The list with the huge
    // width has to fail over its unknown param like the others.
    const SCase cases[] = {
        {"<SYSTEM_PARAM_CHECKBOX param_id='nowhere'/>", false, "nowhere"},
        {"<SYSTEM_ACTION_BUTTON action_id='nowhere'/>", false, "nowhere"},
        {"<SYSTEM_PARAM_DROPDOWN_LIST param_id='nowhere' width='1e12'/>", false, "nowhere"},
        {"<SYSTEM_PARAM_DROPDOWN_LIST/>", true, ""}, // unbound: an empty list
        {"<POPUP_MENU><POPUP_MENU/></POPUP_MENU>", false, "Cannot instantiate a popup menu within another"},
        {"<MENU_ITEM name='x'/>", false, "Cannot instantiate a menu item outside of a menu"},
        {"<MENU_SEPARATOR/>", false, "Cannot instantiate a menu item outside of a menu"},
        {"<POPUP_MENU><MENU_ITEM action_id='nowhere'/></POPUP_MENU>", false, "nowhere"},
        {"<WINDOW opacity='abc' h_position='x'><TEXT value='w'/></WINDOW>", true, ""},
        {"<VUIML_WIDGET/>", true, ""},
        {"<TEXT_EDIT_BOX string_id='nowhere'/>", false, "nowhere"},
    };
    for (const SCase& c : cases)
        Tests::ExpectElementFailureContained("", c.element, c.loads, c.error);
}

} // namespace

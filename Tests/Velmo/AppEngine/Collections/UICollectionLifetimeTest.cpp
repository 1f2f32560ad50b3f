// UI collections whose items hold widgets, in a skin shown in a window: loaded, resized,
// reloaded and closed in every order, with the layout passes that follow each step. Run
// under the memory checkers, a cell left pointing at a freed widget shows here.
#include "Support/SkinWindowFixture.h"

#include "Platform/Win32/Controls.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/GUIWidgets/TextLightWidget.h"

using namespace Velmo;

namespace
{

class UICollectionLifetime : public Tests::CSkinWindowFixture
{
protected:
    UICollectionLifetime() : CSkinWindowFixture(320, 200) {}

    static std::string Skin(int count)
    {
        return "<SKIN layout_type='column'><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL><TEXT value='top'/>"
               "<COLLECTION id='c' count='" +
               std::to_string(count) +
               "' item_name='it'><PARAM id='$it_id$.p' max='10' default='$it_index$'/>"
               "<CELL layout_type='row'><TEXT value='item $it_index$'/>"
               "<TEXT value='second'/></CELL><TEXT value='after'/></COLLECTION><TEXT value='bottom'/></SKIN>";
    }
    // The tops of the skin's top-level widgets in tree order: a column keeps them growing,
    // and the last is the skin's own last element.
    std::vector<int> Tops()
    {
        std::vector<int> tops;
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(Content()->GetChildren());
        for (children->Begin(); !children->IsAtEnd(); children->Next())
            tops.push_back(children->Get()->GetPosition().y);
        return tops;
    }
    // Light widgets in the skin's tree, at any depth.
    static int CountWidgets(GUI::ILightWidget& parent)
    {
        int count = 0;
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(parent.GetChildren());
        for (children->Begin(); !children->IsAtEnd(); children->Next())
            count += 1 + CountWidgets(*children->Get());
        return count;
    }
    std::vector<GUI::LightWidgets::CTextLightWidget*> Texts()
    {
        return Children<GUI::LightWidgets::CTextLightWidget>();
    }
    std::vector<std::string> TextsInTreeOrder()
    {
        std::vector<std::string> texts;
        for (auto* text : Texts())
            texts.emplace_back(text->GetText().GetValue());
        return texts;
    }
    // Along the skin's row (x first) or column (y first), then across it.
    std::vector<std::string> TextsInPlaceOrder(bool row)
    {
        std::vector<GUI::LightWidgets::CTextLightWidget*> texts = Texts();
        const auto key = [row](GUI::LightWidgets::CTextLightWidget* text) {
            const Core::C2DPoint at = text->GetPosition();
            return row ? std::pair(at.x, at.y) : std::pair(at.y, at.x);
        };
        std::stable_sort(texts.begin(), texts.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
        std::vector<std::string> values;
        for (auto* text : texts)
            values.emplace_back(text->GetText().GetValue());
        return values;
    }
    // The sub-skins shown under parent, at any depth, those inside sub-skins included.
    static std::vector<AppEngine::CGUISubSkinLightWidget*> SubSkinsIn(GUI::ILightWidget& parent)
    {
        std::vector<AppEngine::CGUISubSkinLightWidget*> found;
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(parent.GetChildren());
        for (children->Begin(); !children->IsAtEnd(); children->Next())
        {
            if (auto* subSkin = dynamic_cast<AppEngine::CGUISubSkinLightWidget*>(children->Get()))
                found.push_back(subSkin);
            const std::vector<AppEngine::CGUISubSkinLightWidget*> inner = SubSkinsIn(*children->Get());
            found.insert(found.end(), inner.begin(), inner.end());
        }
        return found;
    }
    DataModel::ICollection* Collection()
    {
        return FindInterface<DataModel::ICollection>("c", DataModel::ICollection::InterfaceId);
    }
    // Lays out and paints what the skin shows now.
    void Refresh(int width = 320, int height = 200)
    {
        widget.SetSize(Core::C2DSize(width, height));
        Win32::InvalidateRect(widget.GetNativeHandle(), nullptr, 1);
        Win32::UpdateWindow(widget.GetNativeHandle());
        Tests::PumpMessages();
        int w = 0, h = 0;
        Win32::Testing::ReadWindowPixels(widget.GetNativeHandle(), &w, &h);
    }
};

TEST_F(UICollectionLifetime, ItemsWithWidgetsSurviveLoadResizeReloadAndClose)
{
    for (int count : {0, 1, 3})
    {
        SCOPED_TRACE(count);
        ASSERT_TRUE(LoadSkinText(Skin(count))) << Boxes();
        Refresh();
        DataModel::ICollection* collection = Collection();
        ASSERT_NE(collection, nullptr);
        EXPECT_EQ(collection->GetCount(), count);
        for (int next : {4, 0, 2, 5, 1})
        {
            collection->SetCount(next);
            Refresh(300 + next, 180 + next);
            EXPECT_EQ(collection->GetCount(), next);
            // top, then per item its three texts, then bottom.
            const std::vector<int> tops = Tops();
            EXPECT_EQ(tops.size(), 2u + 3u * static_cast<unsigned>(next));
            EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << testing::PrintToString(tops);
            EXPECT_NE(FindObject(("c[" + std::to_string(next - 1) + "].p").c_str()) != nullptr, next == 0);
        }
    }
    // A reload over a skin with items, then a close with items alive.
    ASSERT_TRUE(LoadSkinText(Skin(2))) << Boxes();
    Refresh();
    ASSERT_TRUE(LoadSkinText(Skin(2))) << Boxes();
    Refresh();
    widget.UnloadSkin();
    Refresh();
    ASSERT_TRUE(LoadSkinText(Skin(3))) << Boxes();
    Refresh();
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

// Items whose content holds a collection under a row: the inner items' cells and widgets
// go with their outer item, when the outer count drops, at a reload and at the close.
TEST_F(UICollectionLifetime, CollectionsInsideItemsGoWithTheirItems)
{
    const std::string skin = "<SKIN layout_type='column'><TEXT value='top'/>"
                             "<COLLECTION id='c' count='2' item_name='it'><CELL layout_type='row'>"
                             "<COLLECTION id='in$it_index$' count='2' item_name='n'>"
                             "<TEXT value='$it_index$.$n_index$'/></COLLECTION></CELL></COLLECTION>"
                             "<TEXT value='bottom'/></SKIN>";
    ASSERT_TRUE(LoadSkinText(skin)) << Boxes();
    Refresh();
    EXPECT_EQ(Tops().size(), 2u + 2u * 2u);
    for (int next : {3, 1, 0, 2})
    {
        SCOPED_TRACE(next);
        Collection()->SetCount(next);
        Refresh(300 + next, 180 + next);
        // top, bottom and two texts an outer item, in order.
        const std::vector<int> tops = Tops();
        ASSERT_EQ(tops.size(), 2u + 2u * static_cast<unsigned>(next));
        EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << testing::PrintToString(tops);
    }
    ASSERT_TRUE(LoadSkinText(skin)) << Boxes();
    Refresh();
    widget.UnloadSkin();
    Refresh();
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

// Items show in index order in rows and columns, flat and nested, at the load and after
// counts go up and down: the texts, in the order of their places on screen and in the order
// of the widget tree, read top, the items' texts by index, bottom.
TEST_F(UICollectionLifetime, ItemsShowInIndexOrder)
{
    struct SCase
    {
        const char* name;
        const char* outer;  // the skin's layout
        const char* inner;  // the layout of each item's cell; null: items hold a text alone
        std::vector<std::pair<int, int>> counts; // the outer count, then every inner one
    };
    const SCase cases[] = {
        {"FlatRow", "row", nullptr, {{3, 0}, {5, 0}, {1, 0}, {0, 0}, {4, 0}}},
        {"FlatColumn", "column", nullptr, {{3, 0}, {5, 0}, {1, 0}, {0, 0}, {4, 0}}},
        {"RowsInAColumn", "column", "row", {{2, 2}, {3, 4}, {3, 1}, {1, 3}, {0, 2}, {2, 3}}},
        // Outer items made after inner ones went: they follow what is left of the last.
        {"ColumnsInARow", "row", "column", {{2, 2}, {3, 4}, {3, 1}, {4, 3}, {4, 0}, {5, 1}, {1, 3}, {0, 2}, {2, 3}}},
        {"RowsInARow", "row", "row", {{2, 2}, {3, 3}, {1, 1}, {2, 2}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool nested = c.inner != nullptr;
        const auto [firstOuter, firstInner] = c.counts.front();
        const std::string text = "<TEXT width='20' height='10' value=";
        const std::string content =
            nested ? "<CELL layout_type='" + std::string(c.inner) + "'><COLLECTION id='in$it_index$' count='" +
                         std::to_string(firstInner) + "' item_name='n'>" + text +
                         "'$it_index$.$n_index$'/></COLLECTION></CELL>"
                   : text + "'$it_index$'/>";
        ASSERT_TRUE(LoadSkinText("<SKIN layout_type='" + std::string(c.outer) + "'>" + text +
                                 "'top'/><COLLECTION id='c' count='" + std::to_string(firstOuter) +
                                 "' item_name='it'>" + content + "</COLLECTION>" + text + "'bottom'/></SKIN>"))
            << Boxes();
        for (const auto& [outer, inner] : c.counts)
        {
            SCOPED_TRACE(std::to_string(outer) + " " + std::to_string(inner));
            Collection()->SetCount(outer);
            std::vector<std::string> expected{"top"};
            for (int i = 0; i < outer; ++i)
            {
                if (nested)
                {
                    auto* items = FindInterface<DataModel::ICollection>(("in" + std::to_string(i)).c_str(),
                                                                        DataModel::ICollection::InterfaceId);
                    ASSERT_NE(items, nullptr);
                    items->SetCount(inner);
                }
                for (int j = 0; j < (nested ? inner : 1); ++j)
                    expected.push_back(std::to_string(i) + (nested ? "." + std::to_string(j) : ""));
            }
            expected.push_back("bottom");
            Refresh();
            EXPECT_EQ(TextsInTreeOrder(), expected);
            EXPECT_EQ(TextsInPlaceOrder(std::string(c.outer) == "row"), expected);
        }
    }
}

// Items built after the load, one batch for each change of the count, each with a worker
// model: a collection that grows and shrinks over a long session makes far more worker
// threads than a skin may keep at once, and never more than that at once.
TEST_F(UICollectionLifetime, ItemsWithWorkerModelsGrowAndShrinkForALongSession)
{
    folder.WriteFile("w.model", "<MODEL><PARAM id='p'/></MODEL>");
    ASSERT_TRUE(LoadSkinText("<SKIN layout_type='column'><COLLECTION id='c' count='0' item_name='it'>"
                             "<WORKER_MODEL src='w.model' id='w$it_index$'/><TEXT value='$it_index$'/>"
                             "</COLLECTION></SKIN>"))
        << Boxes();
    for (int round = 0; round < 100; ++round)
    {
        Collection()->SetCount(3);
        ASSERT_EQ(Collection()->GetCount(), 3) << round << Boxes();
        Collection()->SetCount(0);
    }
    Collection()->SetCount(5);
    Refresh();
    EXPECT_EQ(TextsInTreeOrder(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    // Past the threads a skin keeps at once: what fits is built, and the limit said once.
    Collection()->SetCount(40);
    EXPECT_EQ(Collection()->GetCount(), 16);
    EXPECT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_NE(Boxes().find("Skin too large: it keeps more than 16 worker models at once"), std::string::npos)
        << Boxes();
}

// A failing item shows its report on its own: no owner window, no name, warnings listed and
// information not, whatever the skin chose for its own reports.
TEST_F(UICollectionLifetime, AFailingItemShowsItsReportOnItsOwn)
{
    for (const char* settings : {"", " show_messages='false' show_warnings='false' show_info='true'"})
    {
        // Items from the second on fail: a count the parser refuses.
        ASSERT_TRUE(LoadSkinText(std::string("<SKIN") + settings +
                                 "><COLLECTION id='c' count='1' item_name='it'><TEXT value='x'/>"
                                 "<REPEAT count='0-$it_index$'><TEXT/></REPEAT></COLLECTION></SKIN>"))
            << Boxes();
        EXPECT_TRUE(boxes.empty()) << Boxes();
        std::vector<Win32::HWND> owners;
        Win32::Testing::SetModalAnswerer([&](const Win32::ModalRequest& request) {
            boxes.push_back(request.text);
            owners.push_back(request.window);
            return Win32::ModalAnswer{};
        });
        Collection()->SetCount(2);
        EXPECT_NE(Boxes().find("There were errors while loading the skin:\n- error: REPEAT: count -1 is outside"),
                  std::string::npos)
            << settings << Boxes();
        EXPECT_EQ(owners, std::vector<Win32::HWND>{nullptr}) << settings;
        EXPECT_EQ(Collection()->GetCount(), 2);
        boxes.clear();
    }
}

TEST_F(UICollectionLifetime, ASubSkinWithItemsIsLoadedReloadedAndClosed)
{
    folder.WriteFile("sub.xml", Skin(2));
    const std::string outer = "<SKIN layout_type='column'><TEXT value='outer'/><VUIML_WIDGET id='w' src='sub.xml'/>"
                              "<TEXT value='below'/></SKIN>";
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(LoadSkinText(outer)) << Boxes();
        Refresh();
        // outer, below, the sub-skin's host, top, bottom and two items of three texts.
        EXPECT_GE(CountWidgets(*widget.GetLightWidget()), 2 + 1 + 2 + 6);
        Refresh(250, 150);
    }
    widget.UnloadSkin();
    Refresh();
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

// Items that hold a sub-skin, with and without a size of its own: the sub-skin follows its
// holder's size until its item goes, at the load (the collection's trial item comes and
// goes), as counts go up and down, at a reload and at the close.
TEST_F(UICollectionLifetime, ItemsWithSubSkinsComeAndGo)
{
    folder.WriteFile("s.xml", "<SKIN><TEXT value='s'/></SKIN>");
    folder.WriteFile("nested.xml", "<SKIN><VUIML_WIDGET src='s.xml' width='8' height='8'/></SKIN>");
    struct SCase
    {
        const char* name;
        const char* widget;
        int count;
        int perItem = 1; // sub-skins an item shows, at any depth
    };
    const SCase cases[] = {
        {"SizedNoneAtLoad", "<VUIML_WIDGET src='s.xml' width='10' height='10'/>", 0},
        {"SizedSomeAtLoad", "<VUIML_WIDGET src='s.xml' width='10' height='10'/>", 2},
        {"UnsizedNoneAtLoad", "<VUIML_WIDGET src='s.xml'/>", 0},
        {"UnsizedSomeAtLoad", "<VUIML_WIDGET src='s.xml'/>", 3},
        {"InARow", "<ROW><VUIML_WIDGET src='s.xml' width='10' height='10'/></ROW>", 1},
        {"SubSkinInASubSkin", "<VUIML_WIDGET src='nested.xml' width='10' height='10'/>", 1, 2},
        {"Inline", "<VUIML_WIDGET innerVUIML=\"&lt;SKIN&gt;&lt;TEXT value='i'/&gt;&lt;/SKIN&gt;\"/>", 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string skin = "<SKIN layout_type='column'><TEXT value='top'/><COLLECTION id='c' count='" +
                                 std::to_string(c.count) + "' item_name='it'>" + c.widget +
                                 "</COLLECTION><TEXT value='bottom'/></SKIN>";
        ASSERT_TRUE(LoadSkinText(skin)) << Boxes();
        Refresh();
        ASSERT_NE(Collection(), nullptr);
        EXPECT_EQ(Collection()->GetCount(), c.count);
        for (int next : {4, 0, 2, 5, 1})
        {
            Collection()->SetCount(next);
            Refresh(300 + next, 180 + next);
            ASSERT_EQ(Collection()->GetCount(), next);
            EXPECT_EQ(TextsInTreeOrder(), (std::vector<std::string>{"top", "bottom"}));
            const std::vector<AppEngine::CGUISubSkinLightWidget*> subSkins = SubSkinsIn(*Content());
            EXPECT_EQ(subSkins.size(), static_cast<std::size_t>(next * c.perItem));
            for (auto* subSkin : subSkins)
                EXPECT_EQ(subSkin->GetSize(), subSkin->GetParent()->GetSize()) << next;
        }
        ASSERT_TRUE(LoadSkinText(skin)) << Boxes();
        Refresh();
        Collection()->SetCount(2);
        Refresh();
        widget.UnloadSkin();
        Refresh();
        EXPECT_TRUE(boxes.empty()) << Boxes();
    }
}

} // namespace

namespace UICollectionLifetimeTestLocal
{

// The names of the skin's model that start with prefix.
std::vector<std::string> NamesStartingWith(AppEngine::ISkinModel& model, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const std::string& name : AppEngine::NamesOf(model.GetObjectsDictionary()))
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    return names;
}

// Reads and writes back a param or string, runs an action: what a script does with it.
void Use(Runtime::IDynamicObject& object)
{
    namespace Ids = DataModel::InterfaceIds;
    if (auto* param = static_cast<DataModel::ICaptureParam*>(object.GetInterface(Ids::CaptureParam)))
        param->SetValue(param->GetValue());
    else if (auto* constParam = static_cast<DataModel::IConstCaptureParam*>(object.GetInterface(Ids::ConstCaptureParam)))
        EXPECT_EQ(constParam->GetValue(), constParam->GetValue());
    if (auto* string = static_cast<DataModel::ICaptureString*>(object.GetInterface(Ids::CaptureString)))
        string->SetValue(std::string(string->GetValue()).c_str());
    else if (auto* constString = static_cast<DataModel::IConstCaptureString*>(object.GetInterface(Ids::ConstCaptureString)))
        EXPECT_NE(constString->GetValue(), nullptr);
    if (auto* action = dynamic_cast<Core::ICommand*>(
            static_cast<DataModel::Objects::IConstAction*>(object.GetInterface(Ids::ConstAction))))
        action->Execute();
}

} // namespace UICollectionLifetimeTestLocal

// Elements whose objects hold their item's widgets, cells, drawers or menus: the objects live
// and go with their item. The objects of the items shown answer a script (read, written back,
// actions run: the menus open), the mouse hovers every item (tooltips show), and the
// names of the items that went are gone, as counts go up and down, at a reload and at the
// close; the trial item a load builds comes and goes too.
TEST_F(UICollectionLifetime, WidgetObjectsOfItemsComeAndGo)
{
    using namespace UICollectionLifetimeTestLocal;
    folder.WriteFile("s.xml", "<SKIN><TEXT value='s'/></SKIN>");
    folder.WriteFile("Presets/a.preset", "a");
    struct SCase
    {
        const char* name;
        std::string widget;
        std::vector<const char*> names; // some of the objects each item has, after its id
        const char* shown = nullptr;    // in the boxes shown by the items' actions
        int buttons = 0;                // native buttons an item makes
    };
    const SCase cases[] = {
        {"Tooltip", "<WIDGET id='$it_id$.w' width='20' height='8'><TOOLTIP text='tip $it_index$'/></WIDGET>",
         {".w.visible"}},
        {"PopupMenu",
         "<WIDGET width='20' height='8'><POPUP_MENU id='$it_id$.m' name='Open'><MENU_ITEM name='First'"
         " checked_param_id='$it_id$.p'/><MENU_ITEM name='Sub'><MENU_ITEM name='Inner'/></MENU_ITEM></POPUP_MENU>"
         "</WIDGET>",
         {".m.Popup", ".m.item_selected"},
         "First"},
        {"FileSelectMenu",
         "<WIDGET width='20' height='8'><FILE_SELECT_MENU id='$it_id$.f' name='Files' directories='Presets'/>"
         "</WIDGET>",
         {".f.Popup", ".f.Refresh", ".f.selected_file_index"},
         "a"},
        {"MouseKeysAndDragDrop",
         "<WIDGET id='$it_id$.w' width='20' height='8' drag_source_ids='$it_id$.p' drop_target_ids='$it_id$.p'/>",
         {".w.mouse_over", ".w.mouse_position.x", ".w.mouse_down", ".w.dragging", ".w.dropping", ".w.dropped"}},
        {"TextFontAndColours", "<TEXT id='$it_id$.t' value='x' background_color='#102030'/>",
         {".t.font_size", ".t.text_color.r", ".t.background_color.g", ".t.visible"}},
        {"TextEditBox", "<TEXT_EDIT_BOX id='$it_id$.e' string_id='$it_id$.s' width='30'/>", {".e.font_size"}},
        {"Knob", "<INVISIBLE_PARAM_KNOB id='$it_id$.k' param_id='$it_id$.p' width='10' height='8'/>",
         {".k.value", ".k.capturing", ".k.pushed"}},
        {"SubSkin", "<VUIML_WIDGET id='$it_id$.v' src='s.xml' width='10' height='8'/>",
         {".v.src", ".v.loaded", ".v.load_enabled"}},
        {"Canvas", "<CANVAS id='$it_id$.c' width='10' height='8' text_color='#102030' render_script='int x = 1;'/>",
         {".c.Invalidate", ".c.text_color.r", ".c.font_size"}},
        {"SystemButton", "<SYSTEM_ACTION_BUTTON id='$it_id$.b' width='30' height='8'/>", {".b.font_size"},
         nullptr, 1},
        {"Svg", "<svg id='$it_id$.g' viewBox='0 0 2 2'><circle cx='1' cy='1' r='1' fill='currentcolor'/></svg>",
         {".g.innerSVG", ".g.currentcolor.r"}},
        {"Object3D",
         "<VIEW_3D width='10' height='8'><GL_OBJECT_3D id='$it_id$.o' render_script='int x = 1;'/></VIEW_3D>",
         {".o.opacity", ".o.visible", ".o.Invalidate"}},
    };
    // Over the window, top to bottom: the tooltips of the items shown pop up, and the places
    // of the items that went are hovered.
    const auto hoverAll = [this] {
        Win32::POINT origin{0, 0};
        Win32::ClientToScreen(widget.GetNativeHandle(), &origin);
        for (int y = 2; y < 100; y += 8)
        {
            Win32::Testing::MoveMouse(origin.x + 5, origin.y + y);
            Tests::PumpMessages();
            Win32::Testing::HoverMouse();
            Tests::PumpMessages();
        }
        Win32::Testing::MoveMouse(-1000, -1000);
        Tests::PumpMessages();
    };
    // The skin widget's native buttons.
    const auto buttons = [this] {
        int found = 0;
        for (Win32::HWND child = Win32::GetWindow(widget.GetNativeHandle(), Win32::GW_CHILD); child != nullptr;
             child = Win32::GetWindow(child, Win32::GW_HWNDNEXT))
        {
            char16_t name[64] = {};
            Win32::GetClassNameW(child, name, 64);
            found += std::u16string(name) == Win32::kButtonClassName;
        }
        return found;
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string skin = "<SKIN layout_type='column'><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                                 "<TEXT value='top'/><COLLECTION id='c' count='2' item_name='it'>"
                                 "<PARAM id='$it_id$.p' max='1'/><STRING id='$it_id$.s'/>" +
                                 c.widget + "</COLLECTION><TEXT value='bottom'/></SKIN>";
        AppEngine::ISkinModel& model = widget.GetSkinData().GetSkinModel();
        const auto check = [&](int count) {
            for (int i = 0; i < 6; ++i)
            {
                const std::string id = "c[" + std::to_string(i) + "]";
                const std::vector<std::string> names = NamesStartingWith(model, id + ".");
                if (i >= count)
                {
                    EXPECT_TRUE(names.empty()) << count << ": " << testing::PrintToString(names);
                    continue;
                }
                for (const char* name : c.names)
                    EXPECT_NE(FindObject((id + name).c_str()), nullptr) << id + name;
                for (const std::string& name : names)
                    if (Runtime::IDynamicObject* object = FindObject(name.c_str()))
                        Use(*object);
            }
            EXPECT_EQ(buttons(), count * c.buttons);
            hoverAll();
        };
        ASSERT_TRUE(LoadSkinText(skin)) << Boxes();
        Refresh();
        check(2);
        for (int next : {4, 1, 0, 3})
        {
            Collection()->SetCount(next);
            Refresh(300 + next, 180 + next);
            ASSERT_EQ(Collection()->GetCount(), next);
            check(next);
        }
        ASSERT_TRUE(LoadSkinText(skin)) << Boxes();
        Refresh();
        Collection()->SetCount(1);
        Refresh();
        check(1);
        widget.UnloadSkin();
        Refresh();
        // A menu opened shows its items; nothing else is reported.
        if (c.shown != nullptr)
            EXPECT_NE(Boxes().find(c.shown), std::string::npos) << Boxes();
        for (const std::string& box : boxes)
            EXPECT_EQ(box.find("error"), std::string::npos) << box;
        boxes.clear();
    }
}

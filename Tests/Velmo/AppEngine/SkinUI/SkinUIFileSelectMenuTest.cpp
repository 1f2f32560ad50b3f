#include "Velmo/AppEngine/SkinUI/Menus/SkinUIFileSelectMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "../../../Support/TemporaryFolder.h"
#include "Support/MenuText.h"
#include "../../GUI/Win32TestHelpers.h"
#include "Platform/Win32/ModalAnswers.h"
#include "SkinUIProbeSkin.h"
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIMenus.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;
using namespace Velmo::Win32;

std::string MenuLabels(HMENU menu)
{
    return Tests::DescribeMenu(menu, false);
}

// A popup menu with a file menu of the skin's Presets folder between a plain item and the
// popup's end, and a file menu standing alone that lists only when refreshed.
constexpr const char* fileMenuSkin =
    "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><STRING id='path'/><STRING id='name'/>"
    "<PARAM id='root' min='-1' max='5' default='-1'/><PARAM id='on' max='1' default='1'/></MODEL>"
    "<POPUP_MENU><MENU_ITEM name='First'/>"
    "<FILE_SELECT_MENU id='p' name='Presets' directories='Presets;/etc' file_types='*.wav' root_path='$ROOT$'"
    " file_path_string_id='path' file_name_string_id='name' root_path_index_param_id='root' checked_param_id='on'>"
    "<MENU_SEPARATOR/><MENU_ITEM name='Extra'/></FILE_SELECT_MENU>"
    "<PROBE/></POPUP_MENU>"
    "<FILE_SELECT_MENU id='f' name='Alone' directories='Presets' scan_on_load='false'/></SKIN>";

TEST(SkinUIFileSelectMenu, ListsTheSkinFolderAndTheUserChoiceSetsTheModelStrings)
{
    Tests::CTemporaryFolder folder;
    for (const char* file : {"Presets/a.wav", "Presets/Sub/b.wav", "Presets/c.txt"})
        folder.WriteFile(file);
    std::string skin = fileMenuSkin;
    skin.replace(skin.find("$ROOT$"), 6, folder.Path());
    folder.WriteFile("skin.xml", skin);
    // The skin is loaded from its file: its folder is the one the menu lists from.
    Tests::SProbeSkin f;
    SkinUI::CPopupMenuWidget* popup = nullptr;
    f.probe = [&](CSkinUIElementsHandler& h, const auto&) {
        popup = static_cast<SkinUI::CPopupMenuWidget*>(h.GetCurrentPopupMenu());
        return true;
    };
    f.parser.SetRootElementName("SKIN");
    f.handler.RegisterPreParseHandlers();
    ASSERT_TRUE(f.parser.ParseFile((folder / "skin.xml").c_str())) << f.Messages(0);
    f.parser.ResetHandlers();
    f.handler.RegisterUIElementHandlers();
    f.parser.RegisterStartElementHandler("PROBE", &f, &Tests::SProbeSkin::Start);
    f.parser.RegisterEndElementHandler("SKIN", &f, &Tests::SProbeSkin::End);
    ASSERT_TRUE(f.parser.ParseFile((folder / "skin.xml").c_str())) << f.Messages(0);
    // A folder outside the skin's and the product's folders is refused.
    EXPECT_NE(f.Messages(1).find("'/etc': folder not listed"), std::string::npos) << f.Messages(1);
    ASSERT_NE(popup, nullptr);
    GUI::CPopupMenu& menu = popup->GetMenu();
    EXPECT_EQ(MenuLabels(menu.GetNativeHandle()), "First *Presets/[Sub/[b] a | Extra]");

    // The user picks a in the file menu: the strings and the root index follow.
    Tests::Recorder recorder;
    HWND owner = Tests::CreateRecordingWindow(&recorder, nullptr, 0, {0, 0, 100, 50});
    Testing::SetModalAnswerer([](const ModalRequest&) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Choose;
        answer.menuPath = {1, 1};
        return answer;
    });
    EXPECT_EQ(menu.TrackPopup(owner, {5, 5}), 1);
    Testing::SetModalAnswerer(nullptr);
    DestroyWindow(owner);
    auto* path = f.Find<DataModel::ICaptureString>("path", DataModel::InterfaceIds::CaptureString);
    auto* name = f.Find<DataModel::ICaptureString>("name", DataModel::InterfaceIds::CaptureString);
    auto* root = f.Find<DataModel::ICaptureParam>("root", DataModel::InterfaceIds::CaptureParam);
    ASSERT_TRUE(path != nullptr && name != nullptr && root != nullptr);
    EXPECT_EQ(std::string(path->GetValue()), "Presets/a.wav");
    EXPECT_EQ(std::string(name->GetValue()), "a");
    EXPECT_EQ(root->GetValue(), 0);
    EXPECT_EQ(MenuLabels(menu.GetNativeHandle()), "First *Presets/[Sub/[b] *a | Extra]");

    // A path from the model selects the file it names; one outside the roots selects nothing.
    // What is refused after the load goes to the diagnostic log, never to the load's report
    // (which the next load of the skin would show the user).
    const std::string loadReport = f.Messages(1);
    CoreUtilities::CMemMessageLog diagnostics;
    CoreUtilities::SetDiagnosticLog(&diagnostics);
    path->SetValue("Presets/Sub/b.wav");
    EXPECT_EQ(MenuLabels(menu.GetNativeHandle()), "First *Presets/[*Sub/[*b] a | Extra]");
    path->SetValue("../../../etc/passwd");
    EXPECT_EQ(MenuLabels(menu.GetNativeHandle()), "First *Presets/[Sub/[b] a | Extra]");
    // Listed again, as each time the menu opens: the refused folder is not reported again.
    auto* rescan = f.Find<DataModel::Objects::IConstAction>("p.Refresh", DataModel::InterfaceIds::ConstAction);
    ASSERT_NE(rescan, nullptr);
    dynamic_cast<Core::ICommand&>(*rescan).Execute();
    dynamic_cast<Core::ICommand&>(*rescan).Execute();
    CoreUtilities::SetDiagnosticLog(nullptr);
    std::string logged;
    for (const auto& entry : diagnostics.GetEntries())
        logged += std::string(entry.text.GetCString()) + "\n";
    EXPECT_NE(logged.find("refused"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("'/etc'"), std::string::npos) << logged;
    EXPECT_EQ(f.Messages(1), loadReport);
    EXPECT_EQ(loadReport.find("'/etc'"), loadReport.rfind("'/etc'")) << loadReport;

    // The file menu standing alone lists nothing until its refresh action runs, then its
    // selection param picks the second file.
    auto* refresh =
        f.Find<DataModel::Objects::IConstAction>("f.Refresh", DataModel::InterfaceIds::ConstAction);
    auto* selection = f.Find<DataModel::ICaptureParam>("f.selected_file_index", DataModel::InterfaceIds::CaptureParam);
    ASSERT_TRUE(refresh != nullptr && selection != nullptr);
    EXPECT_NE(f.ui.GetSkinModel().GetObjects().Find("f.Popup"), nullptr);
    EXPECT_EQ(selection->GetInfo().GetMax(), -1);
    dynamic_cast<Core::ICommand&>(*refresh).Execute();
    EXPECT_EQ(selection->GetInfo().GetMax(), 2); // Sub/b, a and c
    selection->SetValue(1);
    EXPECT_EQ(selection->GetValue(), 1);
}

} // namespace

/*
 * Loads a skin with a popup menu, takes the menu out while it is being parsed, and then checks the
 * native Win32 menu against the model. Labels and check marks are read back from Windows, so they
 * show what a user would see. Check marks must follow their param, and choosing an item of the
 * submenu must run its action, which is observed through the clipboard.
 */
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIMenus.h"

#include <gtest/gtest.h>

#include "../../GUI/Win32TestHelpers.h"
#include "Platform/Win32/ModalAnswers.h"
#include "SkinUIProbeSkin.h"
#include "Support/MenuText.h"
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/System/Clipboard.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;
using namespace Velmo::Win32;

// The probe stands inside the menu element because the menu is the current one only while its
// children are parsed.
constexpr const char* menuSkin =
    "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='a' max='10' default='3'/>"
    "<PARAM id='on' max='1' default='0.5'/><ACTION type='CopyObject' id='copy' object_id='a'/></MODEL>"
    "<POPUP_MENU id='m'>"
    "<MENU_ITEM name='Plain'/>"
    "<MENU_ITEM name='Copy' action_id='copy' checked_param_id='on'/>"
    "<MENU_SEPARATOR/>"
    "<MENU_ITEM name='More' action_id='copy'><MENU_ITEM name='Inner' action_id='copy'/></MENU_ITEM>"
    "<MENU_ITEM name='Broken' action_id='none' checked_param_id='on'/>"
    "<PROBE/></POPUP_MENU></SKIN>";

// Looks the item up by position, not by command id. The structure starts zeroed, so a failed query
// reads as unchecked.
bool Checked(HMENU menu, int position)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE;
    GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    return (info.fState & MFS_CHECKED) != 0;
}

TEST(SkinUIMenus, SkinMenuIsBuiltAfterTheModelAndAnswersTheUser)
{
    Tests::SProbeSkin f;
    SkinUI::CPopupMenuWidget* popup = nullptr;
    // An unknown action still gets its item, and the load reports it.
    EXPECT_FALSE(f.Load(menuSkin, [&](CSkinUIElementsHandler& h, const auto&) {
        popup = static_cast<SkinUI::CPopupMenuWidget*>(h.GetCurrentPopupMenu());
        return true;
    }));
    EXPECT_NE(f.Messages(0).find("none: Unknown"), std::string::npos) << f.Messages(0);
    ASSERT_NE(popup, nullptr);
    GUI::CPopupMenu& menu = popup->GetMenu();
    // The separator counts as an item and 'More' counts once with its submenu; the probe adds
    // none.
    ASSERT_EQ(menu.GetItemCount(), 5);
    HMENU native = menu.GetNativeHandle();
    EXPECT_EQ(Tests::MenuItemLabel(native, 0), u"Plain");
    EXPECT_EQ(Tests::MenuItemLabel(native, 3), u"More"); // a submenu titled with its item's name
    EXPECT_EQ(Tests::MenuItemLabel(native, 4), u"Action Not Found");
    EXPECT_TRUE(Checked(native, 1)); // 0.5 checks
    EXPECT_TRUE(Checked(native, 4)); // the listener exists despite the missing action
    auto* on = f.Find<DataModel::ICaptureParam>("on", DataModel::InterfaceIds::CaptureParam);
    on->SetValue(0);
    EXPECT_FALSE(Checked(native, 1));

    // The user picks the inner item of the submenu: its action runs.
    Tests::Recorder recorder;
    HWND owner = Tests::CreateRecordingWindow(&recorder, nullptr, 0, {0, 0, 100, 50});
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    // Emptied first, so that the format found at the end can only come from the action.
    clipboard->Clear();
    Testing::SetModalAnswerer([](const ModalRequest&) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Choose;
        // Positions from the outer menu inwards: item 3 is 'More', and item 0 of its submenu is
        // 'Inner'.
        answer.menuPath = {3, 0};
        return answer;
    });
    EXPECT_EQ(menu.TrackPopup(owner, {5, 5}), 0);
    // The answerer is global to the process, so it is removed before other tests open a modal
    // menu.
    Testing::SetModalAnswerer(nullptr);
    DestroyWindow(owner);
    const std::string format =
        ObjectData::FormatNameFor(f.ui.GetSkinModel().GetObjects().Find("a"), std::string());
    EXPECT_TRUE(clipboard->IsFormatAvailable(format.c_str()));
}

} // namespace

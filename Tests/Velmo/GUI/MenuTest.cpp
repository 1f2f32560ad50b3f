// Framework menus over the window layer: labels, items that follow their actions, choices of
// pop-up menus (through the modal answerer) with the item-executed events, and clearing.
#include "Velmo/GUI/PopupMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Win32/ModalAnswers.h"
#include "Support/FunctionCommand.h"
#include "Support/MenuText.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/GUI/WidgetAdapter.h"
#include "Win32TestHelpers.h"

namespace Velmo::GUI
{
namespace
{
using DataModel::Objects::CAction;
using Tests::CFunctionCommand;
using namespace Win32;

std::vector<std::string> popupLogLines;

void KeepPopupLogLine(const char* line)
{
    popupLogLines.emplace_back(line);
}

// Plays the user with `answer` (or lets the unattended policy cancel when empty) and keeps the
// log lines of the modal elements for one test.
struct PopupAnswererScope
{
    explicit PopupAnswererScope(Testing::ModalAnswerer answer = nullptr)
    {
        popupLogLines.clear();
        previousSink = SetModalLogSink(&KeepPopupLogLine);
        Testing::SetModalAnswerer(std::move(answer));
    }
    ~PopupAnswererScope()
    {
        Testing::SetModalAnswerer(nullptr);
        SetModalLogSink(previousSink);
    }
    ModalLogSink previousSink = nullptr;
};

Testing::ModalAnswerer Choose(std::vector<int> path)
{
    return [path](const ModalRequest&) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Choose;
        answer.menuPath = path;
        return answer;
    };
}

// An action that counts its runs.
struct CountedAction
{
    explicit CountedAction(const char* name)
        : action(std::make_unique<CAction>(new CFunctionCommand([this] { ++runs; }), 1))
    {
        action->GetInfo().SetName(name);
    }
    std::unique_ptr<CAction> action;
    int runs = 0;
};

MENUITEMINFOW ItemInfo(HMENU menu, int position, UINT mask)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = mask;
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) << position;
    return info;
}

bool IsGreyed(HMENU menu, int position)
{
    return (ItemInfo(menu, position, MIIM_STATE).fState & MFS_GRAYED) == MFS_GRAYED;
}

// Appends its name to a shared log when its menu's item-executed event fires.
struct EventLogger
{
    EventLogger(IMenu& menu, std::vector<std::string>& log, std::string name)
        : command([&log, name] { log.push_back(name); })
    {
        menu.GetItemExecutedEvent().AddListener(command);
    }
    CFunctionCommand command;
};

// A menu that says when it is deleted.
struct CTrackedMenu : CMenu
{
    CTrackedMenu(const char* name, bool* deleted) : CMenu(name), deleted(deleted) {}
    ~CTrackedMenu() override { *deleted = true; }
    bool* deleted;
};

class Menus : public ::testing::Test
{
protected:
    void SetUp() override { owner = Tests::CreateRecordingWindow(&recorder, nullptr, 0, {0, 0, 100, 50}); }
    void TearDown() override { DestroyWindow(owner); }

    Tests::Recorder recorder;
    HWND owner = nullptr;
};

TEST_F(Menus, LabelsShowAmpersandsAndOnlyTextItemsShowShortcuts)
{
    CountedAction rock("Rock & Roll");
    CPopupMenu menu;
    auto* sub = new CMenu("Sub&Menu");
    struct Case
    {
        int position;
        std::u16string label;
    };
    EXPECT_EQ(menu.AddTextItem("Save & Load", "S"), 0);
    EXPECT_EQ(menu.AddTextItem("Plain", ""), 1);
    EXPECT_EQ(menu.AddTextItem("A&&B", nullptr), 2);
    EXPECT_EQ(menu.AddItem(rock.action.get(), 0, "S"), 3);
    EXPECT_EQ(menu.AddSeparator(), 4);
    EXPECT_EQ(menu.AddSubMenu(sub, 1), 5);
    const Case cases[] = {
        {0, u"Save && Load\tCtrl+S"}, {1, u"Plain"}, {2, u"A&&&&B"}, {3, u"Rock && Roll"}, {5, u"Sub&&Menu"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Tests::MenuItemLabel(menu.GetNativeHandle(), c.position), c.label) << c.position;
        EXPECT_EQ(ItemInfo(menu.GetNativeHandle(), c.position, MIIM_ID).wID, static_cast<UINT>(c.position + 1));
    }
    EXPECT_EQ(ItemInfo(menu.GetNativeHandle(), 4, MIIM_FTYPE).fType, MFT_SEPARATOR);
    EXPECT_EQ(ItemInfo(menu.GetNativeHandle(), 5, MIIM_SUBMENU).hSubMenu, sub->GetNativeHandle());
    EXPECT_EQ(menu.GetItemCount(), 6);
    EXPECT_STREQ(menu.GetName(), "");
    EXPECT_STREQ(sub->GetName(), "Sub&Menu");

    // Checks and enables are set by position; a position outside the menu changes nothing.
    menu.SetItemChecked(1, true);
    EXPECT_EQ(ItemInfo(menu.GetNativeHandle(), 1, MIIM_STATE).fState, MFS_CHECKED);
    menu.SetItemEnabled(1, false);
    EXPECT_EQ(ItemInfo(menu.GetNativeHandle(), 1, MIIM_STATE).fState, MFS_CHECKED | MFS_GRAYED);
    menu.SetItemChecked(1, false);
    menu.SetItemEnabled(1, true);
    EXPECT_EQ(ItemInfo(menu.GetNativeHandle(), 1, MIIM_STATE).fState, MFS_ENABLED);
    menu.SetItemEnabled(17, false);
    menu.SetItemChecked(-1, true);
    EXPECT_EQ(menu.GetItemCount(), 6);
}

TEST_F(Menus, ActionItemsFollowTheirActionUntilDisconnected)
{
    CountedAction open("Open"), save("Save");
    save.action->Enable(false);
    CPopupMenu menu;
    auto* sub = new CMenu("More");
    menu.AddItem(open.action.get(), 0, nullptr);
    sub->AddItem(save.action.get(), 0, nullptr);
    menu.AddSubMenu(sub, 1);
    EXPECT_FALSE(IsGreyed(menu.GetNativeHandle(), 0));
    EXPECT_TRUE(IsGreyed(sub->GetNativeHandle(), 0));

    open.action->Enable(false);
    save.action->Enable(true);
    EXPECT_TRUE(IsGreyed(menu.GetNativeHandle(), 0));
    EXPECT_FALSE(IsGreyed(sub->GetNativeHandle(), 0));

    // Not recursive: the sub-menu's item still follows.
    menu.DisconnectItems(false);
    open.action->Enable(true);
    save.action->Enable(false);
    EXPECT_TRUE(IsGreyed(menu.GetNativeHandle(), 0));
    EXPECT_TRUE(IsGreyed(sub->GetNativeHandle(), 0));

    menu.DisconnectItems(true);
    save.action->Enable(true);
    EXPECT_TRUE(IsGreyed(sub->GetNativeHandle(), 0));
    // Disconnected items may outlive their actions.
    open.action.reset();
    save.action.reset();
}

TEST_F(Menus, ChoosingASubMenuItemRunsItsActionAndNotifiesEveryMenuUpwards)
{
    CountedAction load("Load");
    std::vector<std::string> log;
    CPopupMenu root;
    CMenu middle("Presets");
    CMenu leaf("Factory");
    EventLogger rootLogger(root, log, "root");
    EventLogger middleLogger(middle, log, "middle");
    EventLogger leafLogger(leaf, log, "leaf");
    root.AddTextItem("Plain", nullptr);
    leaf.AddTextItem("Init", nullptr);
    leaf.AddItem(load.action.get(), 0, nullptr);
    middle.AddSubMenu(&leaf, 0);
    root.AddSubMenu(&middle, 0);

    {
        PopupAnswererScope scope(Choose({1, 0, 1}));
        EXPECT_EQ(root.TrackPopup(owner, {10, 20}), 1);
    }
    EXPECT_EQ(load.runs, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"leaf", "middle", "root"}));

    // A text item of the root, chosen in a menu shown at a widget, notifies the root alone.
    log.clear();
    IWidget* widget = GetWidgetFromWindow(owner);
    ASSERT_NE(widget, nullptr);
    std::vector<HWND> asked;
    {
        PopupAnswererScope scope([&](const ModalRequest& request) {
            asked.push_back(request.window);
            return Choose({0})(request);
        });
        EXPECT_EQ(root.PopupAt(*widget, {0, 0}), 0);
    }
    EXPECT_EQ(asked, std::vector<HWND>{owner});
    EXPECT_EQ(log, std::vector<std::string>{"root"});
    EXPECT_EQ(load.runs, 1);
    root.DisconnectItems(true);
}

TEST_F(Menus, DismissalAndForeignMenuCommandsGiveMinusOne)
{
    CountedAction open("Open");
    CPopupMenu menu;
    menu.AddItem(open.action.get(), 0, nullptr);
    menu.AddTextItem("Quit", nullptr);
    std::vector<std::string> log;
    EventLogger logger(menu, log, "menu");

    // Dismissed by the user, and by the unattended policy (which logs the labels).
    {
        PopupAnswererScope scope([](const ModalRequest&) { return ModalAnswer{}; });
        EXPECT_EQ(menu.TrackPopup(owner, {0, 0}), -1);
    }
    {
        PopupAnswererScope scope;
        EXPECT_EQ(menu.TrackPopup(owner, {0, 0}), -1);
        EXPECT_EQ(popupLogLines, std::vector<std::string>{"Unattended menu cancelled: Open\nQuit"});
    }

    // WM_MENUCOMMAND for the owner that is not this menu's: item data that is not the
    // framework's (a plain number), an item of another framework menu named by that menu's
    // handle but a wrong position, a dead menu. Each is taken first, dispatched, and gives -1.
    const HMENU foreign = CreatePopupMenu();
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_DATA | MIIM_ID;
    item.dwItemData = 0xDEAD;
    InsertMenuItemW(foreign, 0, TRUE, &item);
    CPopupMenu other;
    other.AddTextItem("Other", nullptr);
    const HMENU dead = CreatePopupMenu();
    DestroyMenu(dead);
    struct Case
    {
        WPARAM position;
        HMENU handle;
    };
    const Case cases[] = {{0, foreign}, {3, other.GetNativeHandle()}, {0, dead}};
    for (const Case& c : cases)
    {
        recorder.messages.clear();
        PopupAnswererScope scope([&](const ModalRequest& request) {
            PostMessageW(owner, WM_MENUCOMMAND, c.position, reinterpret_cast<LPARAM>(c.handle));
            return Choose({0})(request);
        });
        EXPECT_EQ(menu.TrackPopup(owner, {0, 0}), -1);
        ASSERT_EQ(recorder.Count(WM_MENUCOMMAND), 1);
        EXPECT_EQ(recorder.messages.back().lParam, reinterpret_cast<LPARAM>(c.handle));
        // The menu's own command is still queued behind it and is not run by the pump.
        Tests::PumpMessages();
        EXPECT_EQ(recorder.Count(WM_MENUCOMMAND), 2);
    }
    EXPECT_EQ(open.runs, 0);
    EXPECT_TRUE(log.empty());
    // Live framework item data copied into a foreign menu is refused: it belongs to another menu.
    item.fMask = MIIM_DATA;
    item.dwItemData = ItemInfo(other.GetNativeHandle(), 0, MIIM_DATA).dwItemData;
    ASSERT_TRUE(SetMenuItemInfoW(foreign, 0, TRUE, &item));
    EXPECT_EQ(CMenuBase::HandleMenuCommand(0, reinterpret_cast<LPARAM>(foreign)), -1);
    EXPECT_EQ(CMenuBase::HandleMenuCommand(0, reinterpret_cast<LPARAM>(other.GetNativeHandle())), 0);
    DestroyMenu(foreign);
}

TEST_F(Menus, ClearEmptiesSubMenusOnlyWhenRecursiveAndDeletesOwnedOnes)
{
    struct Case
    {
        bool recursive;
        int unownedItemsLeft;
    };
    for (const Case c : {Case{true, 0}, Case{false, 2}})
    {
        CPopupMenu menu;
        CMenu unowned("Unowned");
        bool ownedDeleted = false;
        auto* owned = new CTrackedMenu("Owned", &ownedDeleted);
        unowned.AddTextItem("a", nullptr);
        unowned.AddTextItem("b", nullptr);
        owned->AddTextItem("c", nullptr);
        menu.AddTextItem("Top", nullptr);
        menu.AddSubMenu(&unowned, 0);
        menu.AddSeparator();
        menu.AddSubMenu(owned, 1);

        menu.Clear(c.recursive);
        EXPECT_EQ(menu.GetItemCount(), 0);
        EXPECT_TRUE(ownedDeleted) << c.recursive;
        EXPECT_EQ(unowned.GetItemCount(), c.unownedItemsLeft) << c.recursive;
        // The unowned sub-menu is alive and its choices no longer reach `menu`.
        std::vector<std::string> log;
        EventLogger logger(menu, log, "menu");
        EventLogger unownedLogger(unowned, log, "unowned");
        if (unowned.GetItemCount() == 0)
            unowned.AddTextItem("d", nullptr);
        EXPECT_EQ(CMenuBase::HandleMenuCommand(0, reinterpret_cast<LPARAM>(unowned.GetNativeHandle())), 0);
        EXPECT_EQ(log, std::vector<std::string>{"unowned"});
        // The cleared menu is built again from position 0.
        EXPECT_EQ(menu.AddTextItem("Again", nullptr), 0);
        EXPECT_EQ(ItemInfo(menu.GetNativeHandle(), 0, MIIM_ID).wID, 1u);
    }
}
} // namespace
} // namespace Velmo::GUI

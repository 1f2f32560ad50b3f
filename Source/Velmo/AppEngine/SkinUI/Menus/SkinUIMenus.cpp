/*
 * Turns POPUP_MENU, MENU_ITEM and MENU_SEPARATOR elements into a menu in three steps. The start
 * handlers create a popup, which becomes the handler's current one, and a connect for each item,
 * tied to its parent item and queued with the factory. When the link commands run, a connect looks
 * up its action and check param by id and adds its item to the parent's sub-menu or the popup.
 * When the skin opens, a further command tells the popup which widget or window it is shown over.
 */
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIMenus.h"

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"
#include "Velmo/GUI/MenuBase.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

// Keeps a check mark in step with its param.
class CMenuItemCheckListener : public Core::ICommand, public Core::IDisconnect
{
public:
    // Sets the mark once at creation, because the event tells only of later changes. The param
    // must not be null. The index is the one the add call returned and is not updated, so the item
    // must keep its position.
    CMenuItemCheckListener(DataModel::IConstCaptureParam* param, GUI::IMenu* menu, int index)
        : param(param), menu(menu), index(index)
    {
        param->GetValueChangedEvent().AddListener(*this);
        Execute();
    }
    CMenuItemCheckListener(const CMenuItemCheckListener&) = delete;
    CMenuItemCheckListener& operator=(const CMenuItemCheckListener&) = delete;
    ~CMenuItemCheckListener() override { Disconnect(); }

    // A value other than zero checks the item: 0 clears the mark, 0.5 or 1 sets it. After
    // Disconnect both pointers are null and a late call does nothing.
    void Execute() override
    {
        if (param != nullptr && menu != nullptr)
            menu->SetItemChecked(index, param->GetValue() != 0.0);
    }
    // Clearing the pointers lets it be called twice, which happens because the destructor calls it
    // again, perhaps when the param is already gone.
    void Disconnect() override
    {
        if (param != nullptr)
            param->GetValueChangedEvent().RemoveListener(*this);
        param = nullptr;
        menu = nullptr;
    }

private:
    DataModel::IConstCaptureParam* param;
    GUI::IMenu* menu;
    int index;
};

// Gives the popup its parent when the skin opens: the element's light widget, native widget or
// window.
template <class T>
class TPopupParentCommand : public Core::TIReturnCommand<bool>
{
public:
    TPopupParentCommand(CPopupMenuWidget& popup, T& host) : popup(popup), host(host) {}
    bool Execute() override { return Detail::CreateFor(popup, host); }

private:
    CPopupMenuWidget& popup;
    T& host;
};

// The lambda is compiled for each host type and returns a command of the matching type. That
// command keeps a reference to the popup, so the popup has to live until the skin opens.
void RegisterPopupParent(CSkinUIElementsHandler& handler, CPopupMenuWidget& popup)
{
    AddHostOpenCommand(handler, [&popup](auto& host) {
        return new TPopupParentCommand<std::remove_reference_t<decltype(host)>>(popup, host);
    });
}

// The full name when the element has an id and the skin refers to id + suffix; "" otherwise.
std::string WantedMenuName(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                           const char* suffix)
{
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    if (!exposure)
        return {};
    std::string name = exposure.Name(suffix);
    return exposure.Wants(name) ? name : std::string();
}

class CPopupCommand : public Core::ICommand
{
public:
    explicit CPopupCommand(CPopupMenuWidget& popup) : popup(popup) {}
    void Execute() override { popup.Popup(); }

private:
    CPopupMenuWidget& popup;
};

// id.Popup (an action named by "name" that shows the menu) and id.item_selected, when wanted.
bool ExposePopupObjects(CSkinUIElementsHandler& handler, CPopupMenuWidget& popup,
                        const Containers::IConstNamedAttributes& attributes, ISkinModel& model)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    bool result = true;
    if (const std::string name = WantedMenuName(handler, attributes, ".Popup"); !name.empty())
    {
        auto* action = new DataModel::Objects::CAction(new CPopupCommand(popup), 1);
        action->GetInfo().SetName(ModelAttributes::ReadString(attributes, ModelAttributes::Rules::kName).c_str());
        result = model.AddAction(name.c_str(), action, factory.GetObjectFilter(), 1) && result;
    }
    if (const std::string name = WantedMenuName(handler, attributes, ".item_selected"); !name.empty())
        result = model.AddEvent(name.c_str(), &popup.GetMenu().GetItemExecutedEvent(), factory.GetObjectFilter(), 0) &&
                 result;
    return result;
}

// Items need a menu to go into.
bool RefuseItemOutsideMenu(CSkinUIElementsHandler& handler)
{
    // The sense is inverted: true means refused. An open item is enough without an open popup,
    // because a FILE_SELECT_MENU standing alone pushes its holder as the current item but sets no
    // current popup.
    if (handler.GetCurrentPopupMenu() != nullptr || handler.GetCurrentMenuItem() != nullptr)
        return false;
    handler.GetModelFactory().LogError("Cannot instantiate a menu item outside of a menu");
    return true;
}

CPopupMenuWidget* CurrentPopup(CSkinUIElementsHandler& handler)
{
    return static_cast<CPopupMenuWidget*>(handler.GetCurrentPopupMenu());
}

// A new connect for an item element inside the current popup menu or item.
CMenuItemConnect* NewConnect(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                             bool separator)
{
    auto* parent = static_cast<CMenuItemConnect*>(handler.GetCurrentMenuItem());
    CPopupMenuWidget* popup = CurrentPopup(handler);
    // The parent is marked while parsing, before the connects run. For a popup with item A holding
    // item B, creating B marks A; at link time A makes its sub-menu and adds it to the popup, and
    // B, queued after A, finds it through GetSubMenu. That is why a nested connect gets no menu
    // here.
    if (parent != nullptr)
        parent->SetHasSubMenu();
    GUI::IMenu* menu = parent == nullptr && popup != nullptr ? &popup->GetMenu() : nullptr;
    auto* connect = new CMenuItemConnect(attributes, separator, menu, parent, handler.GetModelFactory());
    handler.GetModelFactory().AddLinkCommand(connect);
    return connect;
}

} // namespace

void CPopupMenuWidget::Popup()
{
    GUI::IObject* owner = parentLightWidget != nullptr ? static_cast<GUI::IObject*>(parentLightWidget)
                          : parentWidget != nullptr    ? static_cast<GUI::IObject*>(parentWidget)
                                                       : static_cast<GUI::IObject*>(parentWindow);
    if (owner == nullptr)
        return;
    // The capture is open for as long as PopupAt runs the menu. EndCapture uses this object
    // afterwards, so nothing done from the menu may destroy the popup before PopupAt returns.
    capture.BeginCapture();
    menu.PopupAt(*owner, GUI::GetCursorPosition());
    capture.EndCapture();
}

// Each of the three create calls sets one parent and clears the other two, so the last call
// decides and Popup does not meet two parents at once.
bool CPopupMenuWidget::CreateInWindow(GUI::IWindow& window)
{
    parentWindow = &window;
    parentWidget = nullptr;
    parentLightWidget = nullptr;
    return true;
}

bool CPopupMenuWidget::CreateAsChild(GUI::IWidget& parent)
{
    parentWindow = nullptr;
    parentWidget = &parent;
    parentLightWidget = nullptr;
    return true;
}

bool CPopupMenuWidget::CreateAsChildOfWidget(GUI::IWidgetBase& parent)
{
    parentWindow = nullptr;
    parentWidget = nullptr;
    parentLightWidget = &parent;
    return true;
}

// Copies the texts it needs, because Execute runs long after the element's attributes were read.
// Nothing is looked up yet, so an id may name an object that is declared later.
CMenuItemConnect::CMenuItemConnect(const Containers::IConstNamedAttributes& attributes, bool separator,
                                   GUI::IMenu* menu, CMenuItemConnect* parent, CSkinModelFactory& factory)
    : label(ModelAttributes::ReadString(attributes, ModelAttributes::Rules::kName)),
      actionId(ModelAttributes::ReadString(attributes, UIAttributeTables::Rules::kActionId)),
      checkParamId(ModelAttributes::ReadString(attributes, UIAttributeTables::Rules::kCheckedParamId)),
      separator(separator), menu(menu), parent(parent), factory(factory)
{
}

// Adds the item as the first kind that fits: sub-menu, action, separator, then plain text. An item
// with both nested items and an action id thus becomes a sub-menu and its action is not used. A
// failed lookup gives false, but what was added stays in the menu.
bool CMenuItemConnect::Execute()
{
    GUI::IMenu* target = parent != nullptr ? parent->GetSubMenu() : menu;
    // No target counts as success: a FILE_SELECT_MENU holder has neither parent nor menu and
    // exists only to pass its sub-menu to nested items.
    if (target == nullptr)
        return true;
    IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
    bool result = true;
    int index = -1;
    if (hasSubMenu)
    {
        // A sub-menu set beforehand is used as it is. The pointer is kept after the target takes
        // ownership, since the connects of nested items run later and add to it.
        if (subMenu == nullptr)
            subMenu = new GUI::CMenu(label.c_str());
        index = target->AddSubMenu(subMenu, 1);
    }
    else if (!actionId.empty())
    {
        DataModel::Objects::IConstAction* action =
            objects != nullptr ? GetActionById(*objects, actionId.c_str(), true) : nullptr;
        if (action != nullptr)
            index = target->AddItem(action, 0, nullptr);
        else
        {
            // The placeholder still yields an index, so the check param below can be attached even
            // though the action is missing.
            index = target->AddTextItem("Action Not Found", nullptr);
            result = false;
        }
    }
    else if (separator)
        index = target->AddSeparator();
    else
        index = target->AddTextItem(label.c_str(), nullptr);

    if (checkParamId.empty())
        return result;
    DataModel::IConstCaptureParam* param =
        objects != nullptr ? GetConstParamById(*objects, checkParamId.c_str(), true) : nullptr;
    ISkinModel* model = factory.GetSkinModel();
    if (param == nullptr || index == -1 || model == nullptr)
        return false;
    model->AddDisconnect(new CMenuItemCheckListener(param, target, index), 1);
    return result;
}

bool StartPopupMenu(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes)
{
    if (handler.GetCurrentPopupMenu() != nullptr)
    {
        handler.GetModelFactory().LogError("Cannot instantiate a popup menu within another");
        return false;
    }
    auto* popup = new CPopupMenuWidget;
    bool result = true;
    if (ISkinModel* model = handler.GetModelFactory().GetSkinModel())
    {
        model->KeepObject(new CoreUtilities::TDestroyAdapter<CPopupMenuWidget>(popup));
        model->AddDisconnect(popup, 0);
        // A failure here lowers only the result. The popup still becomes the current one below, so
        // the items inside the element find their menu.
        result = ExposePopupObjects(handler, *popup, attributes, *model);
    }
    RegisterPopupParent(handler, *popup);
    handler.SetCurrentPopupMenu(popup);
    return result;
}

bool StartMenuItem(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes)
{
    if (RefuseItemOutsideMenu(handler))
        return false;
    handler.PushMenuItem(NewConnect(handler, attributes, false));
    return true;
}

bool StartMenuSeparator(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes)
{
    if (RefuseItemOutsideMenu(handler))
        return false;
    // A separator has no end handler: it opens no level.
    NewConnect(handler, attributes, true);
    return true;
}

// Covers only the start of these elements; FILE_SELECT_MENU has a registration of its own.
void RegisterMenuStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "POPUP_MENU", &StartPopupMenu);
    RegisterStartHandler(handler, "MENU_ITEM", &StartMenuItem);
    RegisterStartHandler(handler, "MENU_SEPARATOR", &StartMenuSeparator);
}

} // namespace Velmo::AppEngine::SkinUI

#pragma once

// Popup menus of a skin: the POPUP_MENU object, one deferred connect per menu item element
// (run after the model build, in element order, so a parent's submenu exists before its
// children are added) and the listener that keeps a check mark in step with its param.
// GUI thread only.

#include <string>

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/PopupMenu.h"

namespace Velmo::AppEngine
{
class CSkinModelFactory;
} // namespace Velmo::AppEngine

namespace Velmo::AppEngine::SkinUI
{

// The object of a POPUP_MENU element: its menu and the parent it is shown for.
class CPopupMenuWidget : public GUI::IChildCreate, public Core::IDisconnect
{
public:
    CPopupMenuWidget() = default;
    CPopupMenuWidget(const CPopupMenuWidget&) = delete;
    CPopupMenuWidget& operator=(const CPopupMenuWidget&) = delete;

    GUI::CPopupMenu& GetMenu() { return menu; }
    Core::CCapture& GetCapture() { return capture; }
    GUI::IWindow* GetParentWindow() const { return parentWindow; }
    GUI::IWidget* GetParentWidget() const { return parentWidget; }
    GUI::IWidgetBase* GetParentLightWidget() const { return parentLightWidget; }

    // Shows the menu at the mouse position over its parent and runs it; nothing without a parent.
    void Popup();
    // Only the parent is remembered; the menu is built by the item connects.
    bool CreateInWindow(GUI::IWindow& window) override;
    bool CreateAsChild(GUI::IWidget& parent) override;
    bool CreateAsChildOfWidget(GUI::IWidgetBase& parent) override;
    // Detaches every item from its action and listeners.
    void Disconnect() override { menu.DisconnectItems(true); }

private:
    GUI::CPopupMenu menu;
    Core::CCapture capture;
    GUI::IWindow* parentWindow = nullptr;
    GUI::IWidget* parentWidget = nullptr;
    GUI::IWidgetBase* parentLightWidget = nullptr;
};

// Adds one item (action, text, separator or submenu) to its menu when the model is built.
class CMenuItemConnect : public Core::TIReturnCommand<bool>
{
public:
    CMenuItemConnect(const Containers::IConstNamedAttributes& attributes, bool separator, GUI::IMenu* menu,
                     CMenuItemConnect* parent, CSkinModelFactory& factory);

    bool Execute() override;
    // An item element was found inside this one.
    void SetHasSubMenu() { hasSubMenu = true; }
    // A ready-made submenu (taken over by the enclosing menu when the item is added).
    void SetSubMenu(GUI::IMenu* menu) { subMenu = menu; }
    GUI::IMenu* GetSubMenu() const { return subMenu; }

private:
    std::string label;
    std::string actionId;
    std::string checkParamId;
    bool separator;
    GUI::IMenu* menu;
    CMenuItemConnect* parent;
    CSkinModelFactory& factory;
    GUI::IMenu* subMenu = nullptr;
    bool hasSubMenu = false;
};

// Start handlers of the menu elements. While a POPUP_MENU element is open, the handler's
// current popup menu is its CPopupMenuWidget and its current menu item a CMenuItemConnect.
bool StartPopupMenu(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartMenuItem(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartMenuSeparator(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers the three with the handler's parser.
void RegisterMenuStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI

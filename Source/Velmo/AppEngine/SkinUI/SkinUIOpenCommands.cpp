#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"

#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::AppEngine::SkinUI
{

void Detail::PlaceAfterSibling(GUI::IWidget& widget, GUI::IWidget& sibling)
{
    if (widget.GetNativeHandle() != nullptr && sibling.GetNativeHandle() != nullptr)
        GUI::PlaceAfter(widget.GetNativeHandle(), sibling.GetNativeHandle());
}

void AddOpenWindowCommand(CSkinUIElementsHandler& handler, GUI::IWindow& window)
{
    if (handler.IsPartialBuild())
        return;
    ISkinWidgetOpenList* list = handler.GetCurrentOpenList();
    const CSkinUIElementsHandler::SWidgetEntry host = handler.GetCurrentWidgetEntry();
    if (list == nullptr)
        return;
    if (host.lightWidget != nullptr)
        list->AddCommand(new TOpenWindowCommand<GUI::ILightWidget>(window, *host.lightWidget));
    else if (host.widget != nullptr)
        list->AddCommand(new TOpenWindowCommand<GUI::IWidget>(window, *host.widget));
    else if (host.window != nullptr)
        list->AddCommand(new TOpenWindowCommand<GUI::IWindow>(window, *host.window));
}

void AddOpenWidgetCommand(CSkinUIElementsHandler& handler, GUI::IWidget& widget)
{
    if (handler.IsPartialBuild())
        return;
    ISkinWidgetOpenList* list = handler.GetCurrentOpenList();
    const CSkinUIElementsHandler::SWidgetEntry host = handler.GetCurrentWidgetEntry();
    GUI::IWidget* sibling = handler.GetCurrentCreationRecord().lastWidget;
    if (list == nullptr)
        return;
    if (host.lightWidget != nullptr)
        list->AddCommand(new TOpenWidgetCommand<GUI::ILightWidget>(widget, *host.lightWidget, sibling));
    else if (host.widget != nullptr)
        list->AddCommand(new TOpenWidgetCommand<GUI::IWidget>(widget, *host.widget, sibling));
    else if (host.window != nullptr)
        list->AddCommand(new TOpenWidgetCommand<GUI::IWindow>(widget, *host.window, sibling));
}

} // namespace Velmo::AppEngine::SkinUI

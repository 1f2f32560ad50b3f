/*
 * Queues the commands that create native windows once the skin opens, leaving AddHostOpenCommand
 * to pick the host and so the command's type.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"

#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::AppEngine::SkinUI
{

void Detail::PlaceAfterSibling(GUI::IWidget& widget, GUI::IWidget& sibling)
{
    // Without both native handles there is nothing to reorder, and the call does nothing.
    if (widget.GetNativeHandle() != nullptr && sibling.GetNativeHandle() != nullptr)
        GUI::PlaceAfter(widget.GetNativeHandle(), sibling.GetNativeHandle());
}

void AddOpenWindowCommand(CSkinUIElementsHandler& handler, GUI::IWindow& window)
{
    AddHostOpenCommand(handler, [&window](auto& host) {
        return new TOpenWindowCommand<std::remove_reference_t<decltype(host)>>(window, host);
    });
}

void AddOpenWidgetCommand(CSkinUIElementsHandler& handler, GUI::IWidget& widget)
{
    // Read now, while parsing: lastWidget may name another widget by the time the command runs.
    GUI::IWidget* sibling = handler.GetCurrentCreationRecord().lastWidget;
    AddHostOpenCommand(handler, [&widget, sibling](auto& host) {
        return new TOpenWidgetCommand<std::remove_reference_t<decltype(host)>>(widget, host, sibling);
    });
}

} // namespace Velmo::AppEngine::SkinUI

#pragma once

// Open commands of windows and native widgets: queued on the current open list while a skin
// is parsed, run when the skin's windows open. The host is the element's nearest light
// widget, else native widget, else window. GUI thread only.

#include <type_traits>

#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Core/Command.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::AppEngine::SkinUI
{

namespace Detail
{
// The native window a host opens windows under.
template <class T>
Win32::HWND HostHandle(T& host)
{
    if constexpr (std::is_same_v<T, GUI::ILightWidget>)
    {
        GUI::IWidget* parent = host.GetParentWidget();
        return parent != nullptr ? parent->GetNativeHandle() : nullptr;
    }
    else
        return host.GetNativeHandle();
}

template <class T>
bool CreateFor(GUI::IChildCreate& widget, T& host)
{
    if constexpr (std::is_same_v<T, GUI::IWindow>)
        return widget.CreateInWindow(host);
    else if constexpr (std::is_same_v<T, GUI::IWidget>)
        return widget.CreateAsChild(host);
    else
        return widget.CreateAsChildOfWidget(host);
}

// Puts `window` right after `sibling` among its siblings.
void PlaceAfterSibling(GUI::IWidget& widget, GUI::IWidget& sibling);
} // namespace Detail

// Makes the window's native window under its host; true when it exists afterwards.
template <class T>
class TOpenWindowCommand : public Core::TIReturnCommand<bool>
{
public:
    TOpenWindowCommand(GUI::IWindow& window, T& host) : window(window), host(host) {}
    bool Execute() override
    {
        if (window.GetNativeHandle() != nullptr)
            return true;
        auto* creatable = dynamic_cast<GUI::ICreatableWindow*>(&window);
        return creatable != nullptr && creatable->Create(Detail::HostHandle(host));
    }

private:
    GUI::IWindow& window;
    T& host;
};

// Makes the widget's native window under its host, then places it after the sibling made
// before it in the same element (or leaves it in its default place without one).
template <class T>
class TOpenWidgetCommand : public Core::TIReturnCommand<bool>
{
public:
    TOpenWidgetCommand(GUI::IWidget& widget, T& host, GUI::IWidget* sibling)
        : widget(widget), host(host), sibling(sibling)
    {
    }
    bool Execute() override
    {
        if (widget.GetNativeHandle() == nullptr)
        {
            auto* create = dynamic_cast<GUI::IChildCreate*>(&widget);
            if (create == nullptr || !Detail::CreateFor(*create, host))
                return false;
        }
        if (sibling != nullptr)
            Detail::PlaceAfterSibling(widget, *sibling);
        return true;
    }

private:
    GUI::IWidget& widget;
    T& host;
    GUI::IWidget* sibling;
};

// Queues on the handler's current open list the command `make` builds for the element's host
// (`make(host)` is called with the light widget, native widget or window); nothing in a
// partial build or without a list or host.
template <class Make>
void AddHostOpenCommand(CSkinUIElementsHandler& handler, Make make)
{
    if (handler.IsPartialBuild())
        return;
    ISkinWidgetOpenList* list = handler.GetCurrentOpenList();
    if (list == nullptr)
        return;
    const CSkinUIElementsHandler::SWidgetEntry host = handler.GetCurrentWidgetEntry();
    if (host.lightWidget != nullptr)
        list->AddCommand(make(*host.lightWidget));
    else if (host.widget != nullptr)
        list->AddCommand(make(*host.widget));
    else if (host.window != nullptr)
        list->AddCommand(make(*host.window));
}

// Queue the open command of a window or native widget on the handler's current open list;
// nothing in a partial build or without a host.
void AddOpenWindowCommand(CSkinUIElementsHandler& handler, GUI::IWindow& window);
void AddOpenWidgetCommand(CSkinUIElementsHandler& handler, GUI::IWidget& widget);

} // namespace Velmo::AppEngine::SkinUI

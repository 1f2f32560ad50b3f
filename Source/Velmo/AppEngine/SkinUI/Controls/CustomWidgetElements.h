#pragma once

// Elements of widget tags that the host application registers (CSkinUIElementsHandler::
// RegisterCustomWidgetFactory): the registration entry with its pre-parse and start handlers,
// and the connect that ties the widget to the model when the model is linked.
//
// The light widget that hosts a custom widget comes from the skin model's script engine
// (IAppScriptEngine::CreateCustomWidgetHost): without an engine that offers one, the element
// fails with a log line and nothing is attached. That light widget is hosted by a native child
// window of its own (as if the element said "system_widget" "true"), placed and sized by the
// element's layout cell. Loading thread only.

#include <list>
#include <memory>
#include <string>

#include "Velmo/AppEngine/CustomWidget.h"
#include "Velmo/Core/Command.h"

namespace Velmo::AppEngine
{

class CSkinUIElementsHandler;
class CSkinModelFactory;

class CCustomWidgetFactoryEntry
{
public:
    // The factory is shared with the entries that sub-skins inherit from this one, so that an
    // owned factory lives as long as the last of them.
    CCustomWidgetFactoryEntry(const char* tagName, std::shared_ptr<ICustomWidgetFactory> factory,
                              CSkinUIElementsHandler& handler);
    CCustomWidgetFactoryEntry(const CCustomWidgetFactoryEntry&) = delete;
    CCustomWidgetFactoryEntry& operator=(const CCustomWidgetFactoryEntry&) = delete;

    const std::string& GetTagName() const { return tagName; }
    ICustomWidgetFactory* GetFactory() const { return factory.get(); }
    const std::shared_ptr<ICustomWidgetFactory>& GetSharedFactory() const { return factory; }

    // Pre-parse pass: every id the widget asks for while connecting becomes required; nothing
    // is logged. False when the factory makes no widget.
    bool PreParseElement(const Containers::IConstNamedAttributes& attributes);
    // Main pass: the widget in its host, sized and placed, its connect queued.
    bool StartElement(const Containers::IConstNamedAttributes& attributes);

private:
    std::string tagName;
    std::shared_ptr<ICustomWidgetFactory> factory;
    CSkinUIElementsHandler& handler;
};

using CustomWidgetFactoryList = std::list<std::unique_ptr<CCustomWidgetFactoryEntry>>;

// Connects one custom widget at link time, with the model factory's log around the call;
// while it connects, "velmoUI.current_widget" names the native widget that hosts it.
class CCustomWidgetConnect : public Core::TIReturnCommand<bool>
{
public:
    CCustomWidgetConnect(CSkinModelFactory& factory, ICustomWidgetHost& host) : factory(factory), host(host) {}
    bool Execute() override;

private:
    CSkinModelFactory& factory;
    ICustomWidgetHost& host;
};

namespace SkinUI
{
// Registers the pre-parse (preParse true) or the start and end handlers of every custom
// widget tag of the handler with its parser, in registration order; a custom tag replaces a
// built-in one.
void RegisterCustomWidgetHandlers(CSkinUIElementsHandler& handler, bool preParse);
} // namespace SkinUI

} // namespace Velmo::AppEngine

/*
 * Creates the widgets behind registered custom tags, and connects them to the model in a later
 * step. RegisterCustomWidgetHandlers ties a tag to a command that forwards to the tag's factory
 * entry. In the pre-parse pass the entry connects a short-lived widget and drops it again. In the
 * main pass it makes the widget anew, gives it to a host from the script engine, queues a
 * CCustomWidgetConnect and puts the host's light widget into the layout. When the queued command
 * runs, it publishes the native parent widget in the object dictionary just for the duration of
 * the widget's Connect.
 */
#include "Velmo/AppEngine/SkinUI/Controls/CustomWidgetElements.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/ModelFactory/FactoryModelConnect.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;

// A custom widget's connection: the model connection of the pass and the hosting widget's
// notifier.
template <class ModelConnect>
class TFactoryGuiConnect : public ModelConnect, public virtual IAppGuiConnect
{
public:
    TFactoryGuiConnect(CSkinModelFactory& factory, IAppGuiNotifier* notifier)
        : ModelConnect(factory), notifier(notifier)
    {
    }
    IAppGuiNotifier* GetNotifier() override { return notifier; }

private:
    // Not owned. It is null during the pre-parse pass and points to the widget's host during
    // linking, so a widget must cope with both.
    IAppGuiNotifier* notifier;
};

using CLinkGuiConnect = TFactoryGuiConnect<CLinkAppModel>;
using CPreProGuiConnect = TFactoryGuiConnect<CPreProAppModel>;

// Holds a reference to the entry, so the entry has to stay alive for as long as the parser may run
// the command. The same goes for CCustomStartCommand.
class CCustomPreParseCommand : public CSkinParser::StartCommand
{
public:
    explicit CCustomPreParseCommand(CCustomWidgetFactoryEntry& entry) : entry(entry) {}
    bool Execute(const Attributes& attributes) override { return entry.PreParseElement(attributes); }

private:
    CCustomWidgetFactoryEntry& entry;
};

class CCustomStartCommand : public CSkinParser::StartCommand
{
public:
    explicit CCustomStartCommand(CCustomWidgetFactoryEntry& entry) : entry(entry) {}
    bool Execute(const Attributes& attributes) override { return entry.StartElement(attributes); }

private:
    CCustomWidgetFactoryEntry& entry;
};

// A given size as a strict real truncated to an integer; -1 when absent or not a number.
int SizeAttribute(const Attributes& attributes, const UIAttributeTables::SAttributeRule& rule)
{
    // The checks come before the cast because converting a NaN or an out-of-range double to int is
    // undefined. For example 120.7 gives 120 and 2e9 gives -1. A given value of -1 looks the same
    // as an absent one, so the caller falls back to the natural size.
    const double value = UIAttributeTables::ReadAttribute(attributes, rule).real;
    return std::isfinite(value) && std::fabs(value) < 1e9 ? static_cast<int>(value) : -1;
}

void LogCustomWidgetError(CSkinModelFactory& factory, const std::string& text)
{
    // Without a message log the text is dropped; the callers report the failure through their
    // return value as well.
    if (Core::IMessageLog* log = factory.GetMessageLog())
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
}

} // namespace

// A null tag name becomes an empty string, since a std::string must not be built from a null
// pointer.
CCustomWidgetFactoryEntry::CCustomWidgetFactoryEntry(const char* tagName,
                                                     std::shared_ptr<ICustomWidgetFactory> factory,
                                                     CSkinUIElementsHandler& handler)
    : tagName(tagName != nullptr ? tagName : ""), factory(std::move(factory)), handler(handler)
{
}

bool CCustomWidgetFactoryEntry::PreParseElement(const Attributes& attributes)
{
    // Runs before the factory is looked at, so the attributes common to widgets are pre-parsed
    // even when no custom widget can be made.
    handler.PreParseWidget(attributes);
    if (factory == nullptr)
        return false;
    std::unique_ptr<ICustomWidget> widget(factory->CreateWidget(attributes));
    if (!widget)
    {
        LogCustomWidgetError(handler.GetModelFactory(), tagName + ": the custom widget could not be created.");
        return false;
    }
    // No host exists in this pass: the widget sees no notifier.
    CPreProGuiConnect connection(handler.GetModelFactory(), nullptr);
    // The log is taken away so that the widget does not report through it while it connects here,
    // and the result of Connect is ignored. Disconnect must follow at once: the connection is a
    // local that is destroyed before the widget is.
    Core::IMessageLog* previous = widget->SetMessageLog(nullptr);
    widget->Connect(connection);
    widget->Disconnect();
    widget->SetMessageLog(previous);
    return true;
}

bool CCustomWidgetFactoryEntry::StartElement(const Attributes& attributes)
{
    const SkinUI::SElementStyle style = SkinUI::BeginElement(handler, attributes, SkinUI::EElementKind::kWidget);
    CSkinModelFactory& modelFactory = handler.GetModelFactory();
    // The unique_ptr keeps the widget until a host exists, so both failure returns below destroy
    // it. Neither of them has queued a command or added anything to the layout.
    std::unique_ptr<ICustomWidget> widget(factory != nullptr ? factory->CreateWidget(attributes) : nullptr);
    if (!widget)
    {
        LogCustomWidgetError(modelFactory, tagName + ": the custom widget could not be created.");
        return false;
    }
    IAppScriptEngine* engine = modelFactory.GetOrCreateScriptEngine();
    ICustomWidgetHost* host = engine != nullptr ? engine->CreateCustomWidgetHost(widget.get()) : nullptr;
    if (host == nullptr)
    {
        LogCustomWidgetError(modelFactory, tagName + ": cannot host a custom widget without a script engine that offers one.");
        return false;
    }
    ICustomWidget* custom = widget.release(); // the host owns it now
    // The command keeps a reference to the host, so the host must still exist when the link
    // commands run.
    modelFactory.AddLinkCommand(new CCustomWidgetConnect(modelFactory, *host));

    int naturalWidth = 0;
    int naturalHeight = 0;
    // A widget without a native renderer has a natural size of 0 by 0. A renderer that answers -1
    // for a side has no natural length there, and the code below treats that side separately.
    if (ICustomNative2DRenderer* renderer = custom->GetNativeRenderer())
    {
        naturalWidth = renderer->GetWidth();
        naturalHeight = renderer->GetHeight();
    }
    const int givenWidth = SizeAttribute(attributes, UIAttributeTables::Rules::kGivenWidth);
    const int givenHeight = SizeAttribute(attributes, UIAttributeTables::Rules::kGivenHeight);
    // A given length wins over the natural one, side by side. With a renderer of 200 by 100 and
    // only a width of 300 given, the light widget becomes 300 by 100 before scaling.
    const int width = givenWidth == -1 ? naturalWidth : givenWidth;
    const int height = givenHeight == -1 ? naturalHeight : givenHeight;
    // The natural size is written into a copy because the element's own attributes are const.
    // Presence is tested on the text, so a width that is present but not a plain number still
    // keeps the natural width out.
    Containers::CNamedAttributes copy(attributes);
    if (!UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kWidthText).present &&
        naturalWidth != -1)
        copy.SetValue("width", std::to_string(naturalWidth).c_str());
    if (!UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kHeightText).present &&
        naturalHeight != -1)
        copy.SetValue("height", std::to_string(naturalHeight).c_str());
    // The widget lives in a native child window of its own at the element's place, moved,
    // sized and shown with the element: that window is what "velmoUI.current_widget" names
    // while the widget connects, and what widgets with native children (a hosted plug-in's
    // editor) put them in.
    copy.SetValue("system_widget", "true");

    GUI::ILightWidget& light = host->GetLightWidget();
    // A side can still be -1 here, when it is neither given nor natural, so it is raised to 0
    // before the layout scale is applied.
    light.SetSize(Core::C2DSize(SkinUI::ScaleLength(std::max(width, 0), style.layoutScale),
                                SkinUI::ScaleLength(std::max(height, 0), style.layoutScale)));
    bool result = SkinUI::ApplyLightWidgetRenderAttributes(handler, light, copy, custom->GetMouseTarget() != nullptr);
    // The last two flags mark the sides where the renderer answered -1, the same sides for which
    // no natural length was written into the copy.
    const SkinUI::SCellOptions options{true, naturalWidth == -1, naturalHeight == -1};
    // The call stands to the left of && so that the widget is placed even when applying the render
    // attributes failed.
    result = SkinUI::AddLightWidget(handler, &light, copy, options, 1) && result;
    if (ISkinModel* model = modelFactory.GetSkinModel())
        model->AddDisconnect(host, 0);
    return result;
}

bool CCustomWidgetConnect::Execute()
{
    ICustomWidget* widget = host.GetCustomWidget();
    if (widget == nullptr)
        return false;
    CLinkGuiConnect connection(factory, &host);
    IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
    ISkinModel* model = factory.GetSkinModel();
    // The skin model's own dictionary is preferred; the factory's is used only when there is no
    // model.
    IAppObjectsDictionary* dictionary = model != nullptr ? &model->GetObjects() : objects;
    bool published = false;
    // The name is published only when there is both a native parent and a dictionary to hold it.
    // Otherwise the widget still connects, but without the name.
    if (GUI::IWidget* parent = host.GetLightWidget().GetParentWidget(); parent != nullptr && dictionary != nullptr)
    {
        auto* current = new Runtime::CDynamicObject;
        current->AddInterface(new Core::TOwnership<GUI::IWidget>(parent, 0), DataModel::InterfaceIds::Widget);
        published = dictionary->Add("velmoUI.current_widget", current, 1);
    }
    // The factory's log is lent to the widget for the Connect call alone, and the previous one is
    // put back whatever the result.
    Core::IMessageLog* previous = widget->SetMessageLog(factory.GetMessageLog());
    const bool result = widget->Connect(connection);
    widget->SetMessageLog(previous);
    // Removed only if Add succeeded above, so an entry that this call did not add is left alone.
    if (published)
        dictionary->Remove("velmoUI.current_widget");
    return result;
}

namespace SkinUI
{

void RegisterCustomWidgetHandlers(CSkinUIElementsHandler& handler, bool preParse)
{
    CSkinParser* parser = handler.GetParser();
    if (parser == nullptr)
        return;
    for (const auto& entry : handler.GetCustomWidgetFactories())
    {
        const char* tag = entry->GetTagName().c_str();
        // The pre-parse pass needs no end handler. The main pass registers EndWidget too, to close
        // what StartElement opened.
        if (preParse)
            parser->RegisterStartElementHandler(tag, new CCustomPreParseCommand(*entry));
        else
        {
            parser->RegisterStartElementHandler(tag, new CCustomStartCommand(*entry));
            parser->RegisterEndElementHandler(tag, &handler, &CSkinUIElementsHandler::EndWidget);
        }
    }
}

} // namespace SkinUI

} // namespace Velmo::AppEngine

#pragma once

// Deferred connections of data-model controls and viewers to the model objects their
// elements name. Include this where CSkinUIElementsHandler::ConnectByRef is instantiated.

#include <cstring>
#include <string>
#include <type_traits>

#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Disconnect.h"

namespace Velmo::AppEngine
{

namespace SkinUI
{

// Binds `control` to `object` through whichever connect operation the control offers.
template <class TControl, class TObject>
void ConnectControl(TControl& control, TObject& object)
{
    if constexpr (std::is_base_of_v<Core::TIConnect<TObject>, TControl>)
        static_cast<Core::TIConnect<TObject>&>(control).Connect(object);
    else if constexpr (requires { control.SetParam(&object); })
        control.SetParam(&object);
    else if constexpr (requires { control.Connect(&object); })
        control.Connect(&object);
    else if constexpr (requires { control.SetParamInfo(&object); })
        control.SetParamInfo(&object); // a viewer configuration follows a param's descriptor
    else
        control.SetAction(&object);
}

// Lets go of whatever the control is bound to.
template <class TControl, class TObject>
void DisconnectControl(TControl& control)
{
    if constexpr (requires { control.SetParam(nullptr); })
        control.SetParam(nullptr);
    else if constexpr (requires { control.Connect(static_cast<TObject*>(nullptr)); })
        control.Connect(static_cast<TObject*>(nullptr));
    else if constexpr (requires { control.SetAction(nullptr); })
        control.SetAction(nullptr);
    else
        static_cast<Core::IDisconnect&>(control).Disconnect();
}

// Looks the object up by id at link time (reporting a missing or mistyped one) and binds
// the control to it; false when it was not found.
template <class TControl, class TObject>
class TControlConnectCommand : public Core::TIReturnCommand<bool>
{
public:
    TControlConnectCommand(IAppObjectsDictionary* objects, TControl& control, const char* id)
        : objects(objects), control(control), id(id)
    {
    }
    bool Execute() override
    {
        TObject* found = objects != nullptr ? LookupById<TObject>(*objects, id.c_str(), true) : nullptr;
        if (found != nullptr)
            ConnectControl<TControl, TObject>(control, *found);
        return found != nullptr;
    }

private:
    IAppObjectsDictionary* objects;
    TControl& control;
    std::string id;
};

// Unbinds the control when the skin is unloaded: when run, or at the latest when the skin
// lets go of it (its disconnect commands go before the widgets that own the controls).
template <class TControl, class TObject>
class TControlDisconnectCommand : public Core::ICommand
{
public:
    explicit TControlDisconnectCommand(TControl& control) : control(control) {}
    TControlDisconnectCommand(const TControlDisconnectCommand&) = delete;
    TControlDisconnectCommand& operator=(const TControlDisconnectCommand&) = delete;
    ~TControlDisconnectCommand() override
    {
        if (!done)
            Execute();
    }
    void Execute() override
    {
        done = true;
        DisconnectControl<TControl, TObject>(control);
    }

private:
    TControl& control;
    bool done = false;
};

// The attribute that names the object: prefix + attributeName, where for "action_id" the
// prefix + "action" is preferred when present.
inline std::string ConnectAttributeName(const char* attributeName, const Containers::IConstNamedAttributes& attributes,
                                        const char* prefix)
{
    std::string key = prefix != nullptr ? prefix : "";
    const std::string base = key;
    if (std::strcmp(attributeName, "action_id") == 0)
    {
        key += "action";
        if (attributes.GetValue(key.c_str()) == nullptr)
            key = base + "action_id";
    }
    else
        key += attributeName;
    return key;
}

} // namespace SkinUI

template <class TControl, class TObject>
void CSkinUIElementsHandler::ConnectByRef(const ModelAttributes::SAttributeRule& rule, TControl& control,
                                          const Containers::IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string key = SkinUI::ConnectAttributeName(rule.name, attributes, prefix);
    ModelAttributes::SAttributeRule keyed = rule;
    keyed.name = key.c_str();
    // Without the attribute the control simply stays unbound: nothing to link, nothing to report.
    const char* id = ModelAttributes::ReadText(attributes, keyed);
    if (id == nullptr)
        return;
    modelFactory.AddLinkCommand(
        new SkinUI::TControlConnectCommand<TControl, TObject>(modelFactory.GetObjectsDictionary(), control, id));
    if (skinUI != nullptr)
        skinUI->AddDisconnectCommand(new SkinUI::TControlDisconnectCommand<TControl, TObject>(control));
}

} // namespace Velmo::AppEngine

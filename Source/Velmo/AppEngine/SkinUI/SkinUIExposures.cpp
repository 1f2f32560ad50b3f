/*
 * Publishes widget state as params of the skin model, so a colour or a pushed flag can be read and
 * written under a dotted name. Each function finds the model, asks the object filter whether the
 * name is wanted, wraps the state in a capture value, fills in the param's info and passes the
 * wrapper to AddParam. The colour params share one heap owner that the model keeps and
 * disconnects, while the pushed param points straight at the state passed in.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIExposures.h"

#include <string>

#include "Velmo/AppEngine/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/DataModel/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/GUIWidgets/CaptureValueSubStructWrapper.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/Core/Disconnect.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

// A colour seen through two functions, as the owner of the component wrappers. The model
// disconnects it before the widgets that hold the colour go.
class CColorOwner : public Core::IDisconnect
{
public:
    CColorOwner(std::function<Core::CColor()> getter, std::function<void(const Core::CColor&)> setter)
        : getter(std::move(getter)), setter(std::move(setter))
    {
    }
    // After Disconnect, or with an empty getter, this gives a default colour, so a wrapper that
    // still holds the owner can go on asking.
    Core::CColor Get() const { return getter ? getter() : Core::CColor(); }
    void Set(const Core::CColor& color)
    {
        if (setter)
            setter(color);
    }
    // Dropping both functions also frees what they captured. From then on Get no longer reaches
    // the widget and Set does nothing.
    void Disconnect() override
    {
        getter = nullptr;
        setter = nullptr;
    }

private:
    std::function<Core::CColor()> getter;
    std::function<void(const Core::CColor&)> setter;
};

} // namespace

bool ExposeColor(CSkinUIElementsHandler& handler, const char* name, const Containers::IConstNamedAttributes& attributes,
                 std::function<Core::CColor()> getter, std::function<void(const Core::CColor&)> setter,
                 Core::IEventProvider* changed)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    CSkinModelExposure* filter = factory.GetObjectFilter();
    // The factory's target model wins when there is one; the skin model is the fallback.
    ISkinModel* model = factory.GetTargetModel() != nullptr ? factory.GetTargetModel() : factory.GetSkinModel();
    if (model == nullptr || name == nullptr)
        return false;
    using Fields = float (*)(const Core::CColor&);
    using FieldSetters = void (*)(Core::CColor&, float);
    namespace F = DataModel::SubStructFields;
    // One row per channel. The suffix serves three times: as the end of the param id, as the
    // param's own name and as the prefix for its descriptor attributes.
    const struct
    {
        const char* suffix;
        Fields get;
        FieldSetters set;
    } components[] = {{"r", &F::Red, &F::SetRed}, {"g", &F::Green, &F::SetGreen}, {"b", &F::Blue, &F::SetBlue}};
    // Made at the first channel the filter accepts, so a colour nobody wants allocates nothing and
    // still returns true.
    CColorOwner* owner = nullptr;
    bool result = true;
    for (const auto& component : components)
    {
        const std::string id = std::string(name) + "." + component.suffix;
        if (filter != nullptr && !filter->Accepts(id.c_str()))
            continue;
        if (owner == nullptr)
        {
            owner = new CColorOwner(getter, setter);
            // The model takes the owner through the adapter, and the wrappers made below only
            // point to it. It is registered before the first wrapper exists.
            model->KeepObject(new CoreUtilities::TDestroyAdapter<CColorOwner>(owner));
            model->AddDisconnect(owner, 0);
        }
        using Wrapper = DataModel::TCaptureValueSubStructWrapper<CColorOwner, DataModel::Objects::IConstParamInfo,
                                                                 DataModel::Objects::CParamInfo, Core::CColor, float,
                                                                 float>;
        // The channel setter edits a colour in place, so the wrapper is given the owner's
        // whole-colour Get and Set beside the channel functions.
        auto* wrapper = new Wrapper(owner, &CColorOwner::Get, &CColorOwner::Set, component.get, component.set, changed);
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetType(2);
        info.SetName(component.suffix);
        info.SetMin(0);
        info.SetMax(1);
        // The default is the channel's value at the time of exposure: a channel at 0.5 gets
        // default 0.5, and the format shows it as "0.50".
        info.SetDefault(component.get(owner->Get()));
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.2f", false, "{value}"), 1);
        // Read after the built-in settings, so the attributes are applied on top of them.
        const bool described = factory.ReadParamInfoAttributes(info, attributes, component.suffix);
        // AddParam stands first in the chain so that it runs even after a failure: if "g" fails,
        // "b" is still registered and the function returns false.
        result = model->AddParam(id.c_str(), wrapper, filter, 1) && described && result;
    }
    return result;
}

bool ExposePushedState(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CPushableWidgetState& state,
                       const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    const std::string name = std::string(id) + ".pushed";
    CSkinModelFactory& factory = handler.GetModelFactory();
    CSkinModelExposure* filter = factory.GetObjectFilter();
    // Asked before the model is looked up, so an unwanted name counts as success even when there
    // is no model.
    if (filter != nullptr && !filter->Accepts(name.c_str()))
        return true;
    ISkinModel* model = factory.GetTargetModel() != nullptr ? factory.GetTargetModel() : factory.GetSkinModel();
    if (model == nullptr)
        return false;
    using State = DataModel::GUIWidgets::CPushableWidgetState;
    using Wrapper = DataModel::TCaptureValueWrapper<State, DataModel::Objects::IConstParamInfo,
                                                    DataModel::Objects::CParamInfo, bool, bool,
                                                    DataModel::DefaultGetValueConverter<bool, double, bool>>;
    // The wrapper gets the addresses of the state and of its event, so the state must outlive any
    // use of the param.
    auto* wrapper = new Wrapper(&state, &State::IsPushed, &State::SetPushed, &state.GetPushedChangedEvent());
    DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
    info.SetName("Pushed");
    info.SetMin(0);
    info.SetMax(1);
    info.SetDefault(state.IsPushed() ? 1 : 0);
    // The texts follow the 0..1 range set above: 0 reads "up", 1 reads "down".
    info.SetValueToText(new DataModel::Objects::CEnumToText("up;down", 0, false), 1);
    info.SetType(0);
    // The skin may push the widget: the wrapper is published writable.
    return model->AddParam(name.c_str(), wrapper, filter, 1);
}

} // namespace Velmo::AppEngine::SkinUI

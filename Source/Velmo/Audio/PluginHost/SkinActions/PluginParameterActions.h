#pragma once

// Skin actions over the plug-in hosted in a slot, whatever its format: they find the slot's
// plug-in property and their other model objects by id and read or drive the hosted plug-in's
// parameters (the input params of its audio processor).
//   "PluginHost::ListPluginParameters": the parameter names into a string, ";"-separated.
//   "PluginHost::PluginParameterStringToPosition": a text typed for parameter i moves a skin
//     param to the place the typed value has within the parameter's range and taper.
//   "PluginHost::PluginParameterPositionToString": the parameter's own text of the value a
//     skin param's place stands for.
// "PluginHost::LoadPluginPreset" lives in PluginPresetActions.h, the learning actions in
// PluginLearningActions.h; RegisterPluginParameterActionFactories registers all of them.
//
// Everything runs on the thread that notifies the model objects (the GUI thread); the busy
// flags only guard against re-entry from the notifications the actions cause themselves.
// Actions are not copyable and disconnect themselves when destroyed.

#include <string>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Audio::Plugin
{
class IAudioPlugin;
}

namespace Velmo::Audio::PluginHost
{

// The parameter index a param's value stands for: rounded half away from zero; -1 when the
// value is not a finite number of int range.
int ParameterIndexOf(double value);

class CListPluginParametersAction : public AppEngine::CBaseCustomAction
{
public:
    struct SConfig
    {
        std::string propertyId, listStringId;
        bool sync = false;
    };

    explicit CListPluginParametersAction(SConfig config) : config(std::move(config)) {}
    ~CListPluginParametersAction() override { Disconnect(); }
    CListPluginParametersAction(const CListPluginParametersAction&) = delete;
    CListPluginParametersAction& operator=(const CListPluginParametersAction&) = delete;

    // True when the property and the string were found; with "sync" lists at once and again
    // whenever the slot's plug-in changes.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

private:
    void OnPropertyChanged();

    SConfig config;
    DataModel::IConstCaptureCustomProperty* property = nullptr;
    DataModel::ICaptureString* list = nullptr;
    Core::TCommand<CListPluginParametersAction> propertyChanged{this, &CListPluginParametersAction::OnPropertyChanged};
};

struct SParameterTextConfig
{
    std::string propertyId, indexParamId, positionParamId, valueStringId;
    bool sync = false;
};

class CPluginParameterStringToValueAction : public AppEngine::CBaseCustomAction
{
public:
    explicit CPluginParameterStringToValueAction(SParameterTextConfig config) : config(std::move(config)) {}
    ~CPluginParameterStringToValueAction() override { Disconnect(); }
    CPluginParameterStringToValueAction(const CPluginParameterStringToValueAction&) = delete;
    CPluginParameterStringToValueAction& operator=(const CPluginParameterStringToValueAction&) = delete;

    // True when the four objects were found. With "sync" it runs whenever the plug-in, the
    // index or the text changes, and an edit of the text is one gesture of the position param.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;
    // Parses the text with the parameter's own converter and moves the position param; with
    // "sync" the text is then rewritten as the parameter formats the resulting value.
    void Execute() override;

private:
    void OnChanged();
    void OnCaptureBegin();
    void OnCaptureEnd();

    SParameterTextConfig config;
    DataModel::IConstCaptureCustomProperty* property = nullptr;
    DataModel::IConstCaptureParam* index = nullptr;
    DataModel::ICaptureParam* position = nullptr;
    DataModel::ICaptureString* text = nullptr;
    bool busy = false;
    bool captureHooked = false;
    Core::TCommand<CPluginParameterStringToValueAction> changed{this, &CPluginParameterStringToValueAction::OnChanged};
    Core::TCommand<CPluginParameterStringToValueAction> captureBegin{
        this, &CPluginParameterStringToValueAction::OnCaptureBegin};
    Core::TCommand<CPluginParameterStringToValueAction> captureEnd{this,
                                                                   &CPluginParameterStringToValueAction::OnCaptureEnd};
};

class CPluginParameterValueToStringAction : public AppEngine::CBaseCustomAction
{
public:
    explicit CPluginParameterValueToStringAction(SParameterTextConfig config) : config(std::move(config)) {}
    ~CPluginParameterValueToStringAction() override { Disconnect(); }
    CPluginParameterValueToStringAction(const CPluginParameterValueToStringAction&) = delete;
    CPluginParameterValueToStringAction& operator=(const CPluginParameterValueToStringAction&) = delete;

    // True when the four objects were found. With "sync" it runs whenever the plug-in, the
    // index or the position changes.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;
    // The parameter's text (and unit) of the value at the position param's place; "" for an
    // index outside the parameters; nothing changes without a plug-in.
    void Execute() override;

private:
    void OnChanged();

    SParameterTextConfig config;
    DataModel::IConstCaptureCustomProperty* property = nullptr;
    DataModel::IConstCaptureParam* index = nullptr;
    DataModel::IConstCaptureParam* position = nullptr;
    DataModel::ICaptureString* text = nullptr;
    bool busy = false;
    Core::TCommand<CPluginParameterValueToStringAction> changed{this, &CPluginParameterValueToStringAction::OnChanged};
};

class CListPluginParametersActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CListPluginParametersActionFactory; }
    // "plugin_property_id", "params_list_string_id", "sync".
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CPluginParameterStringToValueActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CPluginParameterStringToValueActionFactory; }
    // "plugin_property_id", "param_index_param_id", "param_position_param_id",
    // "param_value_string_id", "sync".
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CPluginParameterValueToStringActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CPluginParameterValueToStringActionFactory; }
    // The attributes of the string-to-value action.
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

// Registers, each as a new factory the model owns: "PluginHost::LoadPluginPreset",
// "PluginHost::ListPluginParameters", "PluginHost::PluginParameterStringToPosition",
// "PluginHost::PluginParameterPositionToString", and the learning actions
// (RegisterPluginLearningActionFactories). False when a name was taken already.
bool RegisterPluginParameterActionFactories(AppEngine::ICustomAppModel& model);

} // namespace Velmo::Audio::PluginHost

#pragma once

// Skin actions that let the user pick parameters of the plug-in hosted in a
// slot by touching them in the plug-in's own editor. Executing the action
// toggles learning; while learning is on, every input parameter of the slot's
// plug-in is watched and each touch (capture begun, value changed, capture
// ended) is reported:
//   "PluginHost::TogglePluginParamLearn": the slot index and the parameter
//   index go into two
//     params of the skin.
//   "PluginHost::TogglePluginParamsAssign": the parameter is added to one row
//   of the parameter
//     mapping table, so that the mixer control of that row drives it.
// RegisterPluginLearningActionFactories registers both.
//
// Threads: hosted plug-ins raise parameter events on any thread; the learners
// only post to the application's thread invoker, so the reports (setting
// params, editing the table) run there. Learners are deleted through the same
// invoker after the work already posted for them, which then finds them
// inactive. Everything else runs on the thread that notifies the model objects.
// Actions are not copyable and disconnect themselves when destroyed.

#include <string>
#include <vector>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Audio/PluginHost/ParameterListener.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Audio::Plugin
{
class IAudioPlugin;
}

namespace Velmo::DataModel::Objects
{
class IConstAction;
}

namespace Velmo::Audio::PluginHost
{

// Reads "plugin_param_mapping_index": leading decimal digits, "true" 1, "false"
// 0, else -1.
int ReadLenientSlotIndex(const char* text);
// Reads "mapped_parameter_index": the whole text a decimal integer, or
// "true"/"false"; else -1.
int ReadStrictIndex(const char* text);
// The slot index named by a plug-in property id: the number left once every
// "dsp.input_property" is removed (leading digits); -1 when it does not begin
// with one.
int SlotIndexFromPropertyId(const std::string& id);

// What both actions share: the slot's plug-in property, the learning flag and
// its status param, the held plug-in reference and one learner per learnable
// input parameter.
class CPluginParamLearningAction : public AppEngine::CBaseCustomAction
{
public:
    // Watches one hosted parameter and reports its index to the action on the
    // invoker's thread.
    class CParamLearner : public CParameterListener
    {
    public:
        CParamLearner(System::IThreadInvoker* invoker, Param* parameter, CPluginParamLearningAction& action, int index)
            : CParameterListener(invoker, parameter), action(action), index(index)
        {
        }

    protected:
        void OnCaptureBegin() override { action.Report(index); }
        void OnValueChanged() override { action.Report(index); }
        void OnCaptureEnd() override { action.Report(index); }

    private:
        CPluginParamLearningAction& action;
        const int index;
    };

    struct SConfig
    {
        std::string propertyId, statusParamId;
        int slotIndex = -1;
    };

    explicit CPluginParamLearningAction(SConfig config) : config(std::move(config)) {}
    ~CPluginParamLearningAction() override;
    CPluginParamLearningAction(const CPluginParamLearningAction&) = delete;
    CPluginParamLearningAction& operator=(const CPluginParamLearningAction&) = delete;

    void Disconnect() override;
    // Toggles learning (only when the plug-in property was found).
    void Execute() override;

    bool IsLearning() const { return learning; }
    int GetSlotIndex() const { return slotIndex; }
    // One entry per input parameter of the watched plug-in; null where none is
    // learned.
    const std::vector<CParamLearner*>& GetLearners() const { return learners; }

protected:
    // Takes the invoker, looks up the plug-in property, the status param and the
    // two GUI capture actions, and works out the slot index. True when the
    // property and both actions were found.
    bool ConnectCommon(AppEngine::IAppModelConnect& model);
    // A touched parameter, on the invoker's thread.
    virtual void Report(int parameterIndex) = 0;
    void RunGUIBeginCapture();
    void RunGUIEndCapture();

    DataModel::IConstCaptureCustomProperty* property = nullptr;

private:
    void StartLearning();
    void StopLearning();
    void OnPropertyChanged();

    SConfig config;
    int slotIndex = -1;
    bool learning = false;
    System::IThreadInvoker* invoker = nullptr;
    Core::IRefCountItem<Plugin::IAudioPlugin*>* plugin = nullptr;
    std::vector<CParamLearner*> learners;
    DataModel::ICaptureParam* status = nullptr;
    DataModel::Objects::IConstAction* guiBeginCapture = nullptr;
    DataModel::Objects::IConstAction* guiEndCapture = nullptr;
    Core::TCommand<CPluginParamLearningAction> propertyChanged{this, &CPluginParamLearningAction::OnPropertyChanged};
};

class CLearnPluginParameterAction : public CPluginParamLearningAction
{
public:
    struct SLearnConfig
    {
        std::string slotIndexParamId, paramIndexParamId;
    };

    CLearnPluginParameterAction(SConfig config, SLearnConfig learn)
        : CPluginParamLearningAction(std::move(config)), learn(std::move(learn))
    {
    }
    ~CLearnPluginParameterAction() override { Disconnect(); }

    // True when the plug-in property, the parameter index param and both GUI
    // capture actions were found.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;

protected:
    // Writes the slot index and the parameter index, one GUI capture around both.
    // An index its param cannot hold (outside the param's range) is not written
    // at all: clamped, it would name another slot or parameter.
    void Report(int parameterIndex) override;

private:
    SLearnConfig learn;
    DataModel::ICaptureParam* slotParam = nullptr;
    DataModel::ICaptureParam* indexParam = nullptr;
};

class CAssignPluginParametersAction : public CPluginParamLearningAction
{
public:
    struct SAssignConfig
    {
        std::string mappingPropertyId, learnOnceParamId;
        int row = -1;
    };

    CAssignPluginParametersAction(SConfig config, SAssignConfig assign)
        : CPluginParamLearningAction(std::move(config)), assign(std::move(assign))
    {
    }
    ~CAssignPluginParametersAction() override { Disconnect(); }

    // True when the plug-in property, the mapping property and both GUI capture
    // actions were found.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;

protected:
    // While learning: adds (slot, parameter, 0, 1) to the configured row of a
    // copy of the mapping table (rows added as needed), unless the row holds the
    // pair already; with the learn-once param at its maximum learning then turns
    // off.
    void Report(int parameterIndex) override;

private:
    SAssignConfig assign;
    DataModel::ICaptureCustomProperty* mapping = nullptr;
    DataModel::IConstCaptureParam* learnOnce = nullptr;
};

class CLearnPluginParameterActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CLearnPluginParameterActionFactory; }
    // "plugin_param_mapping_index", "plugin_property_id",
    // "plugin_index_param_id", "param_index_param_id",
    // "learning_status_param_id".
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CAssignPluginParametersActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CAssignPluginParametersActionFactory; }
    // "plugin_param_mapping_index", "plugin_property_id",
    // "param_mapping_property_id", "learning_status_param_id",
    // "learn_once_param_id", "mapped_parameter_index" (a row the table can hold:
    // 0 up to its row limit; otherwise logged and no action).
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

// Registers, each as a new factory the model owns:
// "PluginHost::TogglePluginParamLearn" and
// "PluginHost::TogglePluginParamsAssign". False when a name was taken already.
bool RegisterPluginLearningActionFactories(AppEngine::ICustomAppModel& model);

} // namespace Velmo::Audio::PluginHost

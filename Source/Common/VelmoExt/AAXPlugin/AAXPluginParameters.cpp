/*
 * Builds one plug-in instance and connects it to the AAX host. The constructor creates the
 * internals, the algorithm object and the adapters; EffectInit then makes the host parameters,
 * connects the internals, initialises the algorithm and starts the change listener and the name
 * timer, in that order. Afterwards the host's requests for curves, names and editor pointers are
 * answered from the internals and the core. Shutdown runs the other way: callbacks that point back
 * to this object are removed before the objects they use are destroyed.
 */
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameters.h"

#include "Common/VelmoExt/AAXPlugin/AAXEditorHost.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXPluginParameter.h"
#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/Math/Function.h"
#include "Velmo/System/LockableBool.h"
#include "Velmo/System/MessageLoopThread.h"

namespace VelmoExt::AAXPlugin
{

using Velmo::Audio::Plugin::CAudioPluginConfiguration;
using Velmo::Audio::Plugin::CAudioPluginInternals;

namespace
{
void IgnoreModelFile(Velmo::AppEngine::CSkinModelFactory*, const char*) {}

double RealValueOf(AAX_IParameter& parameter)
{
    // The cast is unchecked. It holds because this getter is registered only for the bypass
    // identifier, whose parameter EffectInit creates as a CAAXPluginParameter.
    return static_cast<CAAXPluginParameter&>(parameter).GetValue();
}
} // namespace

CAAXPluginParameters::CAAXPluginParameters()
    : chunkID(GetManufacturerId()), nameRefreshCommand(this, &CAAXPluginParameters::RunNameRefresh)
{
    CAudioPluginConfiguration configuration;
    configuration.dspCore = CreatePluginCore();
    configuration.pluginGUI = CreatePluginGUI();
    configuration.productInfo = GetPluginProductInfo();
    configuration.packageInfo = GetPluginPackageInfo();
    configuration.defaultOutputRefreshRate = GetDefaultOutputRefreshRate();
    InitPluginOptions(configuration);
    // Assigned after InitPluginOptions, so this callback stays in force whatever the options put
    // there.
    configuration.modelCallback = &IgnoreModelFile;
    internals = std::make_unique<CAudioPluginInternals>(configuration, "AAX");
    // The algorithm object receives both adapter collections while they are still empty; they are
    // filled just below.
    algo = std::make_unique<CAAXPluginAlgo>(*internals, inputAdapters, outputAdapters);
    inputAdapters.Fill(internals->GetInputParamInfos(), "");
    outputAdapters.Fill(internals->GetOutputParamInfos(), "OUT:");
}

CAAXPluginParameters::~CAAXPluginParameters()
{
    // The timer's command calls back into this object and reads the internals, so it goes first.
    // The flag is already false if Uninitialize has run, which avoids a second removal.
    if (nameTimerAdded)
        internals->GetMessageLoopThread()->RemoveTimer(&nameRefreshCommand, false);
    internals->Teardown();
    // The listener must leave the event before the command it refers to is destroyed. The
    // algorithm object was built on a reference to the internals, so it is released before them.
    if (changeCountCommand)
        internals->GetStateChangedEvent().RemoveListener(*changeCountCommand);
    changeCountCommand.reset();
    outputRefreshCommand.reset();
    algo.reset();
    internals.reset();
}

AAX_Result CAAXPluginParameters::EffectInit()
{
    // SetChunk compares against this thread before it attaches the main-thread invoker.
    hostMainThread = std::this_thread::get_id();
    const int n = inputAdapters.GetCount();
    const int m = outputAdapters.GetCount();
    std::vector<CAAXPluginParameter*> list;
    list.reserve(size_t(n + m));
    // Input 0 is the bypass. It gets its fixed identifier before duplicates are resolved, so a
    // later parameter with the same identifier receives the suffix and the bypass keeps the plain
    // one.
    if (CAAXPluginParamAdapter* bypass = inputAdapters.Adapter(0))
        bypass->SetIdentifier(MasterBypassID);
    // Must precede the loops below, since each host parameter takes over its adapter's identifier
    // on construction.
    MakeIdentifiersUnique();
    auto& controllerSettings = internals->GetMIDIController();
    for (int i = 0; i < n; ++i)
    {
        auto* parameter =
            new CAAXPluginParameter(*inputAdapters.Adapter(i), controllerSettings.GetInputCCSettings().GetAt(i), "");
        AddParameter(parameter);
        // Inputs come first and outputs after them; the loop that sets the initial values relies
        // on this order.
        list.push_back(parameter);
    }
    for (int j = 0; j < m; ++j)
    {
        auto* parameter = new CAAXPluginParameter(*outputAdapters.Adapter(j),
                                                  controllerSettings.GetOutputCCSettings().GetAt(j), "OUT:");
        AddParameter(parameter);
        list.push_back(parameter);
        // Output parameters are results of the processing, so they are kept out of the base
        // class's saved chunk.
        FilterParameterIDOnSave(parameter->Identifier());
    }
    if (n > 0)
        RegisterPacket(MasterBypassID, AAX_FieldBypass, &RealValueOf);

    // These values stay in force when there is no controller or a query fails: stereo in and out
    // at 44.1 kHz.
    int hostInputs = 2, hostOutputs = 2;
    float sampleRate = 44100.0f;
    if (AAX_IController* controller = Controller())
    {
        AAX_EStemFormat in = 0, out = 0;
        if (controller->GetInputStemFormat(&in) == AAX_SUCCESS)
            hostInputs = AAX_STEM_FORMAT_CHANNEL_COUNT(in);
        if (controller->GetOutputStemFormat(&out) == AAX_SUCCESS)
            hostOutputs = AAX_STEM_FORMAT_CHANNEL_COUNT(out);
        controller->GetSampleRate(&sampleRate);
    }
    algo->SetHostChannels(hostInputs, hostOutputs);

    // This block is filled only to read the options. Without hostOption3 no refresh command is
    // made and Connect receives null for it.
    Velmo::Audio::Plugin::CAudioPluginConfigurationBlock options;
    InitPluginOptions(options);
    if (options.hostOption3)
        outputRefreshCommand =
            std::make_unique<Velmo::Core::TCommand<CAAXPluginParameters>>(this, &CAAXPluginParameters::RefreshOutputAdapters);
    internals->Connect(&inputAdapters, &outputAdapters, nullptr, outputRefreshCommand.get());
    algo->Initialise(sampleRate, Controller(), Transport());

    // Runs after the internals are connected and the algorithm is initialised, so host parameters
    // start from the adapters' current values instead of the plain defaults. With 3 inputs and 2
    // outputs, k = 4 is output 1.
    for (int k = 0; k < int(list.size()); ++k)
    {
        const CAAXPluginParamAdapter* adapter = k < n ? inputAdapters.Adapter(k) : outputAdapters.Adapter(k - n);
        list[size_t(k)]->InitValueAndDefault(adapter->GetValue());
    }

    // The packet carries the pointer itself, not the object. The algorithm object stays owned by
    // this instance and must outlive every use of that address.
    CAAXPluginAlgo* address = algo.get();
    PostPacket(AAX_FieldAlgorithm, &address, sizeof(address));

    changeCountCommand =
        std::make_unique<Velmo::Core::TCommand<CAAXPluginParameters>>(this, &CAAXPluginParameters::OnStateChanged);
    // The listener and the timer come last, so their callbacks find the parameters and the
    // algorithm already set up.
    internals->GetStateChangedEvent().AddListener(*changeCountCommand);
    internals->GetMessageLoopThread()->AddTimer(100, &nameRefreshCommand);
    nameTimerAdded = true;
    initialised = true;
    return AAX_SUCCESS;
}

void CAAXPluginParameters::MakeIdentifiersUnique()
{
    // A host addresses parameters by identifier: a repeated name (several meters called
    // "Peak(1)") gets " #2", " #3", ... so that every identifier stands for one parameter.
    std::set<std::string> used;
    auto visit = [&](CAAXPluginParamAdapter* adapter) {
        if (!adapter)
            return;
        std::string id = adapter->GetIdentifier();
        // The suffix is added to the original identifier each time and the result is tested again,
        // because a name may already end in a number. For "Peak", "Peak #2", "Peak", the third
        // finds "Peak #2" taken and becomes "Peak #3".
        for (int k = 2; used.count(id); ++k)
            id = std::string(adapter->GetIdentifier()) + " #" + std::to_string(k);
        if (id != adapter->GetIdentifier())
            adapter->SetIdentifier(id.c_str());
        used.insert(id);
    };
    // Inputs are visited first, so an input keeps its plain identifier when an output shares it.
    for (int i = 0; i < inputAdapters.GetCount(); ++i)
        visit(inputAdapters.Adapter(i));
    for (int j = 0; j < outputAdapters.GetCount(); ++j)
        visit(outputAdapters.Adapter(j));
}

void CAAXPluginParameters::RefreshOutputAdapters()
{
    Velmo::Audio::DSP::IFilter* core = internals->GetDSPCore();
    if (!core)
        return;
    const auto& values = core->GetOutputParamValues();
    // Values and adapters are paired by index, and the shorter of the two lists sets the limit.
    for (int j = 0; j < values.GetCount() && j < outputAdapters.GetCount(); ++j)
        outputAdapters.Adapter(j)->SetOutputValue(values.GetValue(j));
}

AAX_Result CAAXPluginParameters::Uninitialize()
{
    // The timer is removed before Teardown because its command uses the internals. Clearing the
    // flag tells the destructor that this is done.
    if (nameTimerAdded)
    {
        internals->GetMessageLoopThread()->RemoveTimer(&nameRefreshCommand, false);
        nameTimerAdded = false;
    }
    internals->Teardown();
    return AAX_CEffectParameters::Uninitialize();
}

bool CAAXPluginParameters::RefreshParameterNames()
{
    // Most timer ticks can end here: without a reported name change, no parameter is touched and
    // the host is not notified.
    if (!internals->ConsumeDisplayNamesChanged())
        return false;
    const int n = inputAdapters.GetCount();
    // The bypass at index 0 has no display name and keeps its own, so input 1 takes display name
    // 0, input 2 takes display name 1, and so on. Outputs need no such shift.
    for (int i = 1; i < n; ++i)
    {
        CAAXPluginParameter* parameter = inputAdapters.Adapter(i)->GetParameter();
        const auto* name = internals->GetInputDisplayName(i - 1);
        if (parameter && name && name->GetValue())
            parameter->SetNames(name->GetValue(), "");
    }
    for (int j = 0; j < outputAdapters.GetCount(); ++j)
    {
        CAAXPluginParameter* parameter = outputAdapters.Adapter(j)->GetParameter();
        const auto* name = internals->GetOutputDisplayName(j);
        if (parameter && name && name->GetValue())
            parameter->SetNames(name->GetValue(), "OUT:");
    }
    // One notification covers all renamed parameters. They have their new names by now, so a false
    // result here means only that the host was not told.
    AAX_IController* controller = Controller();
    return controller &&
           controller->SendNotification(AAX_eNotificationEvent_ParameterNameChanged, nullptr, 0) == AAX_SUCCESS;
}

AAX_Result CAAXPluginParameters::NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size)
{
    // The transport record's byte 9 is the recording flag; shorter records are ignored.
    if (type == AAX_eNotificationEvent_TransportStateChanged && data && size >= 10)
        algo->SetRecording(static_cast<const uint8_t*>(data)[9] != 0);
    // The base class sees every notification, including the transport changes handled above.
    return AAX_CEffectParameters::NotificationReceived(type, data, size);
}

AAX_Result CAAXPluginParameters::GetCurveData(AAX_CTypeID curveType, const float* values, uint32_t count,
                                              float* results) const
{
    const char* name = curveType == AAX_eCurveType_Dynamics ? "Dynamics" : (curveType == AAX_eCurveType_EQ ? "EQ" : "");
    Velmo::Audio::DSP::IFilter* core = internals->GetDSPCore();
    int index = -1;
    const auto& infos = core->GetOutputCurveInfos();
    // The curve is found by name, and the first match ends the search.
    for (int i = 0; i < infos.GetCount() && index < 0; ++i)
        if (const auto* info = infos.GetAt(i))
            if (info->GetName() && std::strcmp(info->GetName(), name) == 0)
                index = i;
    // Without a matching curve or with a null buffer, the base class answers the request.
    if (index < 0 || !values || !results)
        return AAX_CEffectParameters::GetCurveData(curveType, values, count, results);
    Velmo::System::CLockableBool& processing = internals->GetProcessingLock();
    // Held across the whole loop, so that all points of one request are evaluated under a single
    // hold of the processing lock.
    processing.Lock();
    const Velmo::Math::IFunction& curve = core->GetOutputCurves().GetValue(index);
    for (uint32_t i = 0; i < count; ++i)
        results[i] = float(curve.Evaluate(double(values[i])));
    processing.Unlock();
    return AAX_SUCCESS;
}

namespace
{
// Newline-ended lines of `names` (each made unique with " #2", " #3", ... as the parameter
// identifiers are; a line break in a name becomes a blank), each followed by its `extra`
// text after a tab when `extras` is given.
std::string NameLines(const std::vector<std::string>& names, const std::vector<std::string>* extras = nullptr)
{
    std::set<std::string> used;
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::string name = names[i];
        // Tabs and line breaks separate the fields of the result, so they may not occur inside a
        // name. This comes before the duplicate test because it can create duplicates: "A", tab,
        // "B" and "A B" end up as "A B" and "A B #2".
        for (char& c : name)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        std::string unique = name;
        for (int k = 2; used.count(unique); ++k)
            unique = name + " #" + std::to_string(k);
        used.insert(unique);
        text += unique;
        // Needs an extra for every name; CustomDataText fills both lists in the same loop.
        if (extras)
            text += '\t' + (*extras)[i];
        text += '\n';
    }
    return text;
}
} // namespace

std::string CAAXPluginParameters::CustomDataText(AAX_CTypeID type) const
{
    std::vector<std::string> names, extras;
    // Answered before the core is fetched, so this list is available even without a core.
    if (type == BuiltInPluginsID)
    {
        for (const auto& [name, classId] : ListBuiltInPlugins())
        {
            names.emplace_back(name ? name : "");
            extras.emplace_back(classId ? classId : "");
        }
        return NameLines(names, &extras);
    }
    Velmo::Audio::DSP::IFilter* core = internals->GetDSPCore();
    if (!core)
        return {};
    auto collect = [&](const auto& infos) {
        // An entry without a name still adds an empty string, which keeps line numbers equal to
        // the core's indices.
        for (int i = 0; i < infos.GetCount(); ++i)
            names.emplace_back(infos.GetAt(i) && infos.GetAt(i)->GetName() ? infos.GetAt(i)->GetName() : "");
    };
    if (type == StringNamesID)
        collect(core->GetInputStringInfos());
    else
        collect(core->GetInputCustomPropertyInfos());
    return NameLines(names);
}

AAX_Result CAAXPluginParameters::GetCustomData(AAX_CTypeID type, uint32_t size, void* data, uint32_t* sizeOut) const
{
    if (type == StringNamesID || type == CustomPropertyNamesID || type == BuiltInPluginsID)
    {
        // The host can ask for the size first with null data and then call again with a buffer.
        // Names "Gain" and "Mix" need 9 bytes, newlines included and no NUL. A buffer that is too
        // small is left untouched, yet the call succeeds and reports the size needed.
        if (!sizeOut)
            return AAX_ERROR_NULL_OBJECT;
        const std::string names = CustomDataText(type);
        *sizeOut = uint32_t(names.size());
        if (data && size >= names.size())
            std::memcpy(data, names.data(), names.size());
        return AAX_SUCCESS;
    }
    if (type == EditorHostID)
    {
        // How a host of this platform opens the editor (see AAXEditorHost.h).
        if (size != 8 || !data || !sizeOut)
        {
            if (sizeOut)
                *sizeOut = 0;
            return AAX_ERROR_NULL_OBJECT;
        }
        // The block holds a pointer to the services, not the services themselves. It is null when
        // the plug-in has no GUI, and the call still succeeds with 8 bytes.
        const SEditorHostServices* services = internals->GetPluginGUI() ? GetEditorHostServices() : nullptr;
        std::memcpy(data, &services, sizeof(services));
        *sizeOut = 8;
        return AAX_SUCCESS;
    }
    // An unknown type is not an error: it succeeds with a size of 0.
    if (type != EditorDataID)
    {
        if (sizeOut)
            *sizeOut = 0;
        return AAX_SUCCESS;
    }
    if (size != 8 || !data || !sizeOut)
    {
        if (sizeOut)
            *sizeOut = 0;
        return AAX_ERROR_NULL_OBJECT;
    }
    // The raw pointer is handed out without ownership and may be null. As it passes through void*,
    // the reader must cast it back to exactly the type GetPluginGUI returns.
    void* editor = internals->GetPluginGUI();
    std::memcpy(data, &editor, sizeof(editor));
    *sizeOut = 8;
    return AAX_SUCCESS;
}

// The cast to the interface comes before the conversion to void*, because the receiver casts back
// to that interface and a base's address can differ from the object's.
void* CreateAAXPluginParameters() { return static_cast<AAX_IEffectParameters*>(new CAAXPluginParameters()); }

} // namespace VelmoExt::AAXPlugin

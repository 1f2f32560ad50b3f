#include "Velmo/Audio/Plugin/PluginSkinVariables.h"

#include <string>

#include "Velmo/Audio/DSP/ConstFilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioEngineControl.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/DataModel/CaptureObject.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace Velmo::Audio::Plugin
{

namespace
{
void SetText(Containers::INamedAttributes& variables, const char* name, const char* value)
{
    variables.SetValue(name, value != nullptr ? value : "");
}

void SetNumber(Containers::INamedAttributes& variables, const char* name, int value)
{
    variables.SetValue(name, std::to_string(value).c_str());
}

template <class Collection>
int CountOf(const Collection* collection)
{
    return collection != nullptr ? collection->GetCount() : 0;
}
// How a generic skin shows input param i: "PLUGIN_INPUT_PARAM_<i>_SWITCH", "_LIST" and "_KNOB",
// exactly one of them "1" (the others "0"), so that a skin repeats the matching control once.
// Two-state params are switches, integer params of at most MaxListEntries values lists, the
// rest knobs.
void DefineParamKinds(const IPluginGUIConnections::InputParams* params, Containers::INamedAttributes& variables)
{
    constexpr double MaxListEntries = 64;
    const int count = CountOf(params);
    for (int i = 0; i < count; ++i)
    {
        const auto* param = params->GetAt(i);
        if (param == nullptr)
            continue;
        const auto& info = param->GetInfo();
        const int type = info.GetType();
        const bool isSwitch = type == 0 || type == 3;
        const bool isList = !isSwitch && type == 1 && info.GetMax() - info.GetMin() < MaxListEntries;
        const std::string prefix = "PLUGIN_INPUT_PARAM_" + std::to_string(i) + "_";
        SetNumber(variables, (prefix + "SWITCH").c_str(), isSwitch ? 1 : 0);
        SetNumber(variables, (prefix + "LIST").c_str(), isList ? 1 : 0);
        SetNumber(variables, (prefix + "KNOB").c_str(), isSwitch || isList ? 0 : 1);
    }
}
} // namespace

void DefinePluginSkinVariables(const IPluginGUIConnections& connections, Containers::INamedAttributes& variables)
{
    if (const DSP::IProcessInfo* processInfo = connections.GetProcessInfo())
    {
        SetNumber(variables, "PLUGIN_AUDIO_INPUTS_COUNT", processInfo->GetInputs().GetCount());
        SetNumber(variables, "PLUGIN_AUDIO_OUTPUTS_COUNT", processInfo->GetOutputs().GetCount());
    }
    if (const DSP::IConstFilterProductInfo* product = connections.GetProductInfo())
    {
        SetText(variables, "PLUGIN_NAME", product->GetName());
        SetText(variables, "PLUGIN_VERSION", product->GetVersion());
        SetText(variables, "PLUGIN_COPYRIGHT", product->GetCopyright());
        SetText(variables, "PLUGIN_MANUFACTURER", product->GetVendor());
    }
    if (const IAudioPluginDataPath* paths = connections.GetDataPaths())
    {
        SetText(variables, "PLUGIN_USER_DOCUMENTS_PATH", paths->GetUserDocumentsPath());
        SetText(variables, "PLUGIN_USER_DATA_PATH", paths->GetUserDataPath());
        SetText(variables, "PLUGIN_DATA_PATH", paths->GetDataPath());
    }
    SetNumber(variables, "PLUGIN_INPUT_PARAMS_COUNT", CountOf(connections.GetInputParams()));
    DefineParamKinds(connections.GetInputParams(), variables);
    SetNumber(variables, "PLUGIN_INPUT_STRINGS_COUNT", CountOf(connections.GetInputStrings()));
    SetNumber(variables, "PLUGIN_INPUT_CURVES_COUNT", CountOf(connections.GetInputCurves()));
    SetNumber(variables, "PLUGIN_INPUT_SURFACES_COUNT", CountOf(connections.GetInputSurfaces()));
    SetNumber(variables, "PLUGIN_INPUT_CUSTOM_PROPERTIES_COUNT", CountOf(connections.GetInputCustomProperties()));
    SetNumber(variables, "PLUGIN_OUTPUT_PARAMS_COUNT", CountOf(connections.GetOutputParams()));
    SetNumber(variables, "PLUGIN_PRIVATE_OUTPUT_PARAMS_COUNT", CountOf(connections.GetPrivateOutputParams()));
    SetNumber(variables, "PLUGIN_OUTPUT_STRINGS_COUNT", CountOf(connections.GetOutputStrings()));
    SetNumber(variables, "PLUGIN_OUTPUT_CURVES_COUNT", CountOf(connections.GetOutputCurves()));
    SetNumber(variables, "PLUGIN_OUTPUT_SURFACES_COUNT", CountOf(connections.GetOutputSurfaces()));
    SetNumber(variables, "PLUGIN_OUTPUT_CUSTOM_PROPERTIES_COUNT", CountOf(connections.GetOutputCustomProperties()));
    SetText(variables, "PLUGIN_FORMAT", connections.GetPluginFormat());
    SetText(variables, "PLUGIN_HAS_CPU_METER", connections.GetCpuMeter() != nullptr ? "1" : "0");
    IAudioEngineControl* engine = connections.GetAudioEngineControl();
    SetText(variables, "PLUGIN_HAS_TRANSPORT_CONTROL",
            engine != nullptr && engine->GetTransportControl() != nullptr ? "1" : "0");
    SetText(variables, "PLUGIN_HAS_AUDIO_IO_CONFIG",
            connections.GetSelectedIOConfigurationValue() != nullptr ? "1" : "0");
}

} // namespace Velmo::Audio::Plugin

/*
 * Turns what a plug-in's GUI connections offer into text attributes. One function asks each source
 * in turn and passes every value through two small helpers, which convert it to text and store it
 * under a fixed name. Process info, product info and data paths are optional groups, skipped when
 * their pointer is null, while counts, format and flags are written on every call. Nothing is kept
 * between calls, so a later change in the connections shows only after another call.
 */
#include "Velmo/Audio/Plugin/PluginSkinVariables.h"

#include <string>

#include "Velmo/Audio/DSP/ConstFilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioEngineControl.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::Plugin
{

namespace
{
void SetText(Containers::INamedAttributes& variables, const char* name, const char* value)
{
    // A null text is stored as an empty one, so SetValue gets a valid pointer and the name is
    // still written.
    variables.SetValue(name, value != nullptr ? value : "");
}

void SetNumber(Containers::INamedAttributes& variables, const char* name, int value)
{
    // The temporary string lives until the end of this statement, so its pointer is good only
    // during the SetValue call.
    variables.SetValue(name, std::to_string(value).c_str());
}

// Works for any collection type with a const GetCount. A missing collection counts as 0, so the
// variable cannot tell it from an empty one.
template <class Collection>
int CountOf(const Collection* collection)
{
    return collection != nullptr ? collection->GetCount() : 0;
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
    // The engine pointer is tested first, so the transport is asked for only when there is an
    // engine; either one missing gives "0".
    SetText(variables, "PLUGIN_HAS_TRANSPORT_CONTROL",
            engine != nullptr && engine->GetTransportControl() != nullptr ? "1" : "0");
    SetText(variables, "PLUGIN_HAS_AUDIO_IO_CONFIG",
            connections.GetSelectedIOConfigurationValue() != nullptr ? "1" : "0");
}

} // namespace Velmo::Audio::Plugin

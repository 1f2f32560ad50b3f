/*
 * Writes three flags per input parameter into the skin variables, so that a skin can choose
 * between switch, list and knob without knowing the types.
 */
#include "Velmo/Audio/Plugin/GUI/GenericEditorSkinVariables.h"

#include <string>

#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace Velmo::Audio::Plugin
{

void DefineGenericEditorSkinVariables(const IPluginGUIConnections& connections,
                                      Containers::INamedAttributes& variables)
{
    constexpr double MaxListEntries = 64;
    const IPluginGUIConnections::InputParams* params = connections.GetInputParams();
    const int count = params != nullptr ? params->GetCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* param = params->GetAt(i);
        // A missing entry defines no variables, and the following ones keep their own index in the
        // names.
        if (param == nullptr)
            continue;
        const auto& info = param->GetInfo();
        const int type = info.GetType();
        const bool isSwitch = type == 0 || type == 3;
        // The span, not the number of values, is compared: 0 to 63 gives 63 and makes a list, 0 to
        // 64 gives 64 and falls to the knob.
        const bool isList = !isSwitch && type == 1 && info.GetMax() - info.GetMin() < MaxListEntries;
        const std::string prefix = "PLUGIN_INPUT_PARAM_" + std::to_string(i) + "_";
        variables.SetValue((prefix + "SWITCH").c_str(), isSwitch ? "1" : "0");
        variables.SetValue((prefix + "LIST").c_str(), isList ? "1" : "0");
        variables.SetValue((prefix + "KNOB").c_str(), isSwitch || isList ? "0" : "1");
    }
}

} // namespace Velmo::Audio::Plugin

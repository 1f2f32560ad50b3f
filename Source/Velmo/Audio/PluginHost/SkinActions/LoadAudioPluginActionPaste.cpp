// Slot paste: a hosted plug-in copied from a slot (its value, custom name, mapped parameters
// and extra data on the object clipboard) put into this slot, with or without its mappings.
// Clipboard data are outside input: the value reads them as a stored slot (module paths
// confined to the plug-in folders and those chosen in this run), the name is cut at its end
// or at a cap, and only parameter indexes that can exist are mapped.

#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/ObjectClipboard.h"
#include "Velmo/System/Clipboard.h"

namespace Velmo::Audio::PluginHost
{

using DataModel::Objects::IDynamicPropertyValue;

namespace
{

// Longest custom name taken from the clipboard.
constexpr std::int64_t MaxPastedNameBytes = 4096;

// The custom name on the clipboard, or "" when there is none.
std::string PastedName(System::IClipboard& clipboard)
{
    Core::CCharString format;
    if (!Serialization::MakeClipboardFormatName("PluginName", CLoadAudioPluginAction::PluginNameClipboardType, format))
        return {};
    std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(format.GetCString()));
    if (!data || !data->GetData() || data->GetSize() <= 0)
        return {};
    const auto* text = static_cast<const char*>(data->GetData());
    const size_t size = size_t(std::min(data->GetSize(), MaxPastedNameBytes));
    return std::string(text, strnlen(text, size));
}

} // namespace

bool CLoadAudioPluginAction::CanPastePlugin()
{
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (!clipboard)
        return false;
    Serialization::CObjectClipboard board(clipboard);
    return board.HasObjectFor(IAudioPluginPropertyValue::InterfaceId, IAudioPluginPropertyValue::InterfaceId);
}

void CLoadAudioPluginAction::PasteFromClipboard()
{
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (!pluginProperty || !clipboard)
        return;
    Serialization::CObjectClipboard board(clipboard);
    std::unique_ptr<IDynamicPropertyValue> value(static_cast<IDynamicPropertyValue*>(
        board.CreateObjectFromClipboard(IDynamicPropertyValue::InterfaceId, IAudioPluginPropertyValue::InterfaceId)));
    if (!value)
        return;
    ConnectNewValue(*value);
    if (!board.PasteObject(*value, IAudioPluginPropertyValue::InterfaceId, IAudioPluginPropertyValue::InterfaceId))
        return;
    if (delayLoad)
        delayLoad->SetValue(value.get());
    SetAssignment(-1);
    if (customNameString)
        customNameString->SetValue(PastedName(*clipboard).c_str());
    if (extraReceiver)
        extraReceiver->LoadData(*clipboard);
    pluginProperty->SetValue(*value);
    if ((!delayLoad || !delayLoad->IsWaiting()) && !IsEditorWindowShown())
        ShowEditorOrReportError(true, true);
}

void CLoadAudioPluginAction::PasteFromClipboardWithMap()
{
    PasteFromClipboard();
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (!mappingProperty || !clipboard)
        return;
    std::list<int> indexes;
    Serialization::TStdContainerDeSerializer<int> reader(indexes, "item");
    Serialization::CObjectClipboard board(clipboard);
    if (!board.PasteObject(reader, "PluginParamsMap", nullptr))
        return;
    const CParamsMappingTable* current = GetMappingTable();
    CParamsMappingTable copy = current ? *current : CParamsMappingTable();
    mappingProperty->BeginCapture();
    bool assigned = false;
    bool failed = false;
    for (int index : indexes)
    {
        // -1 would clear the slot's mappings; no parameter has a negative index.
        if (index < 0)
            continue;
        if (!AssignParam(copy, index))
        {
            failed = true;
            break;
        }
        assigned = true;
    }
    if (assigned)
        mappingProperty->SetValue(copy);
    mappingProperty->EndCapture();
    if (failed && widget)
        GUI::Dialogs::ShowErrorMessageBox(widget->GetTopLevelWindow(),
                                          "Could not map all parameters: all controls are already assigned.",
                                          "Incomplete Parameter Mapping");
}

} // namespace Velmo::Audio::PluginHost

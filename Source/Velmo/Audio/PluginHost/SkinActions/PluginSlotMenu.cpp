// The slot menu of the load action: rebuilt from the slot's state each time the action runs,
// popped up at the mouse cursor over the skin widget; the chosen command runs inside the pop-up
// call. No lock is held across the pop-up: it is a modal run, in which a hosted editor keeps
// running and raises its events (whose listeners take the model lock after their own).

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/Plugin/Preset.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Audio/PluginHost/PluginEditorScaling.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/MenuBase.h"
#include "Velmo/GUI/PopupMenu.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

// Upper limit for the presets and for the parameters listed in one menu; later ones get no item.
constexpr int MaxListed = 8000;
// Lists longer than this are split into submenus of this size: 45 presets give submenus of 20, 20
// and 5, while 20 presets stay in one flat list.
constexpr int GroupSize = 20;

// A menu item's command.
class CMenuCall : public Core::ICommand
{
public:
    explicit CMenuCall(std::function<void()> call) : call(std::move(call)) {}
    void Execute() override { call(); }

private:
    std::function<void()> call;
};

// Wraps a call as a named action that can be added to a menu. The call is stored with its
// captures, so anything it captures by pointer has to stay valid until the pop-up has returned.
DataModel::Objects::CAction* MakeItem(const char* text, std::function<void()> call)
{
    auto* action = new DataModel::Objects::CAction(new CMenuCall(std::move(call)), 1);
    action->GetInfo().SetName(text);
    return action;
}

// Appends an item, straight or into groups of `groupSize` (each a submenu titled with its
// first item's name and " ..."); returns the item's position in the menu that got it, and
// the menu in `target`.
int AddGroupedMenuItem(GUI::IMenu& menu, DataModel::Objects::CAction* item, GUI::IMenu*& group, int groupSize,
                       GUI::IMenu*& target)
{
    if (groupSize == 0)
    {
        target = &menu;
        return menu.AddItem(item, 1, nullptr);
    }
    // The caller keeps the group pointer between calls and starts with null, so the first item
    // opens a group and so does each item that finds the current group full.
    if (!group || group->GetItemCount() >= groupSize)
    {
        group = new GUI::CMenu((std::string(item->GetInfo().GetName()) + " ...").c_str());
        // The new group is appended before it receives its items, which makes it the last entry of
        // the menu while it is being filled; BuildParamsMenu relies on this to tick it.
        menu.AddSubMenu(group, 1);
    }
    target = group;
    return group->AddItem(item, 1, nullptr);
}

// Formats one number with a pattern that must contain exactly one conversion for a double. The C
// locale keeps the user's regional settings out of the result, and text beyond 63 characters is
// cut off.
std::string Format(const char* pattern, double value)
{
    char text[64];
    CoreUtilities::CScopedCLocale cLocale;
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

void CLoadAudioPluginAction::AddMenuItem(GUI::IMenu& menu, const char* text, void (CLoadAudioPluginAction::*method)(),
                                         bool enabled, bool checked)
{
    const int index = menu.AddItem(MakeItem(text, [this, method] { (this->*method)(); }), 1, nullptr);
    menu.SetItemEnabled(index, enabled);
    menu.SetItemChecked(index, checked);
}

void CLoadAudioPluginAction::Execute()
{
    if (!pluginPropertyConst || !sampleRate)
        return;
    GUI::CPopupMenu menu;
    BuildMenu(menu);
    // Without a widget the menu is built and taken down again, but not shown.
    if (widget)
    {
        Win32::POINT cursor{};
        Win32::GetCursorPos(&cursor);
        // The place is stored before the pop-up starts, so it is already set when the chosen
        // command runs inside that call.
        menuPoint = Core::C2DPoint(cursor.x, cursor.y);
        menu.PopupAt(*widget, menuPoint);
    }
    // The clean-up has to wait until the pop-up has returned, since the menu and its items are in
    // use up to then.
    UnbindObjectFilesMenu();
    menu.DisconnectItems(true);
}

void CLoadAudioPluginAction::BuildMenu(GUI::IMenu& menu)
{
    if (!pluginPropertyConst || !sampleRate)
        return;
    const IAudioPluginPropertyValue* value = GetSlotValue();
    // Two states steer the menu: "set" means the slot holds a plug-in value, "live" that its
    // instance runs. A slot that is set but not live still offers its information, relocation and
    // removal, but no presets, routing or processing options.
    const bool set = value != nullptr;
    const bool live = InstanceRuns();
    const auto& slotValue = pluginPropertyConst->GetValue();
    int bypassItem = -1;
    if (set)
    {
        // All three labels lead to ToggleEditor; only the wording follows the state.
        const char* editorText = !live ? "More Info" : IsEditorShown() ? "Hide Editor" : "Show Editor";
        AddMenuItem(menu, editorText, &CLoadAudioPluginAction::ToggleEditor);
        if (!live && slotValue.GetInterface(VSTHost::CVSTPluginPropertyValue::ClassId))
            AddMenuItem(menu, "Relocate...", &CLoadAudioPluginAction::RelocateVSTPlugin);
        if (!live && slotValue.GetInterface(VST3Host::CVST3PluginPropertyValue::ClassId))
            AddMenuItem(menu, "Relocate...", &CLoadAudioPluginAction::RelocateVST3Plugin);
        // The count before the insertion is the position Bypass will get: 1 after the editor item
        // alone, 2 when a Relocate item comes between. It is kept because the tick is set further
        // down.
        bypassItem = menu.GetItemCount();
        AddMenuItem(menu, "Bypass", &CLoadAudioPluginAction::ToggleBypass, live);
    }
    if (live)
    {
        Plugin::IAudioPlugin* instance = plugin->GetValue();
        auto* presetsMenu = new GUI::CMenu("Presets");
        int fileItems = 0;
        if (instance->GetPresetFileLoader())
        {
            AddMenuItem(*presetsMenu, "Load Preset...", &CLoadAudioPluginAction::LoadPresetFile);
            ++fileItems;
        }
        if (instance->GetPresetFileSaver())
        {
            AddMenuItem(*presetsMenu, "Save Preset As...", &CLoadAudioPluginAction::SavePresetFileAs);
            ++fileItems;
        }
        Containers::IVector<Plugin::IPreset>* presets = instance->GetFactoryPresets();
        // A missing list and a negative count are both treated as no presets.
        const int presetCount = presets ? std::max(presets->GetCount(), 0) : 0;
        // The separator is added only when there are entries on both sides of it.
        if (fileItems > 0 && presetCount > 0)
            presetsMenu->AddSeparator();
        if (presets)
        {
            GUI::IMenu* group = nullptr;
            const int listed = std::min(presetCount, MaxListed);
            for (int i = 0; i < listed; ++i)
            {
                // Empty entries are skipped. The item keeps the bare preset pointer, so the
                // plug-in's preset list must stay as it is while the menu is open.
                Plugin::IPreset* preset = presets->GetAt(i);
                if (!preset)
                    continue;
                GUI::IMenu* target = nullptr;
                AddGroupedMenuItem(*presetsMenu, MakeItem(preset->GetName(), [preset] { preset->Load(); }), group,
                                   presetCount > GroupSize ? GroupSize : 0, target);
            }
        }
        const int presetsIndex = menu.AddSubMenu(presetsMenu, 1);
        // The submenu is always added for a running plug-in, but greyed out when it has neither
        // file commands nor presets.
        menu.SetItemEnabled(presetsIndex, presetCount > 0 || fileItems > 0);
        AddMenuItem(menu, "Cut", &CLoadAudioPluginAction::CutPlugin);
        if (enableCopyPaste)
            AddMenuItem(menu, "Copy", &CLoadAudioPluginAction::CopyToClipboard);
        if (objectFiles)
            AddMenuItem(menu, "Save As...", &CLoadAudioPluginAction::SaveObjectFileAs);
        if (showEditorParam)
            AddMenuItem(menu, "Center Editor", &CLoadAudioPluginAction::CenterEditor);
    }
    if (set)
        menu.AddSeparator();
    AddObjectFilesMenu(menu);
    AddMenuItem(menu, "Load VST...", &CLoadAudioPluginAction::LoadVSTFile);
    AddMenuItem(menu, "Load VST3...", &CLoadAudioPluginAction::LoadVST3File);
    if (enableCopyPaste)
    {
        const bool canPaste = CanPastePlugin();
        AddMenuItem(menu, "Paste", &CLoadAudioPluginAction::PasteFromClipboard, canPaste);
        // Pasting with the map needs a plug-in that can be pasted and a parameter map as well, so
        // it can be greyed out while plain Paste is available.
        if (mappingProperty)
            AddMenuItem(menu, "Paste with Map", &CLoadAudioPluginAction::PasteFromClipboardWithMap,
                        canPaste && CanPasteParamsMap());
    }
    if (set)
        AddMenuItem(menu, "Remove Plug-in", &CLoadAudioPluginAction::RemovePlugin);
    menu.AddSeparator();
    if (live)
    {
        if (mappingProperty && mappingIndex != -1)
            BuildParamsMenu(menu);
        if (midiRoutingProperty && mappingIndex != -1)
            BuildMIDIMenus(menu);
        AddMenuItem(menu, "Audio I/O...", &CLoadAudioPluginAction::EditAudioIO);
        AddMenuItem(menu, "Capture As Impulse", &CLoadAudioPluginAction::CaptureAsImpulse);
        BuildOversamplingMenu(menu);
        // The tick is the inverse of the option: an infinite tail means the plug-in is not
        // suspended on silence, so the item is ticked when the tail is not infinite.
        if (const auto* options = static_cast<const Plugin::IAudioProcessingOptions*>(
                slotValue.GetInterface(Plugin::IAudioProcessingOptions::InterfaceId)))
            AddMenuItem(menu, "Suspend On Silence", &CLoadAudioPluginAction::ToggleSuspendOnSilence, true,
                        !options->HasInfiniteTail());
        menu.AddSeparator();
        if (bypassItem >= 0 && GetProcessor())
            menu.SetItemChecked(bypassItem, GetProcessor()->IsBypassed());
        if (customNameString && nameString)
            AddMenuItem(menu, "Rename...", &CLoadAudioPluginAction::Rename);
        if (colorParams[0] && colorParams[1] && colorParams[2])
            AddMenuItem(menu, "Select Color...", &CLoadAudioPluginAction::SelectColor);
    }
    AddMenuItem(menu, "Track Undo", &CLoadAudioPluginAction::ToggleUndoTracking, true, undoTracking);
    if (live && GUI::IsThreadDpiAware())
        if (const auto* scaling =
                static_cast<const IPluginEditorScaling*>(slotValue.GetInterface(IPluginEditorScaling::InterfaceId)))
        {
            menu.AddSeparator();
            AddMenuItem(menu, "Auto Scale Plugin Window", &CLoadAudioPluginAction::ToggleAutoScale, true,
                        scaling->GetAutoScale());
        }
}

void CLoadAudioPluginAction::BuildParamsMenu(GUI::IMenu& menu)
{
    Plugin::IAudioProcessor* processor = GetProcessor();
    if (!processor)
        return;
    auto& params = processor->GetParams();
    const int n = params.GetCount();
    // Holds for each parameter the mapping table row that controls it, or -1. Only entries of this
    // slot with an index inside the parameter list count, and the first row wins: if rows 2 and 5
    // both control parameter 7, its item shows row 2.
    std::vector<int> controlOf(size_t(std::max(n, 0)), -1);
    bool hasMapping = false;
    if (const CParamsMappingTable* table = GetMappingTable())
        for (int row = 0; row < table->GetRowsCount(); ++row)
            for (const auto& entry : table->GetRow(row).entries)
                if (entry.pluginPropIndex == mappingIndex && entry.paramIndex >= 0 && entry.paramIndex < n &&
                    controlOf[size_t(entry.paramIndex)] == -1)
                {
                    controlOf[size_t(entry.paramIndex)] = row;
                    hasMapping = true;
                }
    auto* sub = new GUI::CMenu("Params Map");
    AddMenuItem(*sub, "Map All Params", &CLoadAudioPluginAction::MapAllParams);
    AddMenuItem(*sub, learnMode ? "Learn Mode (On)" : "Learn Mode (Off)", &CLoadAudioPluginAction::ToggleLearnMode, true,
                learnMode);
    AddMenuItem(*sub, "Reset All Assignments", &CLoadAudioPluginAction::ResetAllAssignments);
    sub->AddSeparator();
    GUI::IMenu* group = nullptr;
    const int listed = std::min(n, MaxListed);
    for (int p = 0; p < listed; ++p)
    {
        const Param* param = params.GetAt(p);
        // A missing parameter or name gives an empty text rather than no item, so each listed
        // parameter can still be picked for assignment.
        std::string text = param && param->GetInfo().GetName() ? param->GetInfo().GetName() : "";
        const int row = controlOf[size_t(p)];
        if (row != -1)
        {
            // A row with a known control shows that control's name, as in "Cutoff (Knob 1)"; a row
            // beyond the known controls, or with an empty place there, shows its number, as in
            // "Cutoff (Assign # 3)".
            if (row < int(mappingControls.size()) && mappingControls[size_t(row)])
            {
                const char* control = mappingControls[size_t(row)]->GetInfo().GetName();
                text += std::string(" (") + (control ? control : "") + ")";
            }
            else
                text += " (Assign # " + std::to_string(row) + ")";
        }
        GUI::IMenu* target = nullptr;
        const int index = AddGroupedMenuItem(*sub, MakeItem(text.c_str(), [this, p] { AssignParameterFromMenu(p); }),
                                             group, n > GroupSize ? GroupSize : 0, target);
        if (row != -1)
        {
            target->SetItemChecked(index, true);
            // The last entry of the submenu is the group that just received the item, because this
            // loop appends nothing but groups when grouping is on. Ticking it shows from outside
            // that a mapped parameter is within.
            if (target != sub)
                sub->SetItemChecked(sub->GetItemCount() - 1, true);
        }
    }
    if (n > MaxListed)
        sub->AddTextItem("More Params Available... Use learn!", nullptr);
    const int index = menu.AddSubMenu(sub, 1);
    menu.SetItemEnabled(index, n >= 1);
    // The tick covers all parameters of the plug-in, so a mapping on one beyond the listing limit
    // still shows here.
    menu.SetItemChecked(index, hasMapping);
}

void CLoadAudioPluginAction::BuildMIDIMenus(GUI::IMenu& menu)
{
    const auto* table = static_cast<const MIDI::CMIDIRoutingTable*>(
        midiRoutingProperty->GetValue().GetInterface(MIDI::CMIDIRoutingTable::ClassId));
    const int inputs = int(midiInputPorts.size());
    const int outputs = int(midiOutputPorts.size());
    // Each input port has 17 flags: index 0 stands for a connection on all channels, 1 to 16 for
    // single channels.
    std::vector<std::vector<bool>> channels(size_t(inputs), std::vector<bool>(17, false));
    std::vector<bool> inRouted(size_t(inputs), false), outRouted(size_t(outputs), false);
    // Without a routing table the loop does not run, and all ports appear as not routed.
    for (int i = 0; table && i < table->GetConnectionsCount(); ++i)
    {
        const auto& c = table->GetConnection(i);
        if (c.destinationType == 1 && c.destinationIndex == mappingIndex && c.sourceIndex >= 0 &&
            c.sourceIndex < inputs)
        {
            inRouted[size_t(c.sourceIndex)] = true;
            // A connection with a channel outside 0 to 16 still marks its port as routed, but
            // ticks no channel.
            if (c.channel >= 0 && c.channel <= 16)
                channels[size_t(c.sourceIndex)][size_t(c.channel)] = true;
        }
        if (c.sourceType == 1 && c.sourceIndex == mappingIndex && c.destinationIndex >= 0 && c.destinationIndex < outputs)
            outRouted[size_t(c.destinationIndex)] = true;
    }
    // For an empty list "any" is false and "all" is true; both are called only where there is at
    // least one port.
    auto any = [](const std::vector<bool>& v) { return std::find(v.begin(), v.end(), true) != v.end(); };
    auto all = [](const std::vector<bool>& v) { return std::find(v.begin(), v.end(), false) == v.end(); };
    auto add = [](GUI::IMenu& target, const std::string& text, std::function<void()> call, bool checked) {
        const int index = target.AddItem(MakeItem(text.c_str(), std::move(call)), 1, nullptr);
        target.SetItemChecked(index, checked);
    };
    if (inputs > 0)
    {
        auto* sub = new GUI::CMenu("MIDI Input");
        // Port -1 addresses all inputs at once, and channel 0 all channels of a port. "None" is
        // ticked when no input reaches this slot, "All Inputs" when each port has some connection,
        // on whatever channel.
        add(*sub, "None", [this] { DisconnectMIDIInput({-1, 0}); }, !any(inRouted));
        add(*sub, "All Inputs", [this] { ConnectMIDIInput({-1, 0}); }, all(inRouted));
        sub->AddSeparator();
        for (int i = 0; i < inputs; ++i)
        {
            auto* port = new GUI::CMenu(midiInputPorts[size_t(i)].c_str());
            add(*port, "None", [this, i] { DisconnectMIDIInput({i, 0}); }, !inRouted[size_t(i)]);
            // Only a connection made for all channels ticks this item; sixteen separate channel
            // connections do not.
            add(*port, "All Channels", [this, i] { ConnectMIDIInput({i, 0}); }, channels[size_t(i)][0]);
            port->AddSeparator();
            for (int c = 1; c <= 16; ++c)
            {
                // The state is captured when the menu is built, so choosing a ticked channel
                // disconnects it and choosing an unticked one connects it.
                const bool marked = channels[size_t(i)][size_t(c)];
                char text[32];
                std::snprintf(text, sizeof text, "Channel %d", c);
                add(*port, text,
                    [this, i, c, marked] {
                        if (marked)
                            DisconnectMIDIInput({i, c});
                        else
                            ConnectMIDIInput({i, c});
                    },
                    marked);
            }
            const int index = sub->AddSubMenu(port, 1);
            sub->SetItemChecked(index, inRouted[size_t(i)]);
        }
        const int index = menu.AddSubMenu(sub, 1);
        menu.SetItemChecked(index, any(inRouted));
    }
    if (outputs > 0)
    {
        auto* sub = new GUI::CMenu("MIDI Output");
        // Outputs are routed as whole ports, without a channel level; -1 again addresses all of
        // them.
        add(*sub, "None", [this] { DisconnectMIDIOutput(-1); }, !any(outRouted));
        add(*sub, "All Outputs", [this] { ConnectMIDIOutput(-1); }, all(outRouted));
        sub->AddSeparator();
        for (int o = 0; o < outputs; ++o)
        {
            const bool routed = outRouted[size_t(o)];
            add(*sub, midiOutputPorts[size_t(o)],
                [this, o, routed] {
                    if (routed)
                        DisconnectMIDIOutput(o);
                    else
                        ConnectMIDIOutput(o);
                },
                routed);
        }
        const int index = menu.AddSubMenu(sub, 1);
        menu.SetItemChecked(index, any(outRouted));
    }
}

void CLoadAudioPluginAction::BuildOversamplingMenu(GUI::IMenu& menu)
{
    const IAudioPluginPropertyValue* value = GetSlotValue();
    if (!value)
        return;
    const double rate = sampleRate->GetValue();
    const double ratio = value->GetOversamplingRatio();
    const int quality = value->GetOversamplingQuality();
    auto* sub = new GUI::CMenu("Oversampling");
    const struct
    {
        const char* pattern;
        int ratio;
    } ratios[] = {{"None (%.0f Hz)", 1}, {"2x (%.0f Hz)", 2}, {"4x (%.0f Hz)", 4}, {"8x (%.0f Hz)", 8}, {"16x (%.0f Hz)", 16}};
    for (const auto& entry : ratios)
    {
        // The label shows the resulting rate: at 48000 Hz the entry for 4 reads "4x (192000 Hz)".
        // The ratio is copied into a local because the item's call runs after the loop has ended.
        const int r = entry.ratio;
        const int index =
            sub->AddItem(MakeItem(Format(entry.pattern, rate * r).c_str(), [this, r] { SetOversamplingRatio(r); }), 1, nullptr);
        // The comparison is exact, so a stored ratio that is not in the list ticks none of the
        // entries.
        sub->SetItemChecked(index, ratio == double(r));
    }
    sub->AddSeparator();
    const char* qualities[] = {"Fast Oversampling", "Normal Quality", "Best Quality"};
    // The position in the list is the quality value itself, so the order of the names must match
    // the values 0 to 2 that SetOversamplingQuality receives.
    for (int q = 0; q < 3; ++q)
    {
        const int index = sub->AddItem(MakeItem(qualities[q], [this, q] { SetOversamplingQuality(q); }), 1, nullptr);
        sub->SetItemChecked(index, quality == q);
    }
    const int index = menu.AddSubMenu(sub, 1);
    // The submenu is ticked for any ratio other than 1, including one that matches no entry; the
    // quality has no influence on it.
    menu.SetItemChecked(index, ratio != 1.0);
}

} // namespace Velmo::Audio::PluginHost

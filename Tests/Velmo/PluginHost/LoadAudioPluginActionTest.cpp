// The slot action of a hosted plug-in, driven as a skin drives it: connected to a model of
// params, strings and custom properties, run through its menu with the test answerer playing
// the user (menus, file dialogs, message boxes), and fed hosted parameter events from any
// thread through a manual application invoker.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeAudioPlugin.h"
#include "FakeModelConnect.h"
#include "FakePluginEditor.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Shell/KnownFolders.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/ManualThreadInvoker.h"
#include "Support/MenuText.h"
#include "Support/TemporaryFolder.h"
#include "VST2TestModules.h"
#include "VST3TestModules.h"
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Audio/PluginHost/PluginEditorScaling.h"
#include "Velmo/Audio/PluginHost/PluginEditorWidget.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/Audio/PluginHost/PluginIOWindow.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUIWidgets/GUISysControls.h"
#include "Velmo/DataModel/Objects/ModelTypedValueSerializer.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/GUI/PopupMenu.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/Win32TestHelpers.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/ObjectClipboard.h"
#include "Velmo/System/Clipboard.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Tests
{
namespace
{

namespace fs = std::filesystem;
using Audio::PluginHost::CBuiltInPluginPropertyValue;
using Audio::PluginHost::CLoadAudioPluginAction;
using Audio::PluginHost::CLoadAudioPluginActionFactory;
using Audio::PluginHost::CParamsMappingTable;
using DataModel::Objects::CParamInfo;
using Win32::ModalAnswer;
using Win32::ModalKind;
using Win32::ModalRequest;

// ---------------------------------------------------------------------------------------------
// A hosted plug-in with thread-safe parameters "P0".."Pn" (range 0..1).

class CParamsProcessor : public CFakeAudioProcessor
{
public:
    // Each parameter gets the range 0 to 1 with default 0 and its index in its name, so index 1 is
    // the "P1" that messages and menus show.
    explicit CParamsProcessor(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>();
            param->GetInfo() = CParamInfo(2, 0.0, 1.0, 0.0, ("P" + std::to_string(i)).c_str());
            list.params.push_back(std::move(param));
        }
    }
    const Params& GetParams() const override { return list; }
    Params& GetParams() override { return list; }
    // Gives the concrete parameter, which the tests need in order to begin and end captures and
    // fire its events. The index is not checked.
    DataModel::Objects::CMTCaptureParam& At(int i) { return *list.params[size_t(i)]; }

private:
    // Owns the parameters through pointers, so references taken with At stay valid as long as the
    // processor lives.
    struct CList : Params
    {
        int GetCount() const override { return int(params.size()); }
        const DataModel::ICaptureParam* GetAt(int i) const override { return params[size_t(i)].get(); }
        DataModel::ICaptureParam* GetAt(int i) override { return params[size_t(i)].get(); }
        std::vector<std::unique_ptr<DataModel::Objects::CMTCaptureParam>> params;
    };
    CList list;
};

class CParamsPlugin : public CFakeAudioPlugin
{
public:
    explicit CParamsPlugin(int count) : params(count) {}
    Audio::Plugin::IAudioProcessor* GetAudioProcessor() override { return &params; }
    CParamsProcessor params;
};

// A built-in value holding a new CParamsPlugin; `plugin` receives it.
std::unique_ptr<CBuiltInPluginPropertyValue> MakeBuiltIn(int count, CParamsPlugin** plugin = nullptr)
{
    auto value = std::make_unique<CBuiltInPluginPropertyValue>();
    // The raw pointer is handed to the value and not deleted here. The pointer given back through
    // `plugin` can be used only while some value or slot still holds the instance.
    auto* instance = new CParamsPlugin(count);
    value->SetPlugin(instance, CFakeAudioPlugin::ClassId);
    if (plugin)
        *plugin = instance;
    return value;
}

// A mapper that answers positions beyond the range: the action must keep controls inside it.
class CWildMapper : public DataModel::Objects::IParamPositionMapper
{
public:
    double ValueToPosition(double value) const override { return value; }
    // Maps 0..1 onto -1..3: position 0.9 gives 2.6 and 0.1 gives -0.6, both outside a control
    // whose range is 0 to 1.
    double PositionToValue(double position) const override { return position * 4.0 - 1.0; }
    IParamPositionMapper* Clone() const override { return new CWildMapper; }
};

// ---------------------------------------------------------------------------------------------
// The skin's objects, by id.

struct SModel : SFakeModelConnect
{
    // Work posted by the action waits here until a test calls RunPending, which lets a test look
    // at the state before and after the posted part of an event.
    CManualThreadInvoker invoker;
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> params;
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureString>> strings;
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureCustomProperty>> properties;

    System::IThreadInvoker* GetThreadInvoker() override { return &invoker; }

    // Makes a param with range 0 to `max` and registers it under both its writable and its
    // read-only interface. The reference stays valid because the vector holds pointers, not the
    // params themselves.
    DataModel::Objects::CCaptureParam& Param(const std::string& id, double value = 0.0, double max = 1.0)
    {
        params.push_back(std::make_unique<DataModel::Objects::CCaptureParam>());
        params.back()->GetInfo() = CParamInfo(2, 0.0, max, 0.0, id.c_str());
        params.back()->SetValue(value);
        Add<DataModel::ICaptureParam, DataModel::IConstCaptureParam>(id.c_str(), params.back().get());
        return *params.back();
    }
    DataModel::Objects::CCaptureString& String(const std::string& id, const char* defaultText = "")
    {
        strings.push_back(std::make_unique<DataModel::Objects::CCaptureString>(defaultText));
        // The default text is stored as well as shown, so that a control's name can be put back
        // after a mapping renamed it: "Macro 1" becomes "P1" and later "Macro 1" again.
        strings.back()->GetInfo().SetDefaultValue(defaultText);
        Add<DataModel::ICaptureString, DataModel::IConstCaptureString>(id.c_str(), strings.back().get());
        return *strings.back();
    }
    DataModel::Objects::CCaptureCustomProperty& Property(const std::string& id)
    {
        properties.push_back(std::make_unique<DataModel::Objects::CCaptureCustomProperty>(nullptr));
        // Assembled by hand because a slot also needs the serializer interface, through which the
        // object is saved to files. The last argument is 0 for the property, which the model owns,
        // and 1 for the serializer, which is created here for the object to own.
        auto* object = new Runtime::CDynamicObject();
        object->AddInterface<DataModel::ICaptureCustomProperty>(properties.back().get(), 0);
        object->AddInterface<DataModel::IConstCaptureCustomProperty>(properties.back().get(), 0);
        object->AddInterface<Serialization::IValueSerialize>(
            new DataModel::ModelTypedValueSerializer<DataModel::IConstCaptureCustomProperty>(*properties.back()), 1);
        // Registering an id a second time replaces the object found under it, while the earlier
        // property stays alive in `properties`, so references to it remain usable.
        objects[id].reset(object);
        return *properties.back();
    }
    void Widget(GUI::IWidget* widget)
    {
        auto* object = new Runtime::CDynamicObject();
        // Ownership 0 leaves the widget with the caller. SSlot passes the address of a member,
        // which must not be deleted through the object.
        object->AddInterface(new Core::TOwnership<GUI::IWidget>(widget, 0), DataModel::InterfaceIds::Widget);
        objects["velmoUI.widget"].reset(object);
    }
};

struct CHostWidget : GUI::CWidget
{
    bool CreateAsChild(GUI::IWidget& parent) override { return CreateChildWindow(parent.GetNativeHandle(), false, false, 0); }
};

// The positions of the item with these labels (outer menu first) in a tracked menu's text.
std::vector<int> MenuPath(const std::string& text, const std::vector<std::string>& labels)
{
    // Walks the menu text line by line, two spaces of indent per level, and counts the items of
    // each level. In the menu of a missing plug-in, "Remove Plug-in" follows More Info,
    // Relocate..., Bypass, a separator, two load items and two paste items, so its path is {8}.
    // Separators count as positions too.
    std::vector<int> positions;
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        // A blank line has no character other than spaces, so the search gives npos and the line's
        // size is used instead.
        const size_t spaces = std::min(line.find_first_not_of(' '), line.size());
        const size_t depth = spaces / 2;
        std::string label = line.substr(spaces);
        const std::string greyed = " (greyed)";
        // Greyed items are matched by their plain label, so a test need not know whether an item
        // is enabled to find its position.
        if (label.size() > greyed.size() && label.compare(label.size() - greyed.size(), greyed.size(), greyed) == 0)
            label.resize(label.size() - greyed.size());
        // Going back to an outer level cuts off the deeper counters, and entering a submenu adds
        // one at -1. The increment below then makes the first item of every submenu 0, however
        // many items an earlier submenu had.
        positions.resize(depth + 1, -1);
        names.resize(depth + 1);
        ++positions[depth];
        names[depth] = label;
        // The whole chain of labels must match, so an item of the same name in another submenu is
        // passed over. Of two equal chains the first one wins.
        if (depth + 1 == labels.size() && names == labels)
            return positions;
    }
    // An empty path means that the label was not found. The Menu step turns it into Cancel.
    return {};
}

// Plays the user: each modal element takes the next scripted answer (Cancel when none is
// left) and is recorded as "<kind>: <text>".
struct SUser
{
    using Step = std::function<ModalAnswer(const ModalRequest&)>;
    std::deque<Step> steps;
    std::vector<std::string> seen;

    // Installs itself as the answerer for the whole process and captures `this`, so a user must
    // not be moved or copied, and the tests keep it in a block of its own. The destructor takes
    // the answerer away again.
    SUser()
    {
        Win32::Testing::SetModalAnswerer([this](const ModalRequest& request) {
            // Indexed by the numeric value of the kind, so the order of the names has to follow
            // the order of ModalKind.
            static const char* kinds[] = {"box", "menu", "open", "save", "folder", "colour", "window"};
            seen.push_back(std::string(kinds[int(request.kind)]) + ": " + request.text);
            if (steps.empty())
                return ModalAnswer{};
            // Taken off the queue before it runs, because a step may itself open something modal,
            // which must then get the next step and not this one again.
            Step step = std::move(steps.front());
            steps.pop_front();
            return step(request);
        });
    }
    ~SUser() { Win32::Testing::SetModalAnswerer(nullptr); }
    SUser& Menu(std::vector<std::string> labels)
    {
        // The labels are looked up when the menu is shown, not when the step is queued, since the
        // menu does not exist before Execute. A label that the menu lacks cancels it, and the test
        // then fails at its next check.
        steps.push_back([labels](const ModalRequest& request) {
            ModalAnswer answer;
            answer.menuPath = MenuPath(request.text, labels);
            answer.action = answer.menuPath.empty() ? ModalAnswer::Action::Cancel : ModalAnswer::Action::Choose;
            return answer;
        });
        return *this;
    }
    SUser& File(std::string path)
    {
        steps.push_back([path](const ModalRequest&) {
            ModalAnswer answer;
            answer.action = ModalAnswer::Action::Choose;
            answer.path = path;
            return answer;
        });
        return *this;
    }
    SUser& Ok()
    {
        steps.push_back([](const ModalRequest&) {
            ModalAnswer answer;
            answer.action = ModalAnswer::Action::Choose;
            answer.choice = Win32::IDOK;
            return answer;
        });
        return *this;
    }
    // The last menu shown, without its kind.
    std::string LastMenu() const
    {
        // Searched from the end because file dialogs and message boxes may have been recorded
        // after the menu. The first 6 characters are the "menu: " prefix.
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->compare(0, 6, "menu: ") == 0)
                return it->substr(6);
        return {};
    }
};

// One slot with its companions, two mapping controls and the mapping table; the action is
// made from `extra` attributes on top of the usual ones.
struct SSlot
{
    // The members below are built in the order of their declaration, and the references call into
    // the model, so the model has to stay first.
    SModel model;
    CoreUtilities::CMemMessageLog log;
    // The 3 at the end of this id is the slot number that turns up as the first number of the
    // mapping entries throughout the tests, as in {3, 1} for P1 of this slot.
    DataModel::Objects::CCaptureCustomProperty& slot = model.Property("dsp.input_property3");
    DataModel::Objects::CCaptureCustomProperty& map = model.Property("params_map");
    DataModel::Objects::CCaptureParam& alive = model.Param("alive", 1.0);
    // The wider maximum makes room for 44100, which the default range of 0 to 1 would not hold.
    DataModel::Objects::CCaptureParam& rate = model.Param("dsp.sample_rate", 44100.0, 1e6);
    DataModel::Objects::CCaptureString& name = model.String("name");
    DataModel::Objects::CCaptureString& custom = model.String("custom");
    DataModel::Objects::CCaptureString& message = model.String("message");
    DataModel::Objects::CCaptureParam& loaded = model.Param("loaded");
    DataModel::Objects::CCaptureParam& error = model.Param("error");
    DataModel::Objects::CCaptureParam& bypass = model.Param("bypass");
    // Starts at 0.25 while its default is set to 0.5 in the constructor, so that a reset of the
    // colour shows as a change.
    DataModel::Objects::CCaptureParam& red = model.Param("color.r", 0.25);
    DataModel::Objects::CCaptureParam& control0 = model.Param("Macro 1");
    DataModel::Objects::CCaptureParam& control1 = model.Param("Macro 2");
    DataModel::Objects::CCaptureString& name0 = model.String("macro1.name", "Macro 1");
    DataModel::Objects::CCaptureString& name1 = model.String("macro2.name", "Macro 2");
    GUI::CFrameWindow frame;
    CHostWidget widget;
    // The GUI's model lock and change command, as the skin GUI hands them to its slot actions.
    System::CCriticalSection modelLock;
    struct SChanges : Core::ICommand
    {
        // Atomic because a change is reported on the thread that makes it, which in the threaded
        // tests is not the one reading the count.
        std::atomic<int> count{0};
        void Execute() override { ++count; }
    } changes;
    std::unique_ptr<CLoadAudioPluginAction> action;

    explicit SSlot(const std::map<std::string, std::string>& extra = {}, bool withWidget = false,
                   Audio::PluginHost::GenericPluginEditorMaker makeGeneric = {})
    {
        red.GetInfo() = CParamInfo(2, 0.0, 1.0, 0.5, "Red");
        model.Param("color.g");
        model.Param("color.b");
        // The property starts with an empty table, because Table() uses the interface it gets from
        // the value without checking it for null.
        map.SetValue(CParamsMappingTable());
        // The loaders for both module formats travel as metadata of the slot property, which takes
        // them over with the 1. They belong to the slot and not to the action.
        auto* loaders = new DataModel::Objects::CNamedObjectsFactoryAggregate();
        Audio::VSTHost::RegisterVST2Loaders(*loaders);
        Audio::VST3Host::RegisterVST3Loaders(*loaders);
        slot.GetInfo().TakeMetadata(loaders, 1);
        // Real windows are made on request, for tests that run menus and editors. If either cannot
        // be created, no widget is registered and the slot works without one.
        if (withWidget && frame.Create(nullptr) && widget.CreateChildWindow(frame.GetNativeHandle(), false, false, 0))
            model.Widget(&widget);
        std::map<std::string, std::string> given = {
            {"plugin_property_id", "dsp.input_property3"}, {"plugin_name_string_id", "name"},
            {"plugin_custom_name_string_id", "custom"}, {"plugin_error_param_id", "error"},
            {"plugin_loaded_param_id", "loaded"}, {"plugin_bypass_param_id", "bypass"},
            {"plugin_color_id", "color"}, {"param_mapping_property_id", "params_map"},
            {"message_string_id", "message"}, {"mapping_parameters_ids", "Macro 1;Macro 2"},
            {"mapping_parameters_names_strings_ids", "macro1.name;macro2.name"}};
        // The caller's attributes replace the usual ones of the same name, so a test can, for
        // instance, point the slot id at nothing.
        for (const auto& [key, value] : extra)
            given[key] = value;
        Containers::CNamedAttributes attributes;
        for (const auto& [key, value] : given)
            attributes.SetValue(key.c_str(), value.c_str());
        CLoadAudioPluginActionFactory factory(&modelLock, &changes, std::move(makeGeneric));
        action.reset(dynamic_cast<CLoadAudioPluginAction*>(factory.CreateAction(attributes)));
        action->SetMessageLog(&log);
    }
    // The order matters. The action lets go of the model's objects first and is then destroyed,
    // and the work it had posted runs while the model still exists. The child window goes before
    // its frame.
    ~SSlot()
    {
        if (action)
            action->Disconnect();
        action.reset();
        model.invoker.RunPending();
        if (widget.GetNativeHandle())
            Win32::DestroyWindow(widget.GetNativeHandle());
        if (frame.GetNativeHandle())
            Win32::DestroyWindow(frame.GetNativeHandle());
    }
    const CParamsMappingTable& Table() const
    {
        // Fetched anew on each call, as the action may put another table into the property at any
        // change.
        return *static_cast<const CParamsMappingTable*>(map.GetValue().GetInterface(CParamsMappingTable::ClassId));
    }
    // The (slot, param) entries of each row.
    std::vector<std::vector<std::pair<int, int>>> Rows() const
    {
        // A row stands for one control, in the order of mapping_parameters_ids. A control without
        // an assignment keeps an empty row, so the row number goes on naming the control.
        std::vector<std::vector<std::pair<int, int>>> rows;
        for (int r = 0; r < Table().GetRowsCount(); ++r)
        {
            rows.emplace_back();
            for (const auto& entry : Table().GetRow(r).entries)
                rows.back().emplace_back(entry.pluginPropIndex, entry.paramIndex);
        }
        return rows;
    }
    std::string Messages() const
    {
        std::string text;
        // Joined into one line with " | " so that a test can search all the entries at once and
        // print them when an assertion fails.
        for (const auto& entry : log.GetEntries())
            text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    }
};

using Rows = std::vector<std::vector<std::pair<int, int>>>;

// ---------------------------------------------------------------------------------------------

TEST(LoadAudioPluginAction, ConnectFindsItsObjectsAndTakesTheMappingIndexFromTheSlotId)
{
    struct Case
    {
        const char* slotId;
        const char* index;
        int expected;
    };
    // Without an index attribute the digits that end the slot id are taken: "dsp.input_property3"
    // gives 3. An explicit "5" wins over that 3, and an id without digits at its end gives -1.
    for (const Case c : {Case{"dsp.input_property3", nullptr, 3}, Case{"dsp.input_property3", "5", 5},
                         Case{"slot", nullptr, -1}, Case{"dsp.input_property", nullptr, -1}})
    {
        SSlot s(std::map<std::string, std::string>{{"plugin_property_id", c.slotId}});
        // For the usual id this replaces the object registered by SSlot, and for the others it
        // creates the slot that the action is told to look for.
        s.model.Property(c.slotId);
        if (c.index)
        {
            Containers::CNamedAttributes attributes;
            attributes.SetValue("plugin_property_id", c.slotId);
            attributes.SetValue("plugin_param_mapping_index", c.index);
            // Built from two attributes alone, without a model lock or change command, which shows
            // that neither the companions nor these two are needed to connect.
            s.action = std::make_unique<CLoadAudioPluginAction>(attributes, nullptr, nullptr);
        }
        EXPECT_TRUE(s.action->Connect(s.model)) << c.slotId;
        EXPECT_EQ(s.action->GetMappingIndex(), c.expected) << c.slotId;
    }

    // "alive" and the slot are required; a missing object is reported by its id.
    SSlot s(std::map<std::string, std::string>{{"plugin_property_id", "nowhere"}, {"plugin_bypass_param_id", "custom"}});
    // Both required objects are now missing, and the bypass id names a string where a param is
    // expected. One failed Connect has to report all three, so it may not stop at the first.
    s.model.objects.erase("alive");
    EXPECT_FALSE(s.action->Connect(s.model));
    EXPECT_NE(s.Messages().find("nowhere: Unknown identifier (object does not exist)."), std::string::npos);
    EXPECT_NE(s.Messages().find("alive: Unknown identifier (object does not exist)."), std::string::npos);
    EXPECT_NE(s.Messages().find("custom: Unknown object identifier (wrong object type)."), std::string::npos);
}

// Takes one slot through its states in turn: empty, running, shared copy, missing, running again
// and removed. After each change the companion strings and params are compared, since a skin sees
// nothing else of the slot.
TEST(LoadAudioPluginAction, TheSlotShowsEmptyRunningAndMissingStatesAndRemovalResetsItsCompanions)
{
    SSlot s;
    ASSERT_TRUE(s.action->Connect(s.model));
    EXPECT_STREQ(s.name.GetValue(), "No Plug-in");
    EXPECT_EQ(s.loaded.GetValue(), 0.0);
    EXPECT_EQ(s.error.GetValue(), 0.0);

    CParamsPlugin* plugin = nullptr;
    // The temporary value dies at the end of this statement. The instance lives on in the slot,
    // which is why `plugin` can still be used below.
    s.slot.SetValue(*MakeBuiltIn(2, &plugin));
    EXPECT_STREQ(s.name.GetValue(), "Fake Gain");
    EXPECT_EQ(s.loaded.GetValue(), 1.0);
    ASSERT_NE(s.action->GetHeldPlugin(), nullptr);
    EXPECT_EQ(s.action->GetHeldPlugin()->GetValue(), plugin);
    // A custom name takes the place of the plug-in's own name at once, without a new value in the
    // slot.
    s.custom.SetValue("Lead");
    EXPECT_STREQ(s.name.GetValue(), "Lead");

    // A copy sharing the instance changes nothing; the processor's bypass reaches the param.
    plugin->params.bypassed = true;
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy(s.slot.GetValue().Clone());
    s.slot.SetValue(*copy);
    // The action recognises the instance it already holds and does not set itself up again, so the
    // param still reads 0 although the processor is bypassed.
    EXPECT_EQ(s.bypass.GetValue(), 0.0);
    EXPECT_EQ(s.action->GetHeldPlugin()->GetValue(), plugin);

    // A hosted value without instance is the missing state.
    CBuiltInPluginPropertyValue missing;
    // An unknown class id makes LoadPlugin fail, but the value still says that a plug-in belongs
    // here. That is what separates the missing state, with its error param at 1, from an empty
    // slot.
    EXPECT_FALSE(missing.LoadPlugin("{00000000-0000-0000-0000-000000000000}"));
    s.slot.SetValue(missing);
    EXPECT_EQ(s.action->GetHeldPlugin(), nullptr);
    EXPECT_STREQ(s.name.GetValue(), "Plug-In Missing!");
    EXPECT_EQ(s.loaded.GetValue(), 0.0);
    EXPECT_EQ(s.error.GetValue(), 1.0);

    // Removal: custom name cleared, colour back to its default, assignments gone, bypass kept.
    s.slot.SetValue(*MakeBuiltIn(2));
    // Assigns P1 to the first control, so that the removal has an assignment to clear.
    ASSERT_TRUE(s.action->SetAssignment(1));
    s.bypass.SetValue(1.0);
    s.action->RemovePlugin();
    EXPECT_STREQ(s.custom.GetValue(), "");
    EXPECT_EQ(s.red.GetValue(), 0.5);
    // One row without entries, not a table without rows: the entry is taken out and the row of the
    // control stays.
    EXPECT_EQ(s.Rows(), (Rows{{}}));
    EXPECT_EQ(s.bypass.GetValue(), 1.0);
    EXPECT_STREQ(s.name.GetValue(), "No Plug-in");
    EXPECT_EQ(s.action->GetHeldPlugin(), nullptr);
}

TEST(LoadAudioPluginAction, LearnMapsATouchedParameterToTheNextFreeControlAndMirrorsGestures)
{
    SSlot s;
    ASSERT_TRUE(s.action->Connect(s.model));
    CParamsPlugin* plugin = nullptr;
    s.slot.SetValue(*MakeBuiltIn(3, &plugin));
    // Set before learning starts, so the first control has to pick this position up at the moment
    // of mapping and not from a later change.
    plugin->params.At(1).SetValue(0.75);
    s.action->ToggleLearnMode();
    ASSERT_EQ(s.action->GetLearnersCount(), 3);
    CParamsProcessor& p = plugin->params;

    // Touching P1 maps it to the first control, set to P1's position, with a message.
    p.At(1).BeginCapture();
    s.model.invoker.RunPending();
    // The entry reads slot 3, parameter 1, and its row 0 is the first control.
    EXPECT_EQ(s.Rows(), (Rows{{{3, 1}}}));
    EXPECT_DOUBLE_EQ(s.control0.GetValue(), 0.75);
    EXPECT_STREQ(s.message.GetValue(), "P1 mapped to Macro 1");
    EXPECT_STREQ(s.name0.GetValue(), "P1");
    // A mapped parameter is disarmed, so that touching it again moves its control instead of
    // mapping it once more.
    EXPECT_FALSE(s.action->IsLearnerArmed(1));
    EXPECT_EQ(s.action->GetMappedParametersCount(), 1);

    // The control follows P1 during its gesture only.
    p.At(1).SetValue(0.5);
    s.model.invoker.RunPending();
    EXPECT_DOUBLE_EQ(s.control0.GetValue(), 0.5);
    p.At(1).EndCapture();
    // This change comes after the gesture has ended, so the control stays at 0.5 and does not go
    // to 0.25.
    p.At(1).SetValue(0.25);
    s.model.invoker.RunPending();
    EXPECT_DOUBLE_EQ(s.control0.GetValue(), 0.5);

    // P2 takes the second control; P0 finds none left and stays armed.
    p.At(2).BeginCapture();
    p.At(2).EndCapture();
    p.At(0).BeginCapture();
    p.At(0).EndCapture();
    s.model.invoker.RunPending();
    EXPECT_EQ(s.Rows(), (Rows{{{3, 1}}, {{3, 2}}}));
    EXPECT_STREQ(s.message.GetValue(), "Mapping failed: no control available.");
    EXPECT_TRUE(s.action->IsLearnerArmed(0));

    // Assigning a mapped parameter again removes it and gives the control its name back.
    EXPECT_TRUE(s.action->SetAssignment(1));
    // The first row is emptied but kept. Removing it would shift the entry of P2 to the first
    // control.
    EXPECT_EQ(s.Rows(), (Rows{{}, {{3, 2}}}));
    EXPECT_STREQ(s.name0.GetValue(), "Macro 1");
    // Learn mode is still on, so the freed parameter is armed again and could be mapped by its
    // next touch.
    EXPECT_TRUE(s.action->IsLearnerArmed(1));

    // Releasing the plug-in ends learn mode.
    s.action->RemovePlugin();
    // The learners watch parameters of the released plug-in, so learn mode has to go with it. The
    // mirrors of mapped parameters go too.
    EXPECT_FALSE(s.action->IsLearning());
    EXPECT_EQ(s.action->GetLearnersCount(), 0);
    EXPECT_EQ(s.action->GetMappedParametersCount(), 0);
}

TEST(LoadAudioPluginAction, MirroredControlsStayInsideTheirRange)
{
    struct Case
    {
        double min, max, source;
        bool wildMapper;
        // The source is placed within the entry's range and cut to 0..1. For 0.25 to 0.5, the
        // value 0.375 lies halfway and gives 0.5, while 1.0 would give 3 and is cut to 1. The
        // empty range 0.3 to 0.3 cannot be divided by and gives 0.3. The wild mapper turns 0.9
        // into 2.6 and 0.1 into -0.6, which are cut to 1 and 0.
        double expected;
    };
    // Entry ranges narrower than the gesture, an empty range (its min), a mapper answering
    // values beyond the control's range.
    for (const Case c : {Case{0.25, 0.5, 1.0, false, 1.0}, Case{0.25, 0.5, 0.0, false, 0.0},
                         Case{0.25, 0.5, 0.375, false, 0.5}, Case{0.3, 0.3, 0.9, false, 0.3},
                         Case{0.0, 1.0, 0.9, true, 1.0}, Case{0.0, 1.0, 0.1, true, 0.0}})
    {
        SSlot s;
        ASSERT_TRUE(s.action->Connect(s.model));
        CParamsPlugin* plugin = nullptr;
        s.slot.SetValue(*MakeBuiltIn(1, &plugin));
        // None of the cases uses 0.6 as its source, so setting the source below is a real change
        // in each of them.
        plugin->params.At(0).SetValue(0.6);
        if (c.wildMapper)
            s.control0.GetInfo().SetPositionMapper(new CWildMapper, 1);
        // A start value that no case expects, so a control that was not moved cannot pass by
        // chance.
        s.control0.SetValue(0.125);
        CParamsMappingTable table(1);
        table.GetRow(0).entries.push_back({3, 0, c.min, c.max});
        s.map.SetValue(table);
        ASSERT_EQ(s.action->GetMappedParametersCount(), 1);
        auto& source = plugin->params.At(0);
        source.BeginCapture();
        source.SetValue(c.source);
        s.model.invoker.RunPending();
        EXPECT_DOUBLE_EQ(s.control0.GetValue(), c.expected) << c.min << " " << c.max << " " << c.source;
        source.EndCapture();
        s.model.invoker.RunPending();
        // The control's own capture has to end with the gesture, or it would stay in a grip that
        // nobody releases.
        EXPECT_FALSE(s.control0.IsCapturing());
    }
}

// A copy places several formats side by side: the plug-in itself, its name and, if there are
// assignments, the list of its mapped parameters. The test reads each back on its own.
TEST(LoadAudioPluginAction, CopyPutsTheSlotOnTheClipboardWithItsMappedParametersWhenThereAreSome)
{
    SSlot s;
    ASSERT_TRUE(s.action->Connect(s.model));
    s.slot.SetValue(*MakeBuiltIn(3));
    s.custom.SetValue("Lead");
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    Serialization::CObjectClipboard board(clipboard);

    s.action->CopyToClipboard();
    EXPECT_TRUE(board.HasObjectFor(Audio::PluginHost::IAudioPluginPropertyValue::InterfaceId,
                                   Audio::PluginHost::IAudioPluginPropertyValue::InterfaceId));
    // Nothing is mapped yet, so no list is written, and pasting with a map is not offered.
    EXPECT_FALSE(s.action->CanPasteParamsMap());
    Core::CCharString format;
    ASSERT_TRUE(Serialization::MakeClipboardFormatName("PluginName", CLoadAudioPluginAction::PluginNameClipboardType,
                                                      format));
    std::unique_ptr<Core::IConstBuffer> nameData(clipboard->GetData(format.GetCString()));
    ASSERT_TRUE(nameData);
    // The length 5 takes in the terminating zero, which is part of the data on the clipboard.
    EXPECT_EQ(std::string(static_cast<const char*>(nameData->GetData()), size_t(nameData->GetSize())),
              std::string("Lead", 5));

    // Entries of other slots and negative indexes are not listed.
    CParamsMappingTable table(3);
    // Of these entries, {4, 1} belongs to slot 4 and {3, -1} names no parameter. What remains is 2
    // from the first row and 0 from the third, in the order of the rows.
    table.GetRow(0).entries = {{3, 2, 0.0, 1.0}, {4, 1, 0.0, 1.0}};
    table.GetRow(1).entries = {{3, -1, 0.0, 1.0}};
    table.GetRow(2).entries = {{3, 0, 0.0, 1.0}};
    s.map.SetValue(table);
    s.action->CopyToClipboard();
    EXPECT_TRUE(s.action->CanPasteParamsMap());
    std::list<int> pasted;
    Serialization::TStdContainerDeSerializer<int> reader(pasted, "item");
    ASSERT_TRUE(board.PasteObject(reader, "PluginParamsMap", nullptr));
    EXPECT_EQ(pasted, (std::list<int>{2, 0}));
}

TEST(LoadAudioPluginAction, TheMenuShowsMappingsMIDIRoutesAndOversamplingOfARunningPlugin)
{
    SSlot s(std::map<std::string, std::string>{{"midi_routing_property_id", "midi_map"},
                                               {"midi_input_ports", "In A;In B"}, {"midi_output_ports", "Out"}});
    auto& midi = s.model.Property("midi_map");
    ASSERT_TRUE(s.action->Connect(s.model));
    s.slot.SetValue(*MakeBuiltIn(2));
    // The parameter sits in row 5, and the menu shows that row number as it is, counted from 0, in
    // "(Assign # 5)". P0 stays unchecked because its entry belongs to slot 4.
    CParamsMappingTable table(6);
    table.GetRow(5).entries = {{3, 1, 0.0, 1.0}};
    table.GetRow(0).entries = {{4, 0, 0.0, 1.0}};
    s.map.SetValue(table);

    // Routes: all inputs, then channel 5 of "In A" alone, and the output.
    s.action->ConnectMIDIInput({-1, 0});
    s.action->ConnectMIDIInput({0, 5});
    s.action->ConnectMIDIOutput(0);
    const auto& routes = *static_cast<const Audio::MIDI::CMIDIRoutingTable*>(
        midi.GetValue().GetInterface(Audio::MIDI::CMIDIRoutingTable::ClassId));
    ASSERT_EQ(routes.GetConnectionsCount(), 3);
    // Choosing one channel of "In A" replaces that port's route for all channels, while "In B"
    // keeps channel 0. In these routes 1 followed by 3 is this slot, and 0 followed by a number is
    // a port, so the third route runs the other way, from the slot to the output.
    EXPECT_EQ(routes.GetConnection(0), (Audio::MIDI::CMIDIRoutingTable::MIDIConnection{0, 0, 1, 3, 5}));
    EXPECT_EQ(routes.GetConnection(1), (Audio::MIDI::CMIDIRoutingTable::MIDIConnection{0, 1, 1, 3, 0}));
    EXPECT_EQ(routes.GetConnection(2), (Audio::MIDI::CMIDIRoutingTable::MIDIConnection{1, 3, 0, 0, 0}));

    GUI::CPopupMenu menu;
    s.action->BuildMenu(menu);
    const std::string text = DescribeMenu(menu.GetNativeHandle());
    EXPECT_NE(text.find("*Params Map/[Map All Params Learn Mode (Off) Reset All Assignments | P0 *P1 (Assign # 5)]"),
              std::string::npos)
        << text;
    std::string channels;
    // Builds the sixteen channel items as the menu text shows them, with the star of a checked
    // item at channel 5.
    for (int c = 1; c <= 16; ++c)
        channels += std::string(c == 5 ? " *" : " ") + "Channel " + std::to_string(c);
    EXPECT_NE(text.find("*MIDI Input/[None *All Inputs | *In A/[None All Channels |" + channels +
                        "] *In B/[None *All Channels |"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("*MIDI Output/[None *All Outputs | *Out]"), std::string::npos) << text;
    // The rates are multiples of the dsp.sample_rate param: 44100 x 2 = 88200, up to 44100 x 16 =
    // 705600.
    EXPECT_NE(text.find("Oversampling/[*None (44100 Hz) 2x (88200 Hz) 4x (176400 Hz) 8x (352800 Hz) 16x (705600 Hz) | "
                        "Fast Oversampling *Normal Quality Best Quality]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("*Track Undo"), std::string::npos);

    // Undoing the routes through the same commands.
    s.action->DisconnectMIDIInput({-1, 0});
    s.action->DisconnectMIDIOutput(-1);
    // The table is asked for again instead of using `routes`, which refers into the value that was
    // current before the disconnects.
    EXPECT_EQ(static_cast<const Audio::MIDI::CMIDIRoutingTable*>(
                  midi.GetValue().GetInterface(Audio::MIDI::CMIDIRoutingTable::ClassId))
                  ->GetConnectionsCount(),
              0);
}

TEST(LoadAudioPluginAction, ObjectFilesAreSavedFromTheMenuAndExtraDataTravelsWithACopy)
{
    CTemporaryFolder folder;
    // The file items appear because load_save_object_id names the slot. The widget is needed for
    // the menu to run.
    SSlot s(std::map<std::string, std::string>{{"load_save_object_id", "dsp.input_property3"}, {"load_save_file_types", "*.slot"},
             {"load_save_directories", folder.Path()}, {"copy_paste_extra_object_id", "extra"}},
            true);
    s.model.Property("extra").SetValue(CParamsMappingTable(2));
    ASSERT_TRUE(s.action->Connect(s.model)) << s.Messages();
    ASSERT_TRUE(s.action->HasObjectFiles());
    s.slot.SetValue(*MakeBuiltIn(1));
    {
        SUser user;
        user.Menu({"Save As..."}).File(folder / "lead.slot");
        // The menu choice and the dialog answer are queued in advance, as Execute returns only
        // when both have been dealt with.
        s.action->Execute();
        // The object-file submenu comes before the load items, greyed while it lists nothing.
        EXPECT_NE(user.LastMenu().find("Copy\nSave As...\n-\nSelect (greyed)\nLoad VST..."), std::string::npos);
        EXPECT_NE(user.LastMenu().find("-\nSelect (greyed)\nLoad VST..."), std::string::npos) << user.LastMenu();
    }
    ASSERT_TRUE(fs::exists(folder / "lead.slot")) << s.Messages();
    EXPECT_GT(fs::file_size(folder / "lead.slot"), 0u);

    s.action->CopyToClipboard();
    // The provider is used for the name of its clipboard format, so the test looks for the very
    // format that a paste of the extra object would ask for.
    AppEngine::CObjectDataProvider provider;
    provider.SetApplicativeType("AudioPluginExtraData");
    provider.SetObject(s.model.GetObject("extra"));
    EXPECT_TRUE(System::CClipboard::GetInstance()->IsFormatAvailable(provider.GetFormatName().c_str()));
}

// Copies a slot with two mapped parameters, takes one control away and pastes. The pasted plug-in
// has to be another instance, and the mapping has to go as far as the free controls reach.
TEST(LoadAudioPluginAction, PasteWithMapPutsANewInstanceInTheSlotAndMapsWhatFits)
{
    SSlot s(std::map<std::string, std::string>{}, true);
    ASSERT_TRUE(s.action->Connect(s.model));
    CBuiltInPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(CFakeAudioPlugin::ClassId));
    s.slot.SetValue(value);
    s.custom.SetValue("Lead");
    CParamsMappingTable table(2);
    table.GetRow(0).entries = {{3, 2, 0.0, 1.0}};
    table.GetRow(1).entries = {{3, 5, 0.0, 1.0}};
    s.map.SetValue(table);
    s.action->CopyToClipboard();
    Audio::PluginHost::PluginItem* copied = s.action->GetHeldPlugin();

    // One control is taken by another slot: parameter 2 gets the free one, 5 finds none.
    table.GetRow(0).entries = {{4, 0, 0.0, 1.0}};
    s.map.SetValue(table);
    s.custom.SetValue("Other");
    {
        SUser user;
        // Ok answers the message box that tells of the incomplete mapping. Had the box not come,
        // the count of two below would fail.
        user.Menu({"Paste with Map"}).Ok();
        s.action->Execute();
        EXPECT_NE(user.LastMenu().find("\nPaste\nPaste with Map\n"), std::string::npos) << user.LastMenu();
        ASSERT_EQ(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[1],
                  "box: Incomplete Parameter Mapping\nCould not map all parameters: all controls are already assigned.");
    }
    // The entry of the other slot is untouched, and parameter 2, the first of the copied list, got
    // the one free control.
    EXPECT_EQ(s.Rows(), (Rows{{{4, 0}}, {{3, 2}}}));
    ASSERT_NE(s.action->GetHeldPlugin(), nullptr);
    // The pointer is compared as an address and not followed, since the slot may have let go of
    // that item by now.
    EXPECT_NE(s.action->GetHeldPlugin(), copied);
    EXPECT_STREQ(s.custom.GetValue(), "Lead");

    // Hostile clipboard data: a name without its end is cut, negative indexes are not mapped.
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    Serialization::CObjectClipboard board(clipboard);
    // Ten thousand characters without a terminating zero. The paste has to stop at its own limit,
    // seen below as 4096, and not search for an end beyond the data.
    const std::string longName(10000, 'x');
    Core::CCharString format;
    ASSERT_TRUE(Serialization::MakeClipboardFormatName("PluginName", CLoadAudioPluginAction::PluginNameClipboardType,
                                                      format));
    clipboard->SetData(longName.data(), int(longName.size()), format.GetCString());
    // Of the three numbers, 1 alone is a usable index. It takes the control that the earlier paste
    // had given to parameter 2.
    const std::list<int> hostile{-1, -7, 1};
    board.CopyObject(Serialization::TStdContainerSerializer<std::list<int>>(hostile, "item"), "PluginParamsMap", nullptr);
    s.action->PasteFromClipboardWithMap();
    EXPECT_EQ(s.Rows(), (Rows{{{4, 0}}, {{3, 1}}}));
    EXPECT_EQ(std::string(s.custom.GetValue()).size(), 4096u);
}

// Module files in a folder of their own, as a user keeps them.
struct SModuleFolder
{
    CTemporaryFolder folder;
    std::string Install(const std::string& source, const std::string& name) const
    {
        const std::string target = folder / name;
        // Recursive because a VST 3 module can be a folder of files, while a VST 2 module is a
        // single one. The call handles both.
        fs::copy(source, target, fs::copy_options::recursive);
        return target;
    }
};

// One slot goes through a whole life: loaded, replaced by the other format, kept on a failed load,
// saved, missing after its file moved, relocated and removed. Each stage starts from the state
// left by the one before, so the blocks cannot be reordered.
TEST(LoadAudioPluginAction, TheMenuLoadsModulesRelocatesAMovedOneAndRemovesIt)
{
    SSlot s(std::map<std::string, std::string>{}, true);
    ASSERT_TRUE(s.action->Connect(s.model));
    // The clipboard is shared by the whole process, and what an earlier test copied would enable
    // the paste items that are expected greyed below.
    System::CClipboard::GetInstance()->Clear();
    SModuleFolder modules;
    const std::string vst2 = modules.Install(VST2ModulePath("VST2TestParams"), "Echo.so");
    const std::string vst3 = modules.Install(VST3ModulePath("VST3TestEffect"), "Effect.vst3");

    // An empty slot offers loading only.
    {
        SUser user;
        user.Menu({"Load VST..."}).File(vst2);
        s.action->Execute();
        EXPECT_EQ(user.seen.front(),
                  "menu: Load VST...\nLoad VST3...\nPaste (greyed)\nPaste with Map (greyed)\n-\nTrack Undo");
        ASSERT_GE(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[1].compare(0, 6, "open: "), 0);
        EXPECT_NE(user.seen[1].find("Open VST (64-bit)"), std::string::npos);
    }
    ASSERT_NE(s.action->GetHeldPlugin(), nullptr);
    EXPECT_EQ(s.loaded.GetValue(), 1.0);
    // Kept for the time when the module is gone, as the missing plug-in is still reported under
    // this name.
    const std::string vst2Name = s.name.GetValue();
    EXPECT_FALSE(vst2Name.empty());

    // The VST3 module replaces it.
    {
        SUser user;
        user.Menu({"Load VST3..."}).File(vst3);
        s.action->Execute();
        EXPECT_NE(user.seen.front().find("Show Editor\nBypass\nPresets"), std::string::npos) << user.seen.front();
    }
    ASSERT_NE(s.action->GetHeldPlugin(), nullptr);
    EXPECT_TRUE(s.slot.GetValue().GetInterface(Audio::VST3Host::CVST3PluginPropertyValue::ClassId));

    // A module that is no plug-in leaves the slot as it was.
    {
        const std::string broken = modules.Install(VST2ModulePath("VST2TestNoEntry"), "Broken.so");
        SUser user;
        user.Menu({"Load VST..."}).File(broken);
        s.action->Execute();
        // The load has to succeed before the old value is given up, so the VST 3 plug-in is still
        // there and running.
        EXPECT_TRUE(s.slot.GetValue().GetInterface(Audio::VST3Host::CVST3PluginPropertyValue::ClassId));
        EXPECT_NE(s.action->GetHeldPlugin(), nullptr);
    }

    // Back to the VST2 module, whose folder then moves: the restored slot is missing.
    {
        SUser user;
        user.Menu({"Load VST..."}).File(vst2);
        s.action->Execute();
    }
    Serialization::CMemDataObject saved;
    // The state is taken while the module is loaded and is later read into a new value, as happens
    // when a saved project is opened.
    ASSERT_TRUE(s.slot.GetValue().Serialize(saved));
    s.action->RemovePlugin();
    SModuleFolder moved;
    // Copied to the new folder before the old file is removed, because the old file is the source
    // of the copy.
    const std::string relocated = moved.Install(vst2, "Echo.so");
    fs::remove(vst2);
    Audio::VSTHost::CVSTPluginPropertyValue restored;
    // The saved path no longer leads to a file, so the value comes back without an instance but
    // with the name and path that the menu texts below show.
    restored.DeSerialize(saved);
    s.slot.SetValue(restored);
    EXPECT_STREQ(s.name.GetValue(), "Plug-In Missing!");
    EXPECT_EQ(s.error.GetValue(), 1.0);

    // "More Info" tells why; a wrong file is refused with a box; the moved module is taken.
    {
        SUser user;
        user.Menu({"More Info"}).Ok();
        s.action->Execute();
        EXPECT_EQ(user.seen.front(), "menu: More Info\nRelocate...\nBypass (greyed)\n-\nLoad VST...\nLoad VST3...\n"
                                     "Paste (greyed)\nPaste with Map (greyed)\nRemove Plug-in\n-\nTrack Undo");
        ASSERT_EQ(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[1], "box: Error Loading " + vst2Name + "\nCould not load the following plug-in:\n" + vst2 +
                                    "\n\nPlease check that your VST plug-in is properly installed and 64-bit Intel "
                                    "compatible.\n\nYou may also want to verify your VST plug-ins directory in the "
                                    "preferences.");
    }
    {
        SUser user;
        // The first file is a module of the wrong format and brings up the error box. After Ok the
        // action asks for a file again and gets the right one.
        user.Menu({"Relocate..."}).File(vst3).Ok().File(relocated);
        s.action->Execute();
        // The menu, the first file dialog, the error box and the second file dialog.
        ASSERT_EQ(user.seen.size(), 4u);
        EXPECT_EQ(user.seen[2], "box: Error Relocating the Plug-In\nCould not reload \"" + vst2Name +
                                    " (64-bit)\" from this file.\n\nPlease select a compatible plug-in.");
    }
    ASSERT_NE(s.action->GetHeldPlugin(), nullptr);
    // The relocated plug-in has its old name, and the error param falls back to 0 as the slot
    // leaves the missing state.
    EXPECT_STREQ(s.name.GetValue(), vst2Name.c_str());
    EXPECT_EQ(s.error.GetValue(), 0.0);

    // Removal through the menu.
    {
        SUser user;
        user.Menu({"Remove Plug-in"});
        s.action->Execute();
    }
    EXPECT_STREQ(s.name.GetValue(), "No Plug-in");
    EXPECT_EQ(s.action->GetHeldPlugin(), nullptr);
}

TEST(LoadAudioPluginAction, ARealDebianPluginLoadsThroughTheMenu)
{
    std::string module;
    for (const char* candidate : {"/usr/lib/vst/ZamComp-vst.so", "/usr/lib/vst/ZaMaximX2-vst.so"})
        if (fs::exists(candidate))
        {
            module = candidate;
            break;
        }
    if (module.empty())
        for (const auto& entry : fs::directory_iterator("/usr/lib/vst", fs::directory_options::skip_permission_denied))
            if (entry.path().extension() == ".so")
            {
                module = entry.path();
                break;
            }
    if (module.empty())
        GTEST_SKIP() << "no VST 2 plug-in in /usr/lib/vst (scripts/setup installs zam-plugins)";
    SSlot s(std::map<std::string, std::string>{}, true);
    ASSERT_TRUE(s.action->Connect(s.model));
    SUser user;
    user.Menu({"Load VST..."}).File(module);
    s.action->Execute();
    ASSERT_NE(s.action->GetHeldPlugin(), nullptr) << module;
    EXPECT_EQ(s.loaded.GetValue(), 1.0);
    EXPECT_STRNE(s.name.GetValue(), "No Plug-in");

    // Its parameters are listed for mapping; choosing one maps it.
    user.Menu({"Params Map", "Map All Params"});
    s.action->Execute();
    EXPECT_FALSE(s.Rows().empty());
}

TEST(LoadAudioPluginAction, HostedEventsFromManyThreadsAreHandledOnTheInvoker)
{
    SSlot s;
    ASSERT_TRUE(s.action->Connect(s.model));
    CParamsPlugin* plugin = nullptr;
    s.slot.SetValue(*MakeBuiltIn(4, &plugin));
    CParamsMappingTable table(2);
    table.GetRow(0).entries = {{3, 0, 0.0, 1.0}};
    table.GetRow(1).entries = {{3, 1, 0.0, 1.0}};
    s.map.SetValue(table);

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Each thread plays its own parameter. The first two are mapped to controls, while the other
    // two find no control free, so learn mode and mirroring are both busy at once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            auto& param = plugin->params.At(t);
            for (int i = 0; i < 2000 && !stop; ++i)
            {
                param.BeginCapture();
                // The values run from 0 to 0.99 and stay inside the range of the parameter.
                param.SetValue((i % 100) * 0.01);
                param.EndCapture();
            }
        });
    // Meanwhile the model thread rebuilds the mirrors and switches learn mode.
    for (int i = 0; i < 200; ++i)
    {
        s.model.invoker.RunPending();
        // Toggled in every second round, which makes 100 toggles in 200 rounds, so learn mode is
        // off again at the end.
        if (i % 2 == 0)
            s.action->ToggleLearnMode();
        s.action->RebuildMappedParameters();
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    // The threads are joined by now and post nothing new, so this run empties the queue before the
    // controls are checked.
    s.model.invoker.RunPending();
    for (auto* control : {&s.control0, &s.control1})
    {
        EXPECT_GE(control->GetValue(), 0.0);
        EXPECT_LE(control->GetValue(), 1.0);
        // The mirrors were rebuilt in the middle of gestures. A control whose mirror vanished that
        // way must still have been released.
        EXPECT_FALSE(control->IsCapturing());
    }
    s.action->Disconnect();
    // Runs whatever was posted before the action was disconnected.
    EXPECT_GT(s.model.invoker.RunPending(), -1);
}

TEST(LoadAudioPluginAction, GesturesFromThePluginsThreadMeetTheOpenSlotMenuWithoutALockCycle)
{
    // The plug-in's own thread and its editor on the GUI thread (inside the slot menu's modal
    // run and outside it) end gestures on one parameter: the menu holds no lock across its run
    // and a gesture's end takes the model lock only after the parameter's event lock is free.
    SSlot s(std::map<std::string, std::string>{}, true);
    ASSERT_TRUE(s.action->Connect(s.model));
    CParamsPlugin* plugin = nullptr;
    s.slot.SetValue(*MakeBuiltIn(1, &plugin));
    auto& param = plugin->params.At(0);
    // A complete gesture on the shared parameter, used by the plug-in's thread and by the GUI
    // thread, so that begins, changes and ends of both can interleave.
    const auto gesture = [&param](double value) {
        param.BeginCapture();
        param.SetValue(value);
        param.EndCapture();
    };

    std::atomic<bool> stop{false};
    std::thread pluginThread([&] {
        for (int i = 0; !stop; ++i)
            gesture((i % 100) * 0.01);
    });
    int menusRun = 0;
    for (int round = 0; round < 200; ++round)
    {
        SUser user;
        // Runs inside the menu's modal loop. If the menu held a lock that the gesture needs, the
        // two threads would wait for each other here and the test would hang rather than fail a
        // check.
        user.steps.push_back([&](const ModalRequest&) {
            ++menusRun;
            gesture(0.25);
            s.model.invoker.RunPending();
            return ModalAnswer{};
        });
        s.action->Execute();
        gesture(0.75);
        s.model.invoker.RunPending();
    }
    stop = true;
    // Joined before the last RunPending, so that no gesture can post more work after the queue has
    // been emptied.
    pluginThread.join();
    s.model.invoker.RunPending();
    EXPECT_EQ(menusRun, 200);

    // Once the gestures are over, a gesture's change reaches the change command at once and
    // its end (undo tracking is on) once the posted work runs. The parameter's capture is one
    // flag, so a gesture on one thread can swallow the other's begin and end: that thread's
    // change then came outside any gesture, which opens a series that only a gesture's end
    // closes. One whole gesture closes it first.
    gesture(0.5);
    s.model.invoker.RunPending();
    // Counted after the queue is empty, so the two reports that follow come from the next gesture
    // alone.
    const int before = s.changes.count;
    gesture(0.625);
    // The report of the change is made inside the gesture call, before any posted work runs. The
    // report of the end is still waiting in the queue.
    EXPECT_EQ(s.changes.count, before + 1);
    s.model.invoker.RunPending();
    EXPECT_EQ(s.changes.count, before + 2);
}

TEST(LoadAudioPluginAction, UnbalancedCaptureEventsOfAHostedParamDoNotStopTheChangeReports)
{
    // Two threads gesturing on one parameter can deliver its capture end before its begin, or
    // two begins and one end (both saw it free). The next gesture is still reported at its
    // first change and at its end.
    SSlot s(std::map<std::string, std::string>{}, true);
    ASSERT_TRUE(s.action->Connect(s.model));
    CParamsPlugin* plugin = nullptr;
    s.slot.SetValue(*MakeBuiltIn(1, &plugin));
    auto& param = plugin->params.At(0);
    // Fires an event directly, without going through the parameter's capture flag, which would
    // refuse to produce these orders on a single thread.
    const auto notify = [](Core::IEventProvider& event) { dynamic_cast<Core::INotify&>(event).Notify(); };
    const std::vector<std::function<void()>> unbalanced = {
        [&] {
            notify(param.GetCaptureEndEvent());
            notify(param.GetCaptureBeginEvent());
        },
        [&] {
            notify(param.GetCaptureBeginEvent());
            notify(param.GetCaptureBeginEvent());
            notify(param.GetCaptureEndEvent());
        },
    };
    // Grows by 0.25 in each round, so that both rounds set a value that differs from the current
    // one and is reported as a change.
    double value = 0.0;
    for (size_t i = 0; i < unbalanced.size(); ++i)
    {
        SCOPED_TRACE(i);
        unbalanced[i]();
        s.model.invoker.RunPending();
        const int before = s.changes.count;
        param.BeginCapture();
        param.SetValue(value += 0.25);
        // One report for the first change, although the events before left the count of begins and
        // ends uneven. A count carried over would swallow it.
        EXPECT_EQ(s.changes.count, before + 1);
        param.EndCapture();
        s.model.invoker.RunPending();
        EXPECT_EQ(s.changes.count, before + 2);
    }
}

// ---------------------------------------------------------------------------------------------
// The editor window, preset files, the I/O window, impulse capture and rename.

// A hosted plug-in with an editor of its own.
class CSlotEditorPlugin : public CParamsPlugin
{
public:
    CSlotEditorPlugin() : CParamsPlugin(1) {}
    Audio::Plugin::IPluginEditor* GetEditor() override { return &editor; }
    // Part of the plug-in and therefore gone with it. A test that wants to read what the editor
    // recorded after the slot let go has to keep the plug-in alive.
    CFakePluginEditor editor;
};

std::unique_ptr<CBuiltInPluginPropertyValue> MakeWithEditor(CSlotEditorPlugin** plugin)
{
    auto value = std::make_unique<CBuiltInPluginPropertyValue>();
    *plugin = new CSlotEditorPlugin;
    value->SetPlugin(*plugin, CFakeAudioPlugin::ClassId);
    return value;
}

Core::C2DPoint ScreenOrigin(Win32::HWND window)
{
    Win32::RECT rect{};
    Win32::GetWindowRect(window, &rect);
    return Core::C2DPoint(rect.left, rect.top);
}

struct SEditorSlot : SSlot
{
    explicit SEditorSlot(Audio::PluginHost::GenericPluginEditorMaker makeGeneric = {},
                         std::map<std::string, std::string> extra = {})
        : SSlot(WithEditorIds(std::move(extra)), true, std::move(makeGeneric))
    {
    }
    // Static because it runs to prepare the argument of the base constructor, when no part of the
    // object exists yet. Inserting leaves keys that the caller has given as they are.
    static std::map<std::string, std::string> WithEditorIds(std::map<std::string, std::string> extra)
    {
        extra.insert({{"plugin_show_editor_param_id", "show"},
                      {"plugin_editor_h_position_param_id", "h"},
                      {"plugin_editor_v_position_param_id", "v"},
                      {"display_prefix", "IN1: "}});
        return extra;
    }
    // These params join the model after the base has created the action. That is early enough,
    // because the action looks its objects up in Connect, which each test calls itself.
    DataModel::Objects::CCaptureParam& show = model.Param("show");
    // The value 9999999 means that no position is stored, and the maximum of 1e7 leaves room for
    // it.
    DataModel::Objects::CCaptureParam& h = model.Param("h", 9999999.0, 1e7);
    DataModel::Objects::CCaptureParam& v = model.Param("v", 9999999.0, 1e7);
};

TEST(LoadAudioPluginAction, TheEditorWindowFollowsTheShowAndPositionParamsAndTheParamsFollowIt)
{
    SEditorSlot s;
    ASSERT_TRUE(s.action->Connect(s.model));
    CSlotEditorPlugin* plugin = nullptr;
    s.slot.SetValue(*MakeWithEditor(&plugin));
    EXPECT_EQ(s.action->GetEditorWindow(), nullptr);
    // Small enough to fit the positions below on any test screen.
    plugin->editor.openWidth = 120;
    plugin->editor.openHeight = 60;

    // Shown through its param: the plug-in's editor opens in a window titled after the slot,
    // centred while no position is stored.
    s.show.SetValue(1.0);
    // The window exists as soon as the param is set. Its visibility is checked after the messages
    // have been pumped.
    Audio::PluginHost::CPluginEditorWindow* window = s.action->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    const Win32::HWND first = window->GetNativeHandle();
    ASSERT_NE(first, nullptr);
    PumpMessages();
    EXPECT_TRUE(Win32::IsWindowVisible(first));
    // Take hands over what was recorded and empties the record, so each later check sees just the
    // calls made since the one before.
    EXPECT_EQ(plugin->editor.Take(), "open");
    EXPECT_STREQ(window->GetTitle(), "IN1: Fake Gain");
    s.custom.SetValue("Lead");
    EXPECT_STREQ(window->GetTitle(), "IN1: Lead / Fake Gain");
    // Centring the window is not a choice of the user, so it is not written back as a position.
    EXPECT_EQ(s.h.GetValue(), 9999999.0);

    // The params move the window; beyond the virtual screen it is pulled back to its edge.
    s.h.SetValue(40.0);
    s.v.SetValue(30.0);
    EXPECT_EQ(ScreenOrigin(first), Core::C2DPoint(40, 30));
    s.h.SetValue(1e6);
    Win32::RECT rect{};
    Win32::GetWindowRect(first, &rect);
    // The right edge of the window meets the right edge of the virtual screen, which spans all
    // monitors and need not start at 0.
    EXPECT_EQ(rect.right, Win32::GetSystemMetrics(Win32::SM_XVIRTUALSCREEN) +
                              Win32::GetSystemMetrics(Win32::SM_CXVIRTUALSCREEN));

    // The user moves the window: both params follow.
    Win32::SetWindowPos(first, nullptr, 60, 50, 0, 0, Win32::SWP_NOSIZE | Win32::SWP_NOZORDER);
    EXPECT_EQ(s.h.GetValue(), 60.0);
    EXPECT_EQ(s.v.GetValue(), 50.0);

    // The close box: the show param goes to 0, the editor closes, the window object stays.
    Win32::SendMessageW(first, Win32::WM_SYSCOMMAND, Win32::SC_CLOSE, 0);
    EXPECT_EQ(s.show.GetValue(), 0.0);
    EXPECT_EQ(plugin->editor.Take(), "close");
    // Closing destroys the native window and keeps the object, so showing it again reuses the
    // object with a new handle.
    EXPECT_EQ(s.action->GetEditorWindow(), window);
    EXPECT_EQ(window->GetNativeHandle(), nullptr);

    // Asleep, the window opens hidden and unmoved; awake, it is placed and shown.
    s.alive.SetValue(0.0);
    s.show.SetValue(1.0);
    ASSERT_NE(window->GetNativeHandle(), nullptr);
    // The show param asks for the window, but while `alive` is 0 it is created without being
    // shown.
    EXPECT_FALSE(window->IsShown());
    s.alive.SetValue(1.0);
    PumpMessages();
    EXPECT_TRUE(Win32::IsWindowVisible(window->GetNativeHandle()));
    // The position comes from the params, which kept the 60 and 50 of the user's move while the
    // window was closed.
    EXPECT_EQ(ScreenOrigin(window->GetNativeHandle()), Core::C2DPoint(60, 50));
    plugin->editor.Take();

    // "Hide Editor" from the menu.
    {
        SUser user;
        user.Menu({"Hide Editor"});
        s.action->Execute();
    }
    EXPECT_EQ(s.show.GetValue(), 0.0);
    EXPECT_EQ(window->GetNativeHandle(), nullptr);
    s.show.SetValue(1.0);

    // Another running plug-in keeps the window, which shows its editor.
    CSlotEditorPlugin* second = nullptr;
    // Kept, so that the plug-in outlives the slot's letting go of it below.
    const auto secondValue = MakeWithEditor(&second);
    s.slot.SetValue(*secondValue);
    // Changing from one running plug-in to another swaps the editor inside the same window, so the
    // window neither closes nor loses its place.
    EXPECT_EQ(s.action->GetEditorWindow(), window);
    EXPECT_EQ(second->editor.Take(), "open");
    EXPECT_EQ(s.show.GetValue(), 1.0);

    // A missing plug-in loses the window and its stored position.
    CBuiltInPluginPropertyValue missing;
    missing.LoadPlugin("{00000000-0000-0000-0000-000000000000}");
    s.slot.SetValue(missing);
    EXPECT_EQ(s.action->GetEditorWindow(), nullptr);
    EXPECT_EQ(second->editor.Take(), "close");
    EXPECT_EQ(s.show.GetValue(), 0.0);
    // Back to the mark for no stored position, so the next plug-in in this slot starts with a
    // centred window.
    EXPECT_EQ(s.h.GetValue(), 9999999.0);
    EXPECT_EQ(s.v.GetValue(), 9999999.0);
}

// A generic editor as the skin GUI makes it: a fake editor that notes its skin and scale.
struct SGenericLog
{
    int made = 0;
    double scale = 0.0;
    std::string skin;
    Audio::Plugin::IAudioPlugin* plugin = nullptr;
    // Lives in the log and not in CFakeGenericEditor, so its record can be read after the action
    // has dropped the generic editor.
    CFakePluginEditor editor;
};

class CFakeGenericEditor : public Audio::PluginHost::IGenericPluginEditor
{
public:
    explicit CFakeGenericEditor(SGenericLog& log) : log(log) {}
    void SetPlugin(Audio::Plugin::IAudioPlugin* plugin) override { log.plugin = plugin; }
    void SetSkinFile(const char* path) override { log.skin = path ? path : ""; }
    Audio::Plugin::IPluginEditor& GetEditor() override { return log.editor; }

private:
    SGenericLog& log;
};

TEST(LoadAudioPluginAction, APluginWithoutEditorShowsTheGenericOneAtTheSkinsZoom)
{
    // Declared before the slot and so destroyed after it, because the editor made by the action
    // refers to this log until the end.
    SGenericLog generic;
    auto maker = [&generic](double scale) -> std::unique_ptr<Audio::PluginHost::IGenericPluginEditor> {
        ++generic.made;
        generic.scale = scale;
        return std::make_unique<CFakeGenericEditor>(generic);
    };
    SEditorSlot s(maker, {{"generic_editor_skin_path", "generic.xml"}});
    // The zoom is a percentage, and 150 reaches the maker as a scale of 1.5.
    s.model.Param("gui.zoom", 150.0, 400.0);
    ASSERT_TRUE(s.action->Connect(s.model));
    CParamsPlugin* plugin = nullptr;
    s.slot.SetValue(*MakeBuiltIn(2, &plugin));
    {
        SUser user;
        user.Menu({"Show Editor"});
        s.action->Execute();
    }
    EXPECT_EQ(s.show.GetValue(), 1.0);
    ASSERT_NE(s.action->GetEditorWindow(), nullptr);
    EXPECT_EQ(s.action->GetEditorWindow()->GetEditor(), &generic.editor);
    EXPECT_EQ(generic.made, 1);
    EXPECT_DOUBLE_EQ(generic.scale, 1.5);
    EXPECT_EQ(generic.skin, "generic.xml");
    EXPECT_EQ(generic.plugin, plugin);
    EXPECT_EQ(generic.editor.Take(), "open");

    // The skin's widget goes: the editor closes with its window, the param stays; the widget
    // comes back: the editor opens again.
    Win32::DestroyWindow(s.widget.GetNativeHandle());
    EXPECT_EQ(generic.editor.Take(), "close");
    EXPECT_EQ(s.action->GetEditorWindow()->GetNativeHandle(), nullptr);
    // The user did not close the editor, so the param keeps asking for it. That is what opens it
    // again once the widget is back.
    EXPECT_EQ(s.show.GetValue(), 1.0);
    ASSERT_TRUE(s.widget.CreateChildWindow(s.frame.GetNativeHandle(), false, false, 0));
    EXPECT_NE(s.action->GetEditorWindow()->GetNativeHandle(), nullptr);
    // One more close is recorded before the open when the widget returns, in addition to the one
    // already taken above.
    EXPECT_EQ(generic.editor.Take(), "close,open");

    // "Center Editor" keeps it; removing the plug-in closes it and drops the generic editor.
    {
        SUser user;
        user.Menu({"Center Editor"});
        s.action->Execute();
    }
    // Neither the return of the widget nor centring makes a new generic editor. One is kept for as
    // long as the plug-in stays.
    EXPECT_EQ(generic.made, 1);
    s.action->RemovePlugin();
    EXPECT_EQ(s.action->GetEditorWindow(), nullptr);
    EXPECT_EQ(generic.editor.Take(), "close");
}

// Preset files of real test modules saved and loaded back through the "Presets" submenu.
TEST(LoadAudioPluginAction, PresetFilesRoundTripThroughTheMenu)
{
    struct Case
    {
        bool vst3;
        const char* file;
    };
    for (const Case c : {Case{false, "a.fxp"}, Case{false, "b.fxb"}, Case{true, "c.vstpreset"}})
    {
        SSlot s(std::map<std::string, std::string>{}, true);
        ASSERT_TRUE(s.action->Connect(s.model));
        SModuleFolder modules;
        std::unique_ptr<CVST3TestModule> vst3Module;
        std::string module;
        if (c.vst3)
        {
            vst3Module = std::make_unique<CVST3TestModule>("VST3TestEffect");
            module = modules.Install(VST3ModulePath("VST3TestEffect"), "Effect.vst3");
        }
        else
            module = modules.Install(VST2ModulePath("VST2TestParams"), "Params.so");
        ASSERT_TRUE(s.action->LoadPluginFromPath(module)) << c.file;
        ASSERT_NE(s.action->GetHeldPlugin(), nullptr) << c.file;
        auto& param = *s.action->GetHeldPlugin()->GetValue()->GetAudioProcessor()->GetParams().GetAt(0);
        // The VST 3 parameter keeps the value it starts with, and what it holds then is saved. For
        // it the change further down goes to 0 instead of 0.75.
        if (!c.vst3)
            param.SetValue(0.25);
        const double saved = param.GetValue();
        const std::string path = modules.folder / c.file;
        {
            SUser user;
            user.Menu({"Presets", "Save Preset As..."}).File(path);
            s.action->Execute();
            EXPECT_NE(user.seen.front().find("Presets\n  Load Preset...\n  Save Preset As...\n"), std::string::npos)
                << user.seen.front();
            ASSERT_GE(user.seen.size(), 2u);
            EXPECT_EQ(user.seen[1], "save: Save Preset File") << c.file;

        }
        ASSERT_TRUE(fs::exists(path)) << c.file;
        EXPECT_EQ(s.action->GetLastPresetPath(), path);
        param.SetValue(c.vst3 ? 0.0 : 0.75);
        // Makes sure that the value really moved away, or loading the preset would prove nothing.
        EXPECT_NE(param.GetValue(), saved) << c.file;
        {
            SUser user;
            user.Menu({"Presets", "Load Preset..."}).File(path);
            s.action->Execute();
            ASSERT_GE(user.seen.size(), 2u);
            EXPECT_EQ(user.seen[1], "open: Open Preset File") << c.file;
        }
        // Read through the reference taken before saving, so the preset has to be applied to the
        // running instance and not to a new one.
        EXPECT_DOUBLE_EQ(param.GetValue(), saved) << c.file;

        // "Auto Scale Plugin Window" is offered to DPI-aware threads only; it reloads the
        // plug-in from a copy whose flag is inverted.
        if (!c.vst3)
        {
            GUI::CPopupMenu unaware;
            s.action->BuildMenu(unaware);
            EXPECT_EQ(DescribeMenu(unaware.GetNativeHandle()).find("Auto Scale"), std::string::npos);
            Win32::SetThreadDpiAwarenessContext(Win32::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
            // The choice replaces the plug-in, so from here on `param` must not be used any more.
            Audio::PluginHost::PluginItem* before = s.action->GetHeldPlugin();
            {
                SUser user;
                user.Menu({"Auto Scale Plugin Window"});
                s.action->Execute();
            }
            // Undone straight after the menu, so that the next case starts with a thread that is
            // not DPI-aware.
            Win32::Testing::ResetDpiAwareness();
            const auto* scaling = static_cast<const Audio::PluginHost::IPluginEditorScaling*>(
                s.slot.GetValue().GetInterface(Audio::PluginHost::IPluginEditorScaling::InterfaceId));
            ASSERT_NE(scaling, nullptr);
            EXPECT_TRUE(scaling->GetAutoScale());
            EXPECT_NE(s.action->GetHeldPlugin(), before);
            EXPECT_NE(s.action->GetHeldPlugin(), nullptr);
        }

        // A new plug-in forgets the remembered file.
        s.action->RemovePlugin();
        EXPECT_EQ(s.action->GetLastPresetPath(), "");
    }
}

TEST(LoadAudioPluginAction, AudioIOEditedThroughTheMenuReplacesTheSlotsValueOnlyWhenAccepted)
{
    SSlot s(std::map<std::string, std::string>{}, true);
    s.model.Param("dsp.connected_inputs_count", 4.0, 64.0);
    ASSERT_TRUE(s.action->Connect(s.model));
    CBuiltInPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(CFakeAudioPlugin::ClassId));
    s.slot.SetValue(value);
    s.custom.SetValue("Lead");
    // Cancel comes first, while the slot still has the values of `value`. Ok then flips the mute
    // switch once, and both results are compared with that same original.
    for (const bool ok : {false, true})
    {
        Audio::PluginHost::PluginItem* before = s.action->GetHeldPlugin();
        SUser user;
        user.Menu({"Audio I/O..."});
        // The user tabs to the mute switch and presses Space, then chooses Ok or Cancel, which
        // ends the window before the user is asked again.
        user.steps.push_back([](const ModalRequest& request) {
            auto* window =
                dynamic_cast<Audio::PluginHost::CAudioPluginIOWindow*>(GUI::CWindowBase::FromWindow(request.window));
            ModalAnswer answer;
            // The input is posted, not sent, and the answer is Wait, so the window handles the
            // keys in its own message loop before the user is asked again and presses a button.
            if (window)
            {
                const Win32::HWND target = window->GetMuteCheckBox()->GetNativeHandle();
                EXPECT_TRUE(Win32::PostTabsTo(request.window, target));
                Win32::PostFormKey(target, Win32::VK_SPACE);
                Win32::PostMessageW(target, Win32::WM_KEYUP, Win32::WPARAM(Win32::VK_SPACE), Win32::LPARAM(0xC0000001));
                answer.action = ModalAnswer::Action::Wait;
            }
            return answer;
        });
        user.steps.push_back([ok](const ModalRequest&) {
            ModalAnswer answer;
            answer.action = ModalAnswer::Action::Choose;
            answer.choice = ok ? Win32::IDOK : Win32::IDCANCEL;
            return answer;
        });
        s.action->Execute();
        // The menu, the window waiting for the keys and the window asked for its button.
        EXPECT_EQ(user.seen.size(), 3u) << "the window outlived its button";
        ASSERT_GE(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[1], "window: Lead Audio I/O");
        const auto* hosted = static_cast<const Audio::PluginHost::IAudioPluginPropertyValue*>(
            s.slot.GetValue().GetInterface(Audio::PluginHost::IAudioPluginPropertyValue::InterfaceId));
        ASSERT_NE(hosted, nullptr);
        EXPECT_EQ(hosted->GetIOMap().GetMuteUnusedChannels(), ok ? !value.GetIOMap().GetMuteUnusedChannels()
                                                                 : value.GetIOMap().GetMuteUnusedChannels());
        // Accepted, the slot runs a new instance of the same plug-in.
        EXPECT_EQ(s.action->GetHeldPlugin() != before, ok);
        EXPECT_NE(s.action->GetHeldPlugin(), nullptr);
    }
}

TEST(LoadAudioPluginAction, CaptureAsImpulseWritesAFileAndRenameEditsTheCustomName)
{
    CTemporaryFolder home;
    Platform::SetKnownFoldersRoot(home.Path().c_str());
    // Restores the known folders when the test ends, including an early end by a failed assertion.
    // Declared before the slot, it runs after the slot is gone, and still before the temporary
    // folder is deleted.
    struct SRestore
    {
        ~SRestore() { Platform::SetKnownFoldersRoot(nullptr); }
    } restore;
    SSlot s(std::map<std::string, std::string>{}, true);
    ASSERT_TRUE(s.action->Connect(s.model));
    CBuiltInPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(CFakeAudioPlugin::ClassId));
    s.slot.SetValue(value);

    // Read before the capture, which moves the number on, so that the file name can be foretold.
    const uint32_t number = Audio::PluginHost::CCapturePluginAsImpulseAction::GetNextCaptureNumber();
    {
        SUser user;
        user.Menu({"Capture As Impulse"});
        s.action->Execute();
        EXPECT_NE(user.seen.front().find("Audio I/O...\nCapture As Impulse\nOversampling"), std::string::npos)
            << user.seen.front();
    }
    const std::string file = home / ("Documents/IRCapture" + std::to_string(number) + ".wav");
    EXPECT_TRUE(fs::exists(file)) << s.message.GetValue();
    EXPECT_EQ(std::string(s.message.GetValue()), "Impulse response saved to " + file);

    // Rename: typed into the small editor at the menu point, applied with Enter; the keyboard
    // then goes back to the control of the mixer that had it.
    const Win32::HWND typing = s.widget.GetNativeHandle();
    // The frame is made active and its child focused first, so there is a definite place for the
    // keyboard to return to.
    Win32::SetActiveWindow(s.frame.GetNativeHandle());
    Win32::SetFocus(typing);
    {
        SUser user;
        user.Menu({"Rename..."});
        // Titled, and run beside its owner, which goes on taking input.
        bool ownerEnabled = true;
        std::string title;
        user.steps.push_back([&](const ModalRequest& request) {
            title = request.text;
            if (const Win32::HWND owner = Win32::GetWindow(request.window, Win32::GW_OWNER))
                ownerEnabled = Win32::IsWindowEnabled(owner) != 0;
            // Sent and not posted, so the letters have arrived before Enter applies the name and
            // the window closes by itself. The answer is therefore Wait and not a choice.
            for (char c : std::string("Lead"))
                Win32::SendMessageW(request.window, Win32::WM_CHAR, Win32::WPARAM(c), 0);
            Win32::SendMessageW(request.window, Win32::WM_KEYDOWN, Win32::VK_RETURN, 0);
            ModalAnswer answer;
            answer.action = ModalAnswer::Action::Wait;
            return answer;
        });
        s.action->Execute();
        EXPECT_EQ(user.seen.size(), 2u);
        EXPECT_EQ(title, "Rename");
        EXPECT_TRUE(ownerEnabled);
    }
    // Checked after the run, since closing a window can leave the focus elsewhere unless it is
    // handed back.
    EXPECT_EQ(Win32::GetFocus(), typing);
    EXPECT_STREQ(s.custom.GetValue(), "Lead");
    EXPECT_STREQ(s.name.GetValue(), "Lead");
}

} // namespace
} // namespace Velmo::Tests

// The skin actions over a slot's hosted plug-in, made by the factories that the plug-in GUI
// registers and connected to a model dictionary: listing the parameters of the VST 3 test
// effect and of a plug-in whose names hold ";", texts typed for a parameter moving a skin
// param and the other way round (rounding of the index, units, texts that do not parse), and
// preset files loaded through a plug-in's presets manager with the path kept in step, also
// when the plug-in announces its preset from another thread.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "FakeAudioPlugin.h"
#include "FakeModelConnect.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Audio/Plugin/Folder.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginParameterActions.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginPresetActions.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/System/MTEventProvider.h"
#include "VST3TestModules.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace Velmo::Tests::PluginParameterActionsTestLocal
{
namespace
{

using namespace Audio::PluginHost;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureString;

// Records the factories the GUI would register.
struct SRegistry : AppEngine::ICustomAppModel
{
    // The map owns the factories by type name, so SModel::Action looks one up under the same name
    // it was registered with, and a repeated name shows as a failed insert.
    std::map<std::string, std::unique_ptr<AppEngine::ICustomActionFactory>> factories;
    bool RegisterActionFactory(const char* name, AppEngine::ICustomActionFactory* factory, bool owned) override
    {
        EXPECT_TRUE(owned);
        auto [entry, added] = factories.try_emplace(name);
        if (!added)
        {
            // Ownership came with the call, as the expectation above checks, so a refused
            // duplicate has to be deleted here or it would leak. The first factory under that name
            // stays in place.
            delete factory;
            return false;
        }
        entry->second.reset(factory);
        return true;
    }
    void SetVariable(const char*, const char*) override {}
};

// The objects of a skin: the slot's plug-in property, two params and three strings.
struct SModel : SFakeModelConnect
{
    // Members are destroyed in reverse order, so the invoker, the log and the registry outlive the
    // slot, the params and the strings below them.
    CManualThreadInvoker invoker;
    CoreUtilities::CMemMessageLog log;
    SRegistry registry;
    DataModel::Objects::CCaptureCustomProperty slot{nullptr};
    CCaptureParam index, position;
    CCaptureString text{""}, list{""}, path{""};

    SModel()
    {
        EXPECT_TRUE(RegisterPluginParameterActionFactories(registry));
        Add<DataModel::IConstCaptureCustomProperty>("slot", &slot);
        // The range has to reach past both ends of the parameter list, because the tests set
        // indices such as -0.6 and 7 that stand for no parameter.
        index.GetInfo().SetMin(-10.0);
        index.GetInfo().SetMax(10.0);
        // With a maximum of 100 a position reads as a percentage of the parameter's way: Gain at
        // 1.5 of 0..2 is 0.75 of the way and shows up as 75.
        position.GetInfo().SetMax(100.0);
        // Params and strings are added under their const and their writable interface, since an
        // action may only read one object and write another. The slot above is offered as const
        // only.
        for (auto [id, param] : {std::pair{"index", &index}, std::pair{"position", &position}})
            Add<DataModel::IConstCaptureParam, DataModel::ICaptureParam>(id, param);
        for (auto [id, string] : {std::pair{"text", &text}, std::pair{"list", &list}, std::pair{"path", &path}})
            Add<DataModel::IConstCaptureString, DataModel::ICaptureString>(id, string);
    }
    // Work posted to the model's thread waits in this invoker until a test calls RunPending, so a
    // test can look at the state before and after a post.
    System::IThreadInvoker* GetThreadInvoker() override { return &invoker; }

    // A connected action of `type` made from "name=value" attributes.
    std::unique_ptr<AppEngine::ICustomAction> Action(const char* type,
                                                     std::initializer_list<std::pair<const char*, const char*>> pairs,
                                                     bool connects = true)
    {
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : pairs)
            attributes.SetValue(name, value);
        // The lookup uses at, which throws for a type that was never registered, so a misspelt
        // name ends the test instead of creating an empty entry. The returned action belongs to
        // the caller and has to go before the model it is connected to, which holds when it is
        // declared after the model.
        std::unique_ptr<AppEngine::ICustomAction> action(registry.factories.at(type)->CreateAction(attributes));
        // The log is attached for the Connect call only, so Errors reports what connecting found
        // and nothing from later edits or executions.
        action->SetMessageLog(&log);
        EXPECT_EQ(action->Connect(*this), connects) << type;
        action->SetMessageLog(nullptr);
        EXPECT_EQ(action->GetCompletionEvent(), nullptr);
        return action;
    }
    std::string Errors() const
    {
        // Entries are joined in the order they were logged and are not cleared, so the text grows
        // with each further action that fails to connect.
        std::string all;
        for (const auto& entry : log.GetEntries())
            all += std::string(all.empty() ? "" : " | ") + entry.text.GetCString();
        return all;
    }
};

// The VST 3 test effect in a hosted value: parameters Gain (plain 0..2, unit "x", "%.3f"),
// Mode ("A" to "D"), Hidden, Bypass.
void HostTestEffect(SModel& model)
{
    // The adapter is moved into the value below, so the null check has to come first. A failed
    // ASSERT leaves only this helper: the calling test goes on with an unchanged slot.
    auto adapter = Audio::VST3Host::LoadVST3Plugin(VST3ModulePath("VST3TestEffect").c_str(), VST3EffectClass);
    ASSERT_NE(adapter, nullptr);
    Audio::VST3Host::CVST3PluginPropertyValue value;
    value.SetPlugin(std::move(adapter), VST3ModulePath("VST3TestEffect"), VST3EffectClass);
    model.slot.SetValue(value);
}

// The slot still gets a value of the hosted kind, but one without a plug-in inside, which is how
// the tests express an emptied slot.
void ClearSlot(SModel& model) { model.slot.SetValue(Audio::VST3Host::CVST3PluginPropertyValue()); }

// Both text actions take the same attributes and differ only in the direction they work, so one
// list serves both. The ids are those SModel adds, and "sync" makes the actions follow changes
// without Execute.
constexpr std::initializer_list<std::pair<const char*, const char*>> TextAttributes = {
    {"plugin_property_id", "slot"},
    {"param_index_param_id", "index"},
    {"param_position_param_id", "position"},
    {"param_value_string_id", "text"},
    {"sync", "true"}};

TEST(PluginParameterActions, RegisteredFactoriesMakeActionsThatReportMissingObjects)
{
    SModel model;
    // The exact count catches a factory that is added or dropped without this test being adapted.
    // Two of the six are only checked by name here.
    EXPECT_EQ(model.registry.factories.size(), 6u);
    EXPECT_EQ(model.registry.factories.count("PluginHost::TogglePluginParamLearn"), 1u);
    EXPECT_EQ(model.registry.factories.count("PluginHost::TogglePluginParamsAssign"), 1u);
    for (const auto& [type, factory] : model.registry.factories)
    {
        std::unique_ptr<AppEngine::ICustomActionFactory> clone(factory->Clone());
        EXPECT_NE(clone, nullptr) << type;
    }
    // The six names are taken by the constructor's registration, so the registry refuses and
    // deletes the second set, and the refusal has to reach the caller as false.
    EXPECT_FALSE(RegisterPluginParameterActionFactories(model.registry));
    // Two different mistakes in one action: "nothing" is no object at all, while "text" exists but
    // is a string where a param is wanted. Both have to be reported, so connecting may not stop at
    // the first.
    model.Action("PluginHost::PluginParameterPositionToString",
                 {{"plugin_property_id", "slot"}, {"param_index_param_id", "nothing"}, {"param_position_param_id", "text"},
                  {"param_value_string_id", "text"}},
                 false);
    EXPECT_EQ(model.Errors(), "nothing: Unknown identifier (object does not exist). | "
                              "text: Unknown param identifier (wrong object type).");
    // These two leave out a required attribute, the list string and then the plug-in property, and
    // must fail to connect as well. They come after the Errors check because they could add to the
    // same log.
    model.Action("PluginHost::ListPluginParameters", {{"plugin_property_id", "slot"}}, false);
    model.Action("PluginHost::LoadPluginPreset", {{"preset_path_string_id", "path"}}, false);
}

TEST(PluginParameterActions, ListsTheHostedPluginsParameters)
{
    SModel model;
    HostTestEffect(model);
    // Here "sync" is given as "1" and in the shared attributes as "true"; both spellings have to
    // switch it on.
    auto action = model.Action("PluginHost::ListPluginParameters",
                               {{"plugin_property_id", "slot"}, {"params_list_string_id", "list"}, {"sync", "1"}});
    EXPECT_STREQ(model.list.GetValue(), "Gain;Mode;Hidden;Bypass");
    // With "sync" the list follows the slot; a slot without plug-in lists nothing.
    ClearSlot(model);
    EXPECT_STREQ(model.list.GetValue(), "");
    HostTestEffect(model);
    EXPECT_STREQ(model.list.GetValue(), "Gain;Mode;Hidden;Bypass");
    // Once disconnected, the action must no longer write the list: clearing the slot would
    // otherwise empty it as it did above.
    action->Disconnect();
    ClearSlot(model);
    EXPECT_STREQ(model.list.GetValue(), "Gain;Mode;Hidden;Bypass");
}

TEST(PluginParameterActions, TypedTextsMoveThePositionParamAndComeBackFormatted)
{
    SModel model;
    HostTestEffect(model);
    model.index.SetValue(0);
    model.position.SetValue(10);
    auto action = model.Action("PluginHost::PluginParameterStringToPosition", TextAttributes);
    // Connecting with "sync" already fills the text from the current position: 10 of 100 is a
    // tenth of the way, and a tenth of 0..2 is 0.2, shown with three decimals and the unit.
    EXPECT_STREQ(model.text.GetValue(), "0.200 x");
    struct SCase
    {
        double index;
        const char* typed;
        double position;
        const char* shown;
    };
    // The rows build on each other. A text that does not parse and an index without parameter
    // leave the position alone, so such a row expects the position of the row before it: 75 after
    // "nonsense", 200/3 after "Z" and after both bad indices.
    const SCase cases[] = {
        // Gain 1.5 of 0..2 is three quarters of the way; the text comes back with its unit.
        {0, "1.5", 75, "1.500 x"},
        {0, "nonsense", 75, "1.500 x"},
        {-0.4, "0.5", 25, "0.500 x"},
        // Mode "C" is the third of four steps; a parameter without unit has no trailing blank.
        {0.6, "C", 200.0 / 3, "C"},
        {0.6, "Z", 200.0 / 3, "C"},
        // 2.5 rounds to parameter 3; -0.6 to no parameter at all: the position stays.
        {-0.6, "1", 200.0 / 3, ""},
        {7, "1", 200.0 / 3, ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // The index has to be set before the text, because the typed text is read as a value of
        // whichever parameter the index picks at that moment. For example 0.6 rounds to 1, so "C"
        // is looked up in Mode.
        model.index.SetValue(c.index);
        model.text.SetValue(c.typed);
        // Mode's "C" is step 2 counted from 0 to 3, so the position is 100 * 2 / 3. That has no
        // exact binary form, hence the tolerance.
        EXPECT_NEAR(model.position.GetValue(), c.position, 1e-9);
        EXPECT_STREQ(model.text.GetValue(), c.shown);
    }
    // A text edit is one gesture of the position param.
    model.index.SetValue(0);
    // Capturing the text must open a capture on the position param too, and it has to stay open
    // across the edit until the text's capture ends. Typing "2" is Gain's maximum, so the position
    // ends at 100.
    model.text.BeginCapture();
    EXPECT_TRUE(model.position.IsCapturing());
    model.text.SetValue("2");
    model.text.EndCapture();
    EXPECT_FALSE(model.position.IsCapturing());
    EXPECT_DOUBLE_EQ(model.position.GetValue(), 100);
}

TEST(PluginParameterActions, PositionsAreShownAsTheParametersOwnText)
{
    SModel model;
    HostTestEffect(model);
    model.text.SetValue("old");
    auto action = model.Action("PluginHost::PluginParameterPositionToString", TextAttributes);
    // Index and position both start at 0, so connecting replaces "old" by the text of Gain at its
    // minimum.
    EXPECT_STREQ(model.text.GetValue(), "0.000 x");
    // An index is rounded before use: 2.5 goes up to 3, which is Bypass and reads "1" at full
    // position, and 1.4 goes down to Mode. Index 4 is one past the last parameter and -0.6 rounds
    // to -1, so both give an empty text.
    const struct
    {
        double index, position;
        const char* shown;
    } cases[] = {{0, 25, "0.500 x"}, {2.5, 100, "1"}, {1, 100, "D"}, {1.4, 0, "A"}, {4, 0, ""}, {-0.6, 10, ""}};
    for (const auto& c : cases)
    {
        model.index.SetValue(c.index);
        model.position.SetValue(c.position);
        EXPECT_STREQ(model.text.GetValue(), c.shown) << c.index << " " << c.position;
    }
    // Without a plug-in the text stays as it is.
    model.index.SetValue(0);
    // The last row left the position at 10, so going back to index 0 shows a tenth of Gain's
    // range, 0.2. That text is the marker for the check without plug-in that follows.
    EXPECT_STREQ(model.text.GetValue(), "0.200 x");
    ClearSlot(model);
    // With Gain still hosted this would read "1.000 x"; the unchanged text shows that the move was
    // ignored.
    model.position.SetValue(50);
    EXPECT_STREQ(model.text.GetValue(), "0.200 x");
}

// ----- a plug-in with its own parameters and presets manager -----

class CPresetsManager : public Audio::Plugin::IPresetsManager
{
public:
    Containers::IVector<Audio::Plugin::IPreset>& GetFactoryPresets() override { return none; }
    const Audio::Plugin::IFolder<int>& GetFactoryPresetsFolder() override { return folder; }
    Containers::IVector<Audio::Plugin::IPreset>& GetUserPresets() override { return none; }
    const Audio::Plugin::IFolder<int>& GetUserPresetsFolder() override { return folder; }
    void RefreshUserPresets() override {}
    char* GetProgramName() override { return nullptr; }
    // The caller gets its own new[] copy, terminator included, and has to delete[] it. A pointer
    // into the string itself could dangle as soon as another thread sets a new path.
    char* GetCurrentPresetFilePath() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        char* text = new char[current.size() + 1];
        std::memcpy(text, current.c_str(), current.size() + 1);
        return text;
    }
    int GetCurrentPresetIndex() override { return -1; }
    void PreviousPreset() override {}
    void NextPreset() override {}
    Core::IEventProvider& GetPresetsChangedEvent() override { return changed; }
    void SetCurrentPresetFilePath(const char* path) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = path;
        }
        // Notify runs after the inner block has released the mutex. A listener that asks for the
        // current path on this same thread would otherwise lock a non-recursive mutex twice and
        // hang.
        changed.Notify();
    }
    bool SavePreset(const char*, const char*) override { return false; }
    // Loading is only recorded: the current path does not change and no event goes out. A context
    // leaves a mark in the record, so a test that compares the plain path also checks that none
    // was passed.
    bool LoadPreset(const char* path, const char* context) override
    {
        loads.push_back(std::string(path) + (context ? "|context" : ""));
        return true;
    }
    bool SaveDefaultPreset() override { return false; }
    bool LoadDefaultPreset() override { return false; }
    void DeleteDefaultPreset() override {}

    std::vector<std::string> loads;

private:
    struct CNone : Containers::IVector<Audio::Plugin::IPreset>
    {
        int GetCount() const override { return 0; }
        const Audio::Plugin::IPreset* GetAt(int) const override { return nullptr; }
        Audio::Plugin::IPreset* GetAt(int) override { return nullptr; }
    } none;
    Audio::Plugin::Folder<int> folder;
    // Guards the current path, which the announcing thread writes while another thread may read
    // it.
    std::mutex mutex;
    std::string current;
    System::CMTEventProvider changed;
};

// A processor with two params of its own. The first name holds ";", the character that separates
// entries in the parameter list, so it would read as two entries if it were written unchanged.
class CParamsProcessor : public CFakeAudioProcessor
{
public:
    CParamsProcessor()
    {
        for (const char* name : {"Low;High", "Drive"})
        {
            items.push_back(std::make_unique<CCaptureParam>());
            items.back()->GetInfo().SetName(name);
        }
    }
    const Params& GetParams() const override { return view; }
    Params& GetParams() override { return view; }

private:
    // The view stores no params; it forwards to the owner's items. GetAt does not check its index,
    // so callers have to stay within 0 and GetCount() - 1.
    struct CView : Params
    {
        explicit CView(CParamsProcessor& owner) : owner(owner) {}
        int GetCount() const override { return int(owner.items.size()); }
        const DataModel::ICaptureParam* GetAt(int i) const override { return owner.items[size_t(i)].get(); }
        DataModel::ICaptureParam* GetAt(int i) override { return owner.items[size_t(i)].get(); }
        CParamsProcessor& owner;
    } view{*this};
    // Declared after the view, so it is constructed later. That works because building the view
    // only stores the reference to its owner and does not touch the items yet.
    std::vector<std::unique_ptr<CCaptureParam>> items;
};

// Processor and presets manager are members, so the pointers handed out are valid exactly as long
// as the plug-in itself.
class CPresetPlugin : public CFakeAudioPlugin
{
public:
    Audio::Plugin::IAudioProcessor* GetAudioProcessor() override { return &params; }
    Audio::Plugin::IPresetsManager* GetPresetsManager() override { return &presets; }

    CParamsProcessor params;
    CPresetsManager presets;
};

// The returned pointer does not own the plug-in. It stays usable only while the slot, or something
// else holding the plug-in, keeps it alive.
CPresetPlugin* HostPresetPlugin(SModel& model, const char* currentPreset)
{
    auto* plugin = new CPresetPlugin;
    // The path is set before the plug-in reaches the slot, so nothing is subscribed to the event
    // yet and the plug-in arrives with its preset already known.
    plugin->presets.SetCurrentPresetFilePath(currentPreset);
    CBuiltInPluginPropertyValue value;
    value.SetPlugin(plugin, CFakeAudioPlugin::ClassId);
    model.slot.SetValue(value);
    return plugin;
}

TEST(PluginParameterActions, NamesWithSemicolonsKeepOneEntryEach)
{
    SModel model;
    HostPresetPlugin(model, "");
    auto action = model.Action("PluginHost::ListPluginParameters",
                               {{"plugin_property_id", "slot"}, {"params_list_string_id", "list"}});
    // Without "sync" connecting writes nothing; the list is filled by Execute alone. The ";"
    // inside the first name then comes out as a blank, which leaves two entries for two
    // parameters.
    EXPECT_STREQ(model.list.GetValue(), "");
    action->Execute();
    EXPECT_STREQ(model.list.GetValue(), "Low High;Drive");
}

TEST(PluginPresetActions, LoadsThroughThePresetsManagerAndKeepsThePathInStep)
{
    SModel model;
    CPresetPlugin* first = HostPresetPlugin(model, "/presets/first.preset");
    auto action = model.Action("PluginHost::LoadPluginPreset",
                               {{"plugin_property_id", "slot"}, {"preset_path_string_id", "path"}, {"sync_path", "true"}});
    // The held plug-in is not part of the general action interface, so the test needs the concrete
    // class to see what the action keeps alive.
    auto* preset = dynamic_cast<CLoadPluginPresetAction*>(action.get());
    EXPECT_STREQ(model.path.GetValue(), "/presets/first.preset");

    // An empty path is not a preset: Execute has to return without calling the presets manager.
    model.path.SetValue("");
    action->Execute();
    EXPECT_TRUE(first->presets.loads.empty());
    model.path.SetValue("/presets/b.preset");
    action->Execute();
    EXPECT_EQ(first->presets.loads, std::vector<std::string>{"/presets/b.preset"});

    // The plug-in's own change reaches the string through the model's thread only.
    first->presets.SetCurrentPresetFilePath("/presets/menu.preset");
    EXPECT_STREQ(model.path.GetValue(), "/presets/b.preset");
    EXPECT_EQ(model.invoker.RunPending(), 1);
    EXPECT_STREQ(model.path.GetValue(), "/presets/menu.preset");

    // A new plug-in in the slot: the old one is let go and no longer followed.
    PluginItem* firstItem = preset->GetHeldPlugin();
    // This extra reference keeps the old item alive after the slot has changed, so that its count
    // can be read. A count of 1 below then means that slot and action have both let go.
    firstItem->AddRef();
    CPresetPlugin* second = HostPresetPlugin(model, "/presets/second.preset");
    EXPECT_NE(preset->GetHeldPlugin(), firstItem);
    EXPECT_EQ(firstItem->GetRefCount(), 1u);
    first->presets.SetCurrentPresetFilePath("/presets/stale.preset");
    // Nothing was posted, so the action has unsubscribed from the old plug-in and not merely
    // ignored its news.
    EXPECT_EQ(model.invoker.RunPending(), 0);
    // This drops the last reference, so neither firstItem nor first may be used from here on.
    firstItem->Release();
    second->presets.SetCurrentPresetFilePath("/presets/next.preset");
    // A post that runs after the action disconnected does nothing.
    action->Disconnect();
    EXPECT_EQ(preset->GetHeldPlugin(), nullptr);
    // The post was queued while the action was connected, so it still runs and is counted, but it
    // must leave the path as it was.
    EXPECT_EQ(model.invoker.RunPending(), 1);
    EXPECT_STREQ(model.path.GetValue(), "/presets/menu.preset");
}

// The plug-in announces presets from its own thread while the model's thread runs the posts.
TEST(PluginPresetActions, PresetChangesFromAnotherThreadArriveOnTheModelsThread)
{
    SModel model;
    CPresetPlugin* plugin = HostPresetPlugin(model, "/presets/0");
    auto action = model.Action("PluginHost::LoadPluginPreset",
                               {{"plugin_property_id", "slot"}, {"preset_path_string_id", "path"}, {"sync_path", "1"}});
    constexpr int Changes = 200;
    std::thread announcer(
        [plugin]
        {
            for (int i = 1; i <= Changes; ++i)
                plugin->presets.SetCurrentPresetFilePath(("/presets/" + std::to_string(i)).c_str());
        });
    int ran = 0;
    while (ran < Changes)
    {
        // The wait needs just one post, yet RunPending may run several that have gathered, so the
        // loop adds up what it returns. Each change has to give one post of its own, or the total
        // would not come to Changes.
        ASSERT_TRUE(model.invoker.WaitForPending(1, 10000));
        ran += model.invoker.RunPending();
    }
    announcer.join();
    EXPECT_EQ(ran, Changes);
    // The last post runs after the last change was stored, so the string must end on the final
    // path whatever way the two threads interleaved.
    EXPECT_STREQ(model.path.GetValue(), ("/presets/" + std::to_string(Changes)).c_str());
}

} // namespace
} // namespace Velmo::Tests::PluginParameterActionsTestLocal

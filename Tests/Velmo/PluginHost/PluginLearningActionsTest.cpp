// The learning actions of a hosted plug-in slot, made by their registered factories and
// connected to a skin model: touching a hosted parameter writes the slot and parameter indexes
// (Learn) or adds the parameter to a row of the mapping table (Assign); learning follows the
// slot's plug-in, skips the macro controls of the plug-in itself, and reports touches made on
// other threads on the application's thread.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeAudioPlugin.h"
#include "FakeModelConnect.h"
#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginLearningActions.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Tests
{
namespace
{

using namespace Audio::PluginHost;
using DataModel::Objects::CParamInfo;
using Pairs = std::vector<std::pair<const char*, const char*>>;

// A hosted plug-in whose thread-safe parameters "L0".."Ln" range 0..1; `macros` of them carry
// the "is_macro" flag that the mixer's own controls have.
class CLearnProcessor : public CFakeAudioProcessor
{
public:
    // The first `macros` parameters carry the flag and the rest do not: with count 4 and macros 2,
    // "L0" and "L1" are macros, "L2" and "L3" are plain. The tests rely on the flagged ones having
    // the lowest indexes.
    CLearnProcessor(int count, int macros)
    {
        for (int i = 0; i < count; ++i)
        {
            auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>();
            param->GetInfo() = CParamInfo(2, 0.0, 1.0, 0.0, ("L" + std::to_string(i)).c_str());
            if (i < macros)
            {
                auto* metadata = new DataModel::Objects::CMTSharedMetadata();
                metadata->AddReadOnlyParamAttribute("is_macro", CParamInfo(2, 0.0, 1.0, 1.0, "Is Macro"));
                param->GetInfo().TakeMetadata(metadata, 1);
            }
            // The list holds pointers, so a parameter keeps its address when the vector grows or
            // the unique_ptr is moved.
            list.params.push_back(std::move(param));
        }
    }
    const Params& GetParams() const override { return list; }
    Params& GetParams() override { return list; }
    // Returns the concrete type so that a test can move a parameter directly. The index is not
    // checked and must be below the constructor's count.
    DataModel::Objects::CMTCaptureParam& At(int i) { return *list.params[size_t(i)]; }

    // A touch of parameter i: one gesture that moves it.
    void Touch(int i, double value)
    {
        // Each of these three calls makes its own report while learning is on, so one Touch gives
        // three, and a bare SetValue gives one. The expected traces count on this difference.
        At(i).BeginCapture();
        At(i).SetValue(value);
        At(i).EndCapture();
    }

private:
    // Presents the vector through the parameter list interface that GetParams returns. GetAt does
    // no range check, so callers must stay within GetCount.
    struct CList : Params
    {
        int GetCount() const override { return int(params.size()); }
        const DataModel::ICaptureParam* GetAt(int i) const override { return params[size_t(i)].get(); }
        DataModel::ICaptureParam* GetAt(int i) override { return params[size_t(i)].get(); }
        std::vector<std::unique_ptr<DataModel::Objects::CMTCaptureParam>> params;
    };
    CList list;
};

class CLearnPlugin : public CFakeAudioPlugin
{
public:
    CLearnPlugin(int count, int macros) : processor(count, macros) {}
    // The processor is a member of the plug-in, so this pointer lasts as long as the plug-in does
    // and must not be deleted.
    Audio::Plugin::IAudioProcessor* GetAudioProcessor() override { return &processor; }
    CLearnProcessor processor;
};

// A skin model: the slot "dsp.input_property3", index params, a status param, a learn-once
// param, the mapping property "map" and the GUI capture actions, which record their runs in
// `trace` together with the index params' changes.
struct SLearnModel : SFakeModelConnect
{
    // Holds work posted from other code until a test calls RunPending, which runs it on the
    // calling thread. A test can thus look at the state between a touch and its report.
    CManualThreadInvoker invoker;
    CoreUtilities::CMemMessageLog log;
    std::map<std::string, std::unique_ptr<AppEngine::ICustomActionFactory>> factories;
    DataModel::Objects::CCaptureCustomProperty slot{nullptr}, map{nullptr};
    DataModel::Objects::CCaptureParam slotIndex, paramIndex, status, once;
    // Brackets mark the GUI capture in the trace: "[ slot=3 param=4 ] " means both indexes changed
    // inside one capture. An index that is written again with the value it already has leaves no
    // text.
    CFunctionCommand begin{[this] { trace += "[ "; }}, end{[this] { trace += "] "; }};
    DataModel::Objects::CAction guiBegin{&begin}, guiEnd{&end};
    CFunctionCommand slotChanged{[this] { trace += "slot=" + std::to_string(int(slotIndex.GetValue())) + " "; }};
    CFunctionCommand paramChanged{[this] { trace += "param=" + std::to_string(int(paramIndex.GetValue())) + " "; }};
    std::string trace;
    // Taken from the thread that builds the model, so a test must also call RunPending on that
    // thread for the off-thread count to mean anything.
    const std::thread::id modelThread = std::this_thread::get_id();
    // Atomic because changes made on wrong threads could be counted by several of them at once.
    std::atomic<int> offThreadChanges{0};
    CFunctionCommand threadCheck{[this] {
        if (std::this_thread::get_id() != modelThread)
            ++offThreadChanges;
    }};

    SLearnModel()
    {
        struct SRegistry : AppEngine::ICustomAppModel
        {
            SLearnModel& model;
            explicit SRegistry(SLearnModel& model) : model(model) {}
            // Takes ownership whether or not the name is free. try_emplace leaves an existing
            // entry alone, so a duplicate factory is deleted here and refused with false, and the
            // first one stays in use.
            bool RegisterActionFactory(const char* name, AppEngine::ICustomActionFactory* factory, bool owned) override
            {
                EXPECT_TRUE(owned);
                auto [entry, added] = model.factories.try_emplace(name);
                if (added)
                    entry->second.reset(factory);
                else
                    delete factory;
                return added;
            }
            void SetVariable(const char*, const char*) override {}
        } registry(*this);
        // The second call meets names that are already taken and has to answer false, while the
        // factories from the first call stay in the map for Action to use.
        EXPECT_TRUE(RegisterPluginLearningActionFactories(registry));
        EXPECT_FALSE(RegisterPluginLearningActionFactories(registry));

        // The slot is offered through its read interface alone. The map is offered through the
        // writable one as well, because Assign stores rows in it.
        Add<DataModel::IConstCaptureCustomProperty>("dsp.input_property3", &slot);
        Add<DataModel::IConstCaptureCustomProperty, DataModel::ICaptureCustomProperty>("map", &map);
        slotIndex.GetInfo() = CParamInfo(1, -1.0, 100.0, -1.0, "Slot");
        // The upper limit of 7 is what lets a test touch parameter 9 and see that its index is not
        // written. The lower limit of -1 leaves room for "no index yet".
        paramIndex.GetInfo() = CParamInfo(1, -1.0, 7.0, -1.0, "Param");
        // Both indexes get their start value before the listeners are added below, so the trace
        // begins empty and the first real index shows up as a change.
        slotIndex.SetValue(-1);
        paramIndex.SetValue(-1);
        status.GetInfo() = CParamInfo(1, 0.0, 1.0, 0.0, "Learning");
        once.GetInfo() = CParamInfo(1, 0.0, 1.0, 0.0, "Once");
        for (auto [id, param] : {std::pair{"slot_index", &slotIndex}, std::pair{"param_index", &paramIndex},
                                 std::pair{"status", &status}, std::pair{"once", &once}})
            Add<DataModel::IConstCaptureParam, DataModel::ICaptureParam>(id, param);
        Add<DataModel::Objects::IConstAction>("gui.BeginCapture", &guiBegin);
        Add<DataModel::Objects::IConstAction>("gui.EndCapture", &guiEnd);
        slotIndex.GetValueChangedEvent().AddListener(slotChanged);
        paramIndex.GetValueChangedEvent().AddListener(paramChanged);
        paramIndex.GetValueChangedEvent().AddListener(threadCheck);
        map.GetValueChangedEvent().AddListener(threadCheck);
    }
    ~SLearnModel()
    {
        // The commands are declared after the params and therefore destroyed before them. Without
        // this removal the events would outlive the listeners they still point to.
        slotIndex.GetValueChangedEvent().RemoveListener(slotChanged);
        paramIndex.GetValueChangedEvent().RemoveListener(paramChanged);
        paramIndex.GetValueChangedEvent().RemoveListener(threadCheck);
        map.GetValueChangedEvent().RemoveListener(threadCheck);
    }
    System::IThreadInvoker* GetThreadInvoker() override { return &invoker; }

    // An action of `type` made from `pairs` and connected (null when the factory refused).
    std::unique_ptr<CPluginParamLearningAction> Action(const char* type, const Pairs& pairs, bool connects = true)
    {
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : pairs)
            attributes.SetValue(name, value);
        // at() throws for a type that was never registered, so a misspelt action name fails the
        // test at once.
        auto& factory = *factories.at(type);
        // The log is attached just for the creation, and again for Connect below, so messages from
        // a later Execute or report do not mix with those a test counts.
        factory.SetMessageLog(&log);
        std::unique_ptr<AppEngine::ICustomAction> made(factory.CreateAction(attributes));
        factory.SetMessageLog(nullptr);
        if (!made)
            return nullptr;
        std::unique_ptr<CPluginParamLearningAction> action(dynamic_cast<CPluginParamLearningAction*>(made.release()));
        EXPECT_NE(action, nullptr);
        action->SetMessageLog(&log);
        // With `connects` false the test expects Connect to fail, and the unconnected action is
        // still returned. Callers that pass false drop it.
        EXPECT_EQ(action->Connect(*this), connects) << type;
        action->SetMessageLog(nullptr);
        return action;
    }
    // Puts a new plug-in into the slot.
    CLearnPlugin* Host(int count, int macros = 0)
    {
        // The caller gets a plain pointer for touching parameters and does not own the plug-in.
        // The tests stop using it once something else has been put into the slot.
        auto* plugin = new CLearnPlugin(count, macros);
        CBuiltInPluginPropertyValue value;
        value.SetPlugin(plugin, CFakeAudioPlugin::ClassId);
        // Setting the value is what tells a connected action about the new plug-in, so the value
        // must be complete, with its plug-in in place, before this line.
        slot.SetValue(value);
        return plugin;
    }
    const CParamsMappingTable* Table() const
    {
        // GetInterface is asked for the same class the result is cast to, which the static_cast
        // depends on. The result is null while nothing has been assigned yet. Tests call this
        // again after further changes instead of keeping an old pointer.
        return static_cast<const CParamsMappingTable*>(map.GetValue().GetInterface(CParamsMappingTable::ClassId));
    }
    int LearnerCount(const CPluginParamLearningAction& action) const
    {
        // The learner list has one place per parameter, with null for a parameter that is skipped.
        // Its size can therefore exceed this count: 4 places but 2 learners when the first two of
        // four are left out.
        int count = 0;
        for (auto* learner : action.GetLearners())
            count += learner != nullptr;
        return count;
    }
};

// No explicit slot number is given here, so the action has to take 3 from the end of the property
// id.
const Pairs LearnAttributes = {{"plugin_property_id", "dsp.input_property3"},
                               {"plugin_index_param_id", "slot_index"},
                               {"param_index_param_id", "param_index"},
                               {"learning_status_param_id", "status"}};

// The row is passed as text so that tests can also give values that are no valid row, such as "x"
// or "2.5".
Pairs AssignAttributes(const char* row)
{
    return {{"plugin_property_id", "dsp.input_property3"},
            {"param_mapping_property_id", "map"},
            {"learning_status_param_id", "status"},
            {"learn_once_param_id", "once"},
            {"mapped_parameter_index", row}};
}

TEST(PluginLearningActions, IndexesAreReadFromAttributesAndPropertyIds)
{
    // The lenient reader accepts leading blanks and stops at the first character that is no digit:
    // "12abc" gives 12 and " 5" gives 5. The strict one wants the whole text to be a number and
    // answers -1 to both. Words are case-sensitive, and a number too large for an int gives -1. A
    // negative number such as -3 comes back as it is, so -1 is not the sole negative result.
    const struct
    {
        const char* text;
        int lenient, strict;
    } texts[] = {{"7", 7, 7},  {"12abc", 12, -1}, {"true", 1, 1}, {"false", 0, 0},  {"abc", -1, -1},
                 {"", -1, -1}, {" 5", 5, -1},     {"-3", -3, -3}, {"TRUE", -1, -1}, {"99999999999", -1, -1}};
    for (const auto& t : texts)
    {
        EXPECT_EQ(ReadLenientSlotIndex(t.text), t.lenient) << t.text;
        EXPECT_EQ(ReadStrictIndex(t.text), t.strict) << t.text;
    }
    EXPECT_EQ(ReadLenientSlotIndex(nullptr), -1);
    // In the third id, taking out the inner "dsp.input_property" leaves "dsp.input_property4",
    // which still yields 4. Text in front that is not part of the prefix, such as "mixer.", gives
    // -1.
    const std::pair<const char*, int> ids[] = {{"dsp.input_property7", 7},
                                               {"dsp.input_property12x", 12},
                                               {"dsp.dsp.input_propertyinput_property4", 4},
                                               {"dsp.input_property", -1},
                                               {"slot", -1},
                                               {"mixer.dsp.input_property2", -1}};
    for (const auto& [id, slot] : ids)
        EXPECT_EQ(SlotIndexFromPropertyId(id), slot) << id;

    // The Assign action needs a row the table can hold.
    SLearnModel model;
    // One row below the range, one that is no number, one that is not whole and one just past the
    // end: 4096 is refused while 4095 is accepted below.
    for (const char* row : {"-1", "x", "2.5", "4096"})
    {
        // Cleared for each row, so the count of one below covers this attempt alone.
        model.log.ClearMessages();
        EXPECT_EQ(model.Action("PluginHost::TogglePluginParamsAssign", AssignAttributes(row)), nullptr) << row;
        EXPECT_EQ(model.log.GetEntries().size(), 1u);
        EXPECT_STREQ(model.log.GetEntries()[0].text.GetCString(),
                     "cannot create action: mapped_parameter_index attribute should be a valid positive integer "
                     "value");
    }
    EXPECT_NE(model.Action("PluginHost::TogglePluginParamsAssign", AssignAttributes("4095")), nullptr);
    // Required objects missing: the action does not connect.
    model.objects.erase("gui.EndCapture");
    // Neither action can do without the end of the GUI capture, so taking that one object away
    // makes both Connect calls fail.
    model.Action("PluginHost::TogglePluginParamLearn", LearnAttributes, false);
    model.Action("PluginHost::TogglePluginParamsAssign", AssignAttributes("0"), false);
}

TEST(PluginLearningActions, LearnWritesTheTouchedParameterInsideOneGUICapture)
{
    SLearnModel model;
    // The plug-in is in the slot before the action connects, so this test covers an action that
    // finds a plug-in already there.
    CLearnPlugin* plugin = model.Host(10);
    auto action = model.Action("PluginHost::TogglePluginParamLearn", LearnAttributes);
    EXPECT_EQ(action->GetSlotIndex(), 3) << "from the property id";
    plugin->processor.Touch(2, 0.5);
    EXPECT_EQ(model.invoker.RunPending(), 0) << "nothing watched before learning is on";

    // Execute is a switch: this call turns learning on and creates a learner for each of the ten
    // parameters, and the next call turns it off.
    action->Execute();
    EXPECT_TRUE(action->IsLearning());
    EXPECT_EQ(model.status.GetValue(), 1.0);
    EXPECT_EQ(model.LearnerCount(*action), 10);
    plugin->processor.At(4).SetValue(0.25);
    EXPECT_EQ(model.trace, "") << "reports wait for the application's thread";
    model.invoker.RunPending();
    EXPECT_EQ(model.trace, "[ slot=3 param=4 ] ");

    // A whole gesture reports three times; learning stays on.
    model.trace.clear();
    plugin->processor.Touch(6, 0.75);
    model.invoker.RunPending();
    // The first report changes the parameter index from 4 to 6. The slot index is already 3, and
    // the other two reports write the same values again, so nothing but their brackets appears.
    EXPECT_EQ(model.trace, "[ param=6 ] [ ] [ ] ");
    EXPECT_TRUE(action->IsLearning());

    // An index the param cannot hold (its range ends at 7) is not written: clamped, it would
    // name another parameter.
    model.trace.clear();
    plugin->processor.At(9).SetValue(1.0);
    model.invoker.RunPending();
    // Not even the brackets appear: an index that does not fit is dropped before the GUI capture
    // begins.
    EXPECT_EQ(model.trace, "");
    EXPECT_EQ(model.paramIndex.GetValue(), 6.0);

    // Off: the status goes to its minimum, touches report nothing, and work posted before the
    // switch finds its learner gone.
    plugin->processor.At(1).SetValue(0.5);
    action->Execute();
    EXPECT_EQ(model.status.GetValue(), 0.0);
    EXPECT_EQ(model.LearnerCount(*action), 0);
    plugin->processor.At(2).SetValue(0.1);
    model.invoker.RunPending();
    EXPECT_EQ(model.trace, "");

    // A slot index of -1 (an explicit attribute, no number in the property id): learning
    // switches, nothing is watched.
    auto unnumbered = model.Action("PluginHost::TogglePluginParamLearn", {{"plugin_property_id", "dsp.input_property3"},
                                                                          {"plugin_param_mapping_index", "none"},
                                                                          {"param_index_param_id", "param_index"}});
    EXPECT_EQ(unnumbered->GetSlotIndex(), 3) << "an unreadable attribute falls back on the id";
    unnumbered = model.Action("PluginHost::TogglePluginParamLearn", {{"plugin_property_id", "dsp.input_property3"},
                                                                     {"plugin_param_mapping_index", "5"},
                                                                     {"param_index_param_id", "param_index"}});
    EXPECT_EQ(unnumbered->GetSlotIndex(), 5) << "the attribute wins over the id";
    unnumbered = model.Action("PluginHost::TogglePluginParamLearn", {{"plugin_property_id", "dsp.input_property3"},
                                                                     {"plugin_param_mapping_index", "-1"},
                                                                     {"param_index_param_id", "param_index"}});
    // Offers the same slot object under an id without a number. The entry under the old id has
    // been moved from, so actions made after this must use "slot".
    model.objects["slot"] = std::move(model.objects["dsp.input_property3"]);
    unnumbered = model.Action("PluginHost::TogglePluginParamLearn",
                              {{"plugin_property_id", "slot"}, {"param_index_param_id", "param_index"}});
    EXPECT_EQ(unnumbered->GetSlotIndex(), -1);
    unnumbered->Execute();
    EXPECT_TRUE(unnumbered->IsLearning());
    EXPECT_EQ(model.LearnerCount(*unnumbered), 0);
}

TEST(PluginLearningActions, AssignAddsTouchedParametersToItsRowOnce)
{
    SLearnModel model;
    CLearnPlugin* plugin = model.Host(4);
    // Row 5 does not exist yet. The table has to grow to 6 rows for it, with rows 0 to 4 left
    // empty.
    auto action = model.Action("PluginHost::TogglePluginParamsAssign", AssignAttributes("5"));
    action->Execute();
    plugin->processor.Touch(2, 0.5);
    plugin->processor.Touch(2, 0.7);
    plugin->processor.Touch(0, 0.1);
    model.invoker.RunPending();
    const CParamsMappingTable* table = model.Table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetRowsCount(), 6);
    for (int r = 0; r < 5; ++r)
        EXPECT_TRUE(table->GetRow(r).IsEmpty()) << r;
    using Entry = CParamsMappingTable::PluginParamIndex;
    // Parameter 2 was touched twice but is listed once, and the entries keep the order of the
    // touches. In each entry 3 is the slot, then comes the parameter index, and 0.0 and 1.0 match
    // the parameter's range.
    EXPECT_EQ(table->GetRow(5).entries, (std::vector<Entry>{{3, 2, 0.0, 1.0}, {3, 0, 0.0, 1.0}}));
    // Three touches of three reports each make nine captures, including those that add nothing to
    // the row. No index text appears because these attributes name no index params.
    EXPECT_EQ(model.trace, "[ ] [ ] [ ] [ ] [ ] [ ] [ ] [ ] [ ] ");
    EXPECT_FALSE(model.map.IsCapturing());

    // Off: touches map nothing; on again, a second action on row 1 keeps the other rows.
    action->Execute();
    plugin->processor.Touch(1, 0.5);
    model.invoker.RunPending();
    EXPECT_EQ(model.Table()->GetRow(5).entries.size(), 2u);
    auto second = model.Action("PluginHost::TogglePluginParamsAssign", AssignAttributes("1"));
    second->Execute();
    plugin->processor.At(3).SetValue(0.2);
    model.invoker.RunPending();
    EXPECT_EQ(model.Table()->GetRow(1).entries, (std::vector<Entry>{{3, 3, 0.0, 1.0}}));
    EXPECT_EQ(model.Table()->GetRow(5).entries.size(), 2u);
    // The second action is switched off again, because it would otherwise add the next touch to
    // row 1 and keep sharing the status param with the first.
    second->Execute();

    // Learn once: the first assigned parameter turns learning off.
    model.once.SetValue(1.0);
    action->Execute();
    EXPECT_EQ(model.status.GetValue(), 1.0);
    // The touch posts three reports. The first adds the parameter and switches learning off, and
    // the other two then find their learner gone.
    plugin->processor.Touch(1, 0.9);
    model.invoker.RunPending();
    EXPECT_FALSE(action->IsLearning());
    EXPECT_EQ(model.status.GetValue(), 0.0);
    EXPECT_EQ(model.Table()->GetRow(5).entries.back(), (Entry{3, 1, 0.0, 1.0}));
    EXPECT_EQ(model.Table()->GetRow(5).entries.size(), 3u);
}

TEST(PluginLearningActions, LearnersFollowTheSlotsPluginAndSkipTheMixersOwnMacros)
{
    SLearnModel model;
    CLearnPlugin* first = model.Host(3);
    auto action = model.Action("PluginHost::TogglePluginParamLearn", LearnAttributes);
    action->Execute();
    EXPECT_EQ(model.LearnerCount(*action), 3);

    // A new plug-in in the slot: the learners move to it.
    first->processor.At(0).SetValue(0.5); // posted before the change: finds its learner gone
    CLearnPlugin* second = model.Host(5, 2);
    // The count is right before RunPending is called, so the learners move while the slot's value
    // is being set and not through posted work.
    EXPECT_EQ(model.LearnerCount(*action), 5) << "a plug-in other than the mixer itself: all learnable";
    model.invoker.RunPending();
    EXPECT_EQ(model.trace, "");
    second->processor.At(4).SetValue(0.5);
    model.invoker.RunPending();
    EXPECT_EQ(model.trace, "[ slot=3 param=4 ] ");

    // The slot that hosts the mixer itself: its macro controls are not learnable.
    auto* metadata = new DataModel::Objects::CMTSharedMetadata();
    metadata->AddReadOnlyParamAttribute("self_plugin", CParamInfo(2, 0.0, 1.0, 1.0, "Self"));
    // The flag is put on the slot before the next plug-in goes in, because the choice of learnable
    // parameters is made when the learners are rebuilt for it.
    model.slot.GetInfo().TakeMetadata(metadata, 1);
    CLearnPlugin* self = model.Host(4, 2);
    // The size is asserted before the places are read by index. A skipped macro keeps its null
    // place, so a learner's position still equals its parameter index.
    ASSERT_EQ(action->GetLearners().size(), 4u);
    EXPECT_EQ(action->GetLearners()[0], nullptr);
    EXPECT_EQ(action->GetLearners()[1], nullptr);
    EXPECT_EQ(model.LearnerCount(*action), 2);
    model.trace.clear();
    self->processor.At(1).SetValue(0.3);
    self->processor.At(2).SetValue(0.3);
    model.invoker.RunPending();
    // Parameter 1 is a macro and reports nothing. Parameter 2 reports, and the slot index is still
    // 3 from before, so it does not show as a change.
    EXPECT_EQ(model.trace, "[ param=2 ] ");

    // An empty slot: learning stays on, nothing is watched; Disconnect turns it off.
    model.slot.SetValue(CBuiltInPluginPropertyValue());
    EXPECT_TRUE(action->IsLearning());
    EXPECT_EQ(model.LearnerCount(*action), 0);
    // No Execute is needed here: learning stayed on while the slot was empty, so the new plug-in
    // is watched at once.
    model.Host(2);
    EXPECT_EQ(model.LearnerCount(*action), 2);
    action->Disconnect();
    EXPECT_FALSE(action->IsLearning());
    EXPECT_TRUE(action->GetLearners().empty());
    model.invoker.RunPending();
}

TEST(PluginLearningActions, TouchesFromManyThreadsAreReportedOnTheApplicationThread)
{
    SLearnModel model;
    CLearnPlugin* plugin = model.Host(4);
    auto learn = model.Action("PluginHost::TogglePluginParamLearn", LearnAttributes);
    auto assign = model.Action("PluginHost::TogglePluginParamsAssign", AssignAttributes("0"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Each thread moves its own parameter, 0 to 3, and these indexes all fit the index param's
    // range. The thread number is captured by value because the loop variable changes while the
    // threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The touched values go round from 0.0 to 0.99, staying inside the parameter's range:
            // step 250 sets 0.5.
            for (int i = 0; i < 1000 && !stop; ++i)
                plugin->processor.Touch(t, (i % 100) * 0.01);
        });
    // Meanwhile the application thread runs the reports and switches learning on and off.
    for (int i = 0; i < 300; ++i)
    {
        model.invoker.RunPending();
        // Learn is switched 100 times in 300 rounds and Assign 60 times. Both counts are even and
        // both actions started off, so both are off again when the loop ends.
        if (i % 3 == 0)
            learn->Execute();
        if (i % 5 == 0)
            assign->Execute();
    }
    // The threads are stopped and joined before the last RunPending, so no report can be posted
    // after it and the checks below see a settled state.
    stop = true;
    for (auto& thread : threads)
        thread.join();
    model.invoker.RunPending();
    EXPECT_EQ(model.offThreadChanges, 0);
    // How the threads interleave decides whether an Assign report ran at all, so a missing table
    // is allowed and the entries are checked when there is one.
    if (const CParamsMappingTable* table = model.Table())
        for (const auto& entry : table->GetRow(0).entries)
        {
            EXPECT_EQ(entry.pluginPropIndex, 3);
            EXPECT_TRUE(entry.paramIndex >= 0 && entry.paramIndex < 4);
        }
    learn->Disconnect();
    assign->Disconnect();
    model.invoker.RunPending();
}

} // namespace
} // namespace Velmo::Tests

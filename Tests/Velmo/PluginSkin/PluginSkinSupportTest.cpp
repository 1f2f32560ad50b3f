// The skin model's add operations, the MIDI message copy and the skin variables.

#include <gtest/gtest.h>

#include <memory>

#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/ConstMIDICCMessageTimerProxy.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginInternalsInterfaces.h"
#include "Velmo/Audio/Plugin/PluginSkinVariables.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ConstCaptureParamTimerProxy.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/PluginSkin/PluginSkinTestSupport.h"

namespace PluginSkinTest
{
namespace
{

using AppEngine::CSkinModel;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureParamTimerProxy;

// Counts its destructions.
class CCountedParam : public CCaptureParam
{
public:
    // The counter is held by reference and must outlive the param, since the destructor still
    // writes to it.
    explicit CCountedParam(int& destroyed) : destroyed(destroyed) {}
    ~CCountedParam() override { ++destroyed; }
    int& destroyed;
};

// Ownership passes to the model with the call, whatever the exposure says, so a caller must not
// delete a rejected object.
TEST(PluginSkinModel, AddOperationsConsultTheExposureAndKeepOwnedObjectsEitherWay)
{
    Tests::CManualTimerProvider timer;
    CCaptureParam source;
    // With a maximum of 1, the 0.3 written later is within the source's range. The source is
    // declared outside the model's scope because the proxy keeps reading from it.
    source.GetInfo().SetMax(1.0);
    int destroyed = 0;
    {
        // The inner scope ends the model's life early, so the destructions and the remaining
        // timers can be counted after it.
        CSkinModel model(&timer, nullptr);
        // "b" is left out on purpose: it is the id that the exposure rejects.
        CExposure exposure{"a", "p"};
        EXPECT_TRUE(model.AddParam("a", new CCountedParam(destroyed), &exposure, 1));
        // A rejected id is not entered and counts as success.
        EXPECT_TRUE(model.AddParam("b", new CCountedParam(destroyed), &exposure, 1));
        // A null exposure filters nothing, so "c" is entered although the set above does not name
        // it.
        EXPECT_TRUE(model.AddParam("c", new CCountedParam(destroyed), nullptr, 1));
        // A proxy entered under its id refreshes on the model's timer.
        EXPECT_TRUE(model.AddParamTimerProxy("p", new CCaptureParamTimerProxy(&source, &timer), &exposure, 1));
        EXPECT_EQ(Ids(model), (std::set<std::string>{"a", "c", "p"}));
        // Ids a skin names that do not exist are refused with a diagnostic.
        CDiagnostics diagnostics;
        EXPECT_EQ(Find(model, "dsp.input99"), nullptr);
        EXPECT_FALSE(model.AddPersistentObject("dsp.input99", nullptr, false));
        EXPECT_FALSE(model.AddPersistentObject(nullptr, nullptr, false));
        EXPECT_EQ(diagnostics.lines.size(), 2u);
        // An id that is already entered is accepted, and the diagnostics were counted before this
        // call.
        EXPECT_TRUE(model.AddPersistentObject("a", nullptr, false));
        Runtime::IDynamicObject* proxy = Find(model, "p");
        EXPECT_NE(proxy->GetInterface(DataModel::InterfaceIds::RefreshTime), nullptr);
        // The proxy holds its own copy of the value and takes over 0.3 only on the 50 ms tick.
        source.SetValue(0.3);
        timer.Advance(50);
        EXPECT_DOUBLE_EQ(Param(model, "p")->GetValue(), 0.3);
        // Not even the rejected "b" is gone yet: the model keeps it until its own end.
        EXPECT_EQ(destroyed, 0);
    }
    // The three are "a", "b" and "c". The proxy is not a counted param; its end shows in the timer
    // count instead.
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(timer.GetTimerCount(), 0);
}

TEST(PluginSkinModel, KeptObjectsGoLastKeptFirst)
{
    std::vector<int> order;
    struct SKept : Core::IDestroy
    {
        // Each object writes its id into the shared list when it is destroyed, so the list must
        // outlive the model.
        SKept(std::vector<int>& order, int id) : order(order), id(id) {}
        ~SKept() override { order.push_back(id); }
        std::vector<int>& order;
        int id;
    };
    {
        // Keeping objects needs neither a timer nor an exposure.
        CSkinModel model(nullptr, nullptr);
        for (int id = 1; id <= 3; ++id)
            model.KeepObject(new SKept(order, id));
    }
    // Reverse order lets a kept object use the ones kept before it right up to its own destructor.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(PluginSkinModel, MetaObjectsAreEnteredUnderTheIdAndTheirNames)
{
    Tests::CManualTimerProvider timer;
    // The metadata belongs to the test and is declared before the model, so it outlives the
    // objects made from it.
    DataModel::Objects::CMTSharedMetadata metadata;
    metadata.AddLockedAttribute();
    metadata.AddPersistentAttribute(true);
    CSkinModel model(&timer, nullptr);
    // The full id is the given prefix, then ".meta." and the attribute's name. Only the locked
    // attribute is listed, so the persistent one must stay out.
    CExposure exposure{"dsp.controller.meta.locked"};
    model.AddMetaObjects("dsp.controller", &metadata, &exposure);
    EXPECT_EQ(Ids(model), (std::set<std::string>{"dsp.controller.meta.locked"}));
    EXPECT_NE(ConstParam(model, "dsp.controller.meta.locked"), nullptr);
}

TEST(PluginSkinMIDIMessage, RepublishesTheSourceEveryFiftyMilliseconds)
{
    Tests::CManualTimerProvider timer;
    Audio::Plugin::CMIDICCMessage source;
    // The three numbers are channel, number and value, as the getters below show.
    source.Set({3, 7, 100}, false);
    CCountingCommand changed, updated;
    {
        // The copy takes the message over on construction: channel 3 is there before the first
        // tick.
        Audio::Plugin::CConstMIDICCMessageTimerProxy copy(source, &timer);
        EXPECT_EQ(copy.GetChannel(), 3);
        EXPECT_EQ(copy.GetRefreshTime(), 50);
        copy.GetChangedEvent().AddListener(changed);
        copy.GetUpdatedEvent().AddListener(updated);

        source.Set({4, 8, 1}, false);
        // The source already holds 8, but the copy keeps showing 7 until its period is over.
        EXPECT_EQ(copy.GetNumber(), 7);
        // 49 ms is one short of the period and the next single millisecond completes it, which
        // pins the refresh to exactly 50.
        timer.Advance(49);
        EXPECT_EQ(changed.count, 0);
        timer.Advance(1);
        EXPECT_EQ(copy.GetChannel(), 4);
        EXPECT_EQ(copy.GetNumber(), 8);
        EXPECT_EQ(copy.GetValue(), 1);
        EXPECT_EQ(changed.count, 1);
        EXPECT_EQ(updated.count, 1);

        // The same message again is an update without a change.
        source.Set({4, 8, 1}, false);
        timer.Advance(50);
        EXPECT_EQ(changed.count, 1);
        EXPECT_EQ(updated.count, 2);
        // Four more periods pass without a new Set, so no update is reported: an update stands for
        // a message that arrived, not for a tick.
        timer.Advance(200);
        EXPECT_EQ(updated.count, 2);
        copy.GetChangedEvent().RemoveListener(changed);
        copy.GetUpdatedEvent().RemoveListener(updated);
    }
    EXPECT_EQ(timer.GetTimerCount(), 0);
    // The source outlives the copy, so setting it again must not reach a listener that the copy
    // left behind.
    source.Set({5, 9, 2}, false);
}

// Only the three paths that the variables test looks up have text. One contains a space and two
// end in a slash, to show that they reach the table unchanged.
class CFakeDataPath : public Audio::Plugin::IAudioPluginDataPath
{
public:
    const char* GetModelFilePath() const override { return ""; }
    const char* GetSharedModelFilePath() const override { return ""; }
    const char* GetGlobalModelFilePath() const override { return ""; }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetAboutFilePath() const override { return ""; }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetDataPath() const override { return "/opt/p data"; }
    const char* GetFactoryPresetsPath() const override { return ""; }
    const char* GetFactorySkinsPath() const override { return ""; }
    const char* GetLegalPath() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return ""; }
    const char* GetUserDataPath() const override { return "/home/u/.config/V/p/"; }
    const char* GetUserDocumentsPath() const override { return "/home/u/Documents/V/P/"; }
    const char* GetUserPresetsPath() const override { return ""; }
    const char* GetUserSkinsPath() const override { return ""; }
    const char* GetPackageId() const override { return ""; }
};

class CFakeMeter : public Audio::Plugin::ICpuMeter
{
public:
    // The values themselves play no part in the table, which only records that a meter exists.
    double GetLoad() const override { return 0.5; }
    double GetMaxLoad() const override { return 0.75; }
};

// Turns a missing name into a visible marker, so a failed check tells an unset variable from an
// empty one.
std::string Get(const Containers::CNamedAttributes& table, const char* name)
{
    const char* value = table.GetValue(name);
    return value ? value : "<unset>";
}

TEST(PluginSkinVariables, TheTableDescribesThePlugin)
{
    Audio::Plugin::CGUIConnections record;
    record.SetPluginFormat("AAX");
    {
        // A bare record: only the counts, the format and the flags.
        Containers::CNamedAttributes table;
        Audio::Plugin::DefinePluginSkinVariables(record, table);
        // Without their sources these variables are left undefined, not set to an empty text.
        for (const char* name : {"PLUGIN_AUDIO_INPUTS_COUNT", "PLUGIN_NAME", "PLUGIN_DATA_PATH"})
            EXPECT_EQ(Get(table, name), "<unset>") << name;
        EXPECT_EQ(Get(table, "PLUGIN_INPUT_PARAMS_COUNT"), "0");
        EXPECT_EQ(Get(table, "PLUGIN_OUTPUT_CUSTOM_PROPERTIES_COUNT"), "0");
        EXPECT_EQ(Get(table, "PLUGIN_FORMAT"), "AAX");
        EXPECT_EQ(Get(table, "PLUGIN_HAS_CPU_METER"), "0");
        EXPECT_EQ(Get(table, "PLUGIN_HAS_TRANSPORT_CONTROL"), "0");
        EXPECT_EQ(Get(table, "PLUGIN_HAS_AUDIO_IO_CONFIG"), "0");
    }

    Audio::DSP::CFilterProductInfo product("Vendor", "Gain", "1.2.3", "(c) Vendor");
    Audio::DSP::CProcessInfo processInfo(2, 6);
    CFakeDataPath paths;
    CFakeMeter meter;
    // The engine is present but returns a null transport, so the transport flag has to stay "0":
    // it depends on the transport, not on the engine.
    CFakeEngine engineWithoutTransport;
    Core::TValue<int> selected(-1);
    // Twelve params make it plain, in the count of names below, that none of them adds a variable
    // of its own.
    CInputParams params(12);
    record.productInfo = &product;
    record.processInfo = &processInfo;
    record.dataPaths = &paths;
    record.cpuMeter = &meter;
    record.audioEngineControl = &engineWithoutTransport;
    record.selectedIOConfiguration = &selected;
    record.inputParams = &params;
    Containers::CNamedAttributes table;
    // A value that is already in the table must be replaced by the product's name.
    table.SetValue("PLUGIN_NAME", "stale");
    Audio::Plugin::DefinePluginSkinVariables(record, table);
    const std::pair<const char*, const char*> expected[] = {
        {"PLUGIN_AUDIO_INPUTS_COUNT", "2"},
        {"PLUGIN_AUDIO_OUTPUTS_COUNT", "6"},
        {"PLUGIN_NAME", "Gain"},
        {"PLUGIN_VERSION", "1.2.3"},
        {"PLUGIN_COPYRIGHT", "(c) Vendor"},
        {"PLUGIN_MANUFACTURER", "Vendor"},
        {"PLUGIN_USER_DOCUMENTS_PATH", "/home/u/Documents/V/P/"},
        {"PLUGIN_USER_DATA_PATH", "/home/u/.config/V/p/"},
        {"PLUGIN_DATA_PATH", "/opt/p data"},
        {"PLUGIN_INPUT_PARAMS_COUNT", "12"},
        {"PLUGIN_HAS_CPU_METER", "1"},
        {"PLUGIN_HAS_TRANSPORT_CONTROL", "0"},
        {"PLUGIN_HAS_AUDIO_IO_CONFIG", "1"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Get(table, name), value) << name;
    // With every source present: the 24 names and nothing per param.
    int names = 0;
    // The caller owns the iterator, so the unique_ptr frees it.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> it(table.CreateNamesIterator());
    for (it->Begin(); !it->IsAtEnd(); it->Next())
        ++names;
    EXPECT_EQ(names, 24);

    CFakeTransport transport;
    // The record points to the engine, so the new transport is found without touching the record.
    // Defining into the same table again turns the flag from "0" to "1".
    engineWithoutTransport.transport = &transport;
    Audio::Plugin::DefinePluginSkinVariables(record, table);
    EXPECT_EQ(Get(table, "PLUGIN_HAS_TRANSPORT_CONTROL"), "1");
}

} // namespace
} // namespace PluginSkinTest

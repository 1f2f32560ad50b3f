/*
 * Checks the values that hold a slot's hosted plug-in, mostly the built-in kind with a fake gain
 * plug-in inside: storing and reading back, damaged records, copies, interface queries and the
 * moments at which the plug-in is initialised or replaced. The storage tests usually take a
 * configured value, serialize it into a memory object, change some keys and read the result into a
 * value. Expectations on the plug-in go through a helper that looks behind the oversampling
 * wrapper to the fake, whose gain, rates and counters show what reached it. The counter of created
 * fakes is static and shared by the tests, so they compare it with a number taken beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "FakeAudioPlugin.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ProcessorIOMapSerializer.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/MemDataObject.h"

// LoadPlugin finds plug-ins by class id, so the fake has to be creatable that way. Instantiating
// the template explicitly also instantiates its static members, which plain use of the type would
// not do.
template struct Velmo::Runtime::TStaticFactory<Velmo::Tests::CFakeAudioPlugin, Velmo::Audio::Plugin::IAudioPlugin>;

namespace
{

using Velmo::Audio::DSP::CAudioInitRecord;
using Velmo::Audio::DSP::CProcessorIOMap;
using Velmo::Audio::Plugin::IAudioPlugin;
using Velmo::Audio::PluginHost::CAudioPluginPropertyValue;
using Velmo::Audio::PluginHost::CAudioPluginWrapper;
using Velmo::Audio::PluginHost::CBuiltInPluginPropertyValue;
using Velmo::Audio::PluginHost::IAudioPluginPropertyValue;
using Velmo::Serialization::CMemDataObject;
using Velmo::Tests::CFakeAudioPlugin;
using Velmo::Tests::CFakeAudioProcessor;

const char* FakeId() { return CFakeAudioPlugin::ClassId; }

// The fake plug-in inside whatever the value installed (itself or an oversampling wrapper).
CFakeAudioPlugin* FakeOf(const CBuiltInPluginPropertyValue& value)
{
    // GetInterface hands out an untyped pointer, so the cast has to name exactly the interface
    // that was asked for. For a value without plug-in it is null, both dynamic casts pass that on,
    // and the helper returns null.
    auto* installed = static_cast<IAudioPlugin*>(const_cast<CBuiltInPluginPropertyValue&>(value).GetInterface(
        IAudioPlugin::InterfaceId));
    if (auto* wrapper = dynamic_cast<CAudioPluginWrapper*>(installed))
        installed = wrapper->GetInnerPlugin();
    return dynamic_cast<CFakeAudioPlugin*>(installed);
}

// Only rate and block size are set. The channel counts keep the record's defaults, and the
// reinitialisation test relies on that when it expects no requested outputs.
CAudioInitRecord Record(double rate, int block)
{
    CAudioInitRecord record;
    record.sampleRate = rate;
    record.maxBlockSize = block;
    return record;
}

// Input 0 reads channel 1 and input 1 reads channel 0, so neither a default map nor one in plain
// order compares equal to it. That makes it a marker for "this map arrived".
CProcessorIOMap SwappedMap()
{
    CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetInputChannel(0, 1);
    map.SetInputChannel(1, 0);
    map.SetOutputsCount(1);
    map.SetMuteUnusedChannels(true);
    return map;
}

// A loaded value with every setting away from its default.
std::unique_ptr<CBuiltInPluginPropertyValue> ConfiguredValue()
{
    auto value = std::make_unique<CBuiltInPluginPropertyValue>();
    EXPECT_TRUE(value->LoadPlugin(FakeId()));
    value->SetIOMap(SwappedMap());
    value->SetOversampling(2.0, 2);
    value->SetInfiniteTail(true);
    value->SetLatency(128);
    // The gain is set last, on the instance that stays: SetOversampling replaces the plug-in by a
    // fresh one. It is the fake's own state, so it travels in the plug-in's state text and not
    // among the value's settings.
    FakeOf(*value)->processor.gain = 0.25;
    return value;
}

TEST(BuiltInPluginPropertyValue, StoredFormRoundTrips)
{
    auto source = ConfiguredValue();
    CMemDataObject stored;
    ASSERT_TRUE(source->Serialize(stored));
    EXPECT_TRUE(stored.HasValue(CBuiltInPluginPropertyValue::StateKey(FakeId()).c_str()));

    // The value is made from its class id alone, as a reader of a stored document has to do it,
    // and the cast has to match the interface id passed along.
    std::unique_ptr<IAudioPluginPropertyValue> created(static_cast<IAudioPluginPropertyValue*>(
        Velmo::Runtime::CreateObject(CBuiltInPluginPropertyValue::ClassId, IAudioPluginPropertyValue::InterfaceId)));
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->DeSerialize(stored));
    // Asking by ClassId gives back the concrete type, which the settings checks below need.
    auto& read = *static_cast<CBuiltInPluginPropertyValue*>(created->GetInterface(CBuiltInPluginPropertyValue::ClassId));
    EXPECT_TRUE(read.GetIOMap() == SwappedMap());
    EXPECT_EQ(read.GetOversamplingRatio(), 2.0);
    EXPECT_EQ(read.GetOversamplingQuality(), 2);
    EXPECT_TRUE(read.HasInfiniteTail());
    EXPECT_EQ(read.GetLatency(), 128);
    EXPECT_EQ(read.GetPluginID(), FakeId());
    EXPECT_STREQ(read.GetPluginName().GetCString(), "Fake Gain");
    ASSERT_NE(FakeOf(read), nullptr);
    EXPECT_EQ(FakeOf(read)->processor.gain, 0.25);
    // Oversampled: the installed plug-in is the wrapper around the instance.
    EXPECT_NE(dynamic_cast<CAudioPluginWrapper*>(read.GetPlugin()->GetValue()), nullptr);
}

// One way to damage a stored record, with the settings that must remain after reading it. The
// source always has ratio 2, quality 2 and latency 128, so other numbers in a row mean a setting
// that fell back to its default.
struct CorruptCase
{
    const char* name;
    std::function<void(CMemDataObject&)> corrupt;
    // Settings the value must end with.
    double ratio;
    int quality;
    int latency;
    bool mapKept;
};

class CorruptRecord : public testing::TestWithParam<CorruptCase>
{
};

TEST_P(CorruptRecord, FailsWithDefaultsAndNoCrash)
{
    const CorruptCase& row = GetParam();
    auto source = ConfiguredValue();
    CMemDataObject stored;
    ASSERT_TRUE(source->Serialize(stored));
    row.corrupt(stored);

    CBuiltInPluginPropertyValue read;
    // The reader starts with the same map that the record holds. A row with a damaged map
    // therefore shows that the earlier map survives, and the other rows that the map is not lost
    // because of an unrelated bad key.
    read.SetIOMap(SwappedMap());
    // Reading reports failure but does not stop at the bad key: with a NaN ratio the latency of
    // 128 still arrives.
    EXPECT_FALSE(read.DeSerialize(stored)) << row.name;
    EXPECT_EQ(read.GetOversamplingRatio(), row.ratio) << row.name;
    EXPECT_EQ(read.GetOversamplingQuality(), row.quality) << row.name;
    EXPECT_EQ(read.GetLatency(), row.latency) << row.name;
    EXPECT_EQ(read.GetIOMap() == SwappedMap(), row.mapKept) << row.name;
}

// Writes the values of a memory object as a nested object.
class CValuesOf : public Velmo::Serialization::ISerialize
{
public:
    // Only a reference is kept, so the memory object has to outlive the write. MapKey passes
    // locals that live until WriteObject has returned.
    explicit CValuesOf(const CMemDataObject& values) : values(values) {}
    bool Serialize(Velmo::Serialization::IWriteDataStream& stream) const override { return values.WriteValuesTo(stream); }

private:
    const CMemDataObject& values;
};

// The stored map of SwappedMap with one key replaced ("in..." keys inside "inputsMap").
std::function<void(CMemDataObject&)> MapKey(const char* key, int value)
{
    // The key is captured as a bare pointer and used long after the table was built, so it has to
    // be a string literal or something else that lives as long.
    return [key, value](CMemDataObject& stored) {
        CMemDataObject map;
        Velmo::Audio::PluginHost::CProcessorIOMapSerializer(SwappedMap()).Serialize(map);
        // The entries sit one level further down, inside "inputsMap", so that nested object is
        // built anew and put in place of the good one.
        if (std::string(key) == "in0" || std::string(key) == "inCount")
        {
            CMemDataObject entries;
            entries.WriteInt("inCount", 2);
            entries.WriteInt("in0", 1);
            entries.WriteInt("in1", 0);
            // Written after the good entries, so it replaces the one with the same key. For "in0"
            // and 9999 the object holds a count of 2, then 9999 and 0.
            entries.WriteInt(key, value);
            map.WriteObject("inputsMap", CValuesOf(entries));
        }
        else
        {
            map.WriteInt(key, value);
        }
        stored.WriteObject("ioMap", CValuesOf(map));
    };
}

// Ratio and quality fall back together: quality 7 also resets the valid ratio 2 to 1. A bad
// latency resets only itself, to -1. The remaining rows leave all settings as stored and differ
// from a good record just by the failed result.
const CorruptCase CorruptCases[] = {
    {"NaN ratio", [](CMemDataObject& s) { s.WriteDouble("oversamplingRatio", std::nan("")); }, 1.0, 1, 128, true},
    {"huge ratio", [](CMemDataObject& s) { s.WriteDouble("oversamplingRatio", 1e9); }, 1.0, 1, 128, true},
    {"ratio below 1", [](CMemDataObject& s) { s.WriteDouble("oversamplingRatio", 0.5); }, 1.0, 1, 128, true},
    {"unknown quality", [](CMemDataObject& s) { s.WriteInt("oversamplingQuality", 7); }, 1.0, 1, 128, true},
    {"negative latency", [](CMemDataObject& s) { s.WriteInt("latency", -5); }, 2.0, 2, -1, true},
    {"huge latency", [](CMemDataObject& s) { s.WriteInt("latency", 1 << 30); }, 2.0, 2, -1, true},
    {"huge channel count", MapKey("inputsCount", 100000), 2.0, 2, 128, true},
    {"channel count below -1", MapKey("outputsCount", -7), 2.0, 2, 128, true},
    {"entry out of range", MapKey("in0", 9999), 2.0, 2, 128, true},
    {"negative array length", MapKey("inCount", -3), 2.0, 2, 128, true},
    {"no type", [](CMemDataObject& s) { s.Remove("type"); }, 2.0, 2, 128, true},
    {"no savedState", [](CMemDataObject& s) { s.Remove("savedState"); }, 2.0, 2, 128, true},
    {"state key missing",
     [](CMemDataObject& s) { s.Remove(CBuiltInPluginPropertyValue::StateKey(FakeId()).c_str()); }, 2.0, 2, 128, true},
    {"state not XML",
     [](CMemDataObject& s) { s.WriteString(CBuiltInPluginPropertyValue::StateKey(FakeId()).c_str(), "<Root gain="); },
     2.0, 2, 128, true},
};

INSTANTIATE_TEST_SUITE_P(BuiltInPluginPropertyValue, CorruptRecord, testing::ValuesIn(CorruptCases),
                         [](const testing::TestParamInfo<CorruptCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "ratio below 1" becomes "ratio_below_1". The results must
                             // stay distinct between rows. The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ProcessorIOMapSerializer, MapsRoundTripAndAutomaticDirectionsWriteNoArray)
{
    // Its inputs stay automatic, which the map expresses by a negative count, while three outputs
    // are set. This covers a map with just one of the two arrays.
    CProcessorIOMap outputsOnly;
    outputsOnly.SetOutputsCount(3);
    outputsOnly.SetOutputChannel(2, 0);
    for (const CProcessorIOMap& map : {CProcessorIOMap(), SwappedMap(), outputsOnly})
    {
        CMemDataObject stored;
        ASSERT_TRUE(Velmo::Audio::PluginHost::CProcessorIOMapSerializer(map).Serialize(stored));
        EXPECT_EQ(stored.HasValue("inputsMap"), map.GetInputsCount() >= 0);
        EXPECT_EQ(stored.HasValue("outputsMap"), map.GetOutputsCount() >= 0);
        // Reading starts from a filled map on purpose. When the stored map is automatic and has no
        // array, the two old inputs have to be cleared, not left over.
        CProcessorIOMap read = SwappedMap();
        Velmo::Audio::PluginHost::CProcessorIOMapSerializer reader(read);
        EXPECT_TRUE(reader.DeSerialize(stored));
        EXPECT_TRUE(read == map);
    }
}

TEST(BuiltInPluginPropertyValue, MissingPluginKeepsItsStateForTheNextSave)
{
    const std::string id = "{00000000-0000-0000-0000-00000000DEAD}";
    const std::string key = CBuiltInPluginPropertyValue::StateKey(id);
    CMemDataObject stored;
    // An empty value supplies a complete record, including the keys a reader insists on, so only
    // the lines that follow make it a record of an unavailable plug-in.
    CBuiltInPluginPropertyValue().Serialize(stored);
    stored.WriteString("pluginID", id.c_str());
    stored.WriteBool("savedState", true);
    stored.WriteString(key.c_str(), "<Root gain=\"0.5\"/>");
    stored.WriteString("pluginName", "Elsewhere");

    CBuiltInPluginPropertyValue value;
    // A plug-in that is not installed does not count as a damaged record: reading succeeds, no
    // plug-in is held, and id, name and state text are remembered.
    EXPECT_TRUE(value.DeSerialize(stored));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetPluginID(), id);
    EXPECT_STREQ(value.GetPluginName().GetCString(), "Elsewhere");

    CMemDataObject saved;
    ASSERT_TRUE(value.Serialize(saved));
    char* text = nullptr;
    // ReadString allocates the text, and the test has to free it with delete[].
    ASSERT_TRUE(saved.ReadString(key.c_str(), &text));
    EXPECT_STREQ(text, "<Root gain=\"0.5\"/>");
    delete[] text;
    bool savedState = false;
    // The flag has to be written again along with the text, because a record without "savedState"
    // fails to read.
    EXPECT_TRUE(saved.ReadBool("savedState", &savedState) && savedState);
}

// The seven letters of "pluginX" take ten characters in Base64. Ordinary Base64 would pad them to
// twelve with "=", which the expected key leaves out.
TEST(BuiltInPluginPropertyValue, StateKeyIsTheSafeEncodingOfPluginAndId)
{
    // "pluginX" in the name-safe Base64 form.
    EXPECT_EQ(CBuiltInPluginPropertyValue::StateKey("X"), "cGx1Z2luWA");
    EXPECT_EQ(CBuiltInPluginPropertyValue::StateKey(FakeId()), CBuiltInPluginPropertyValue::StateKey(FakeId()));
}

TEST(BuiltInPluginPropertyValue, MissingSettingsResetToDefaultsAndReload)
{
    auto value = ConfiguredValue();
    // The host rate has to be known before the record is read, so that the reload further down can
    // be checked against 48000.
    value->Init(Record(48000.0, 64));
    // Taken after the value has loaded and wrapped its plug-in, so the difference later counts the
    // reload alone.
    const int createdBefore = CFakeAudioPlugin::created;
    CMemDataObject stored;
    value->Serialize(stored);
    stored.Remove("ioMap");
    stored.Remove("oversamplingRatio");
    stored.Remove("oversamplingQuality");

    // Missing keys are no error, unlike the malformed ones in the corrupt rows: each takes its
    // default and reading succeeds.
    EXPECT_TRUE(value->DeSerialize(stored));
    EXPECT_TRUE(value->GetIOMap() == CProcessorIOMap());
    EXPECT_EQ(value->GetOversamplingRatio(), 1.0);
    EXPECT_EQ(value->GetOversamplingQuality(), 1);
    // Reloaded at the host rate, not wrapped, with the stored state.
    CFakeAudioPlugin* after = FakeOf(*value);
    ASSERT_NE(after, nullptr);
    // Three settings change at once, yet only one new instance may be made for them.
    EXPECT_EQ(CFakeAudioPlugin::created, createdBefore + 1);
    // At ratio 1 the installed plug-in is the fake itself. A wrapper would make the two pointers
    // differ.
    EXPECT_EQ(value->GetPlugin()->GetValue(), after);
    EXPECT_EQ(after->processor.gain, 0.25);
    EXPECT_EQ(after->processor.lastSampleRate, 48000.0);
}

// Metadata of a slot with a "host_controller_locked" param of the given value.
class CLockMetadata : public Velmo::Runtime::INamedObjectsFactory
{
public:
    // Stands in for a slot's metadata. It answers one name under one interface id, compared as
    // text, and gives null for everything else.
    explicit CLockMetadata(double locked) : locked(locked) {}
    void* CreateObject(const char* name, const char* interfaceId, Velmo::System::IThreadInvoker*) const override
    {
        if (std::string(name) != "host_controller_locked" ||
            std::string(interfaceId) != Velmo::DataModel::InterfaceIds::ConstCaptureParam)
            return nullptr;
        auto* param = new Velmo::DataModel::Objects::CCaptureParam();
        // Clamping is turned off before the value is set, so the param holds exactly the number
        // the test asked for.
        param->clampToRange = false;
        param->SetValue(locked);
        // The pointer leaves as void*, so it must first be cast to the interface that was
        // requested. With several base classes the address of that part can differ from the
        // address of the object.
        return static_cast<Velmo::DataModel::IConstCaptureParam*>(param);
    }
    bool DestroyObject(void*, const char*) const override { return false; }
    Velmo::Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }

private:
    double locked;
};

TEST(BuiltInPluginPropertyValue, LockedSlotHandsTheLockToPresetsOnly)
{
    struct Case
    {
        double locked;
        const char* context;
        bool expected;
    };
    // The lock reaches the plug-in only if the param is 1 and the stream's context is "Preset". A
    // null context stands for a stream without that attribute at all.
    const Case cases[] = {{1.0, "Preset", true}, {0.0, "Preset", false}, {1.0, "Init", false}, {1.0, nullptr, false}};
    for (const Case& row : cases)
    {
        auto value = ConfiguredValue();
        CLockMetadata metadata(row.locked);
        // The lock is found through the metadata, so the value has to be connected before it reads
        // the record.
        value->Connect(&metadata);
        CMemDataObject stored;
        value->Serialize(stored);
        Velmo::Containers::CNamedAttributes attributes;
        if (row.context)
            attributes.SetValue("ApplicativeContext", row.context);
        // The context is an attribute of the stream that is read, so the stored values are copied
        // into a second object made with these attributes. They are passed by pointer and
        // therefore declared before it.
        CMemDataObject stream(&attributes);
        stored.WriteValuesTo(stream);
        EXPECT_TRUE(value->DeSerialize(stream));
        EXPECT_EQ(FakeOf(*value)->lastContextLocked, row.expected) << row.locked << " " << (row.context ? row.context : "-");
        // The metadata is declared after the value and so destroyed before it. Disconnecting here
        // keeps the value from holding a pointer to an object that is gone.
        value->Disconnect();
    }
}

TEST(BuiltInPluginPropertyValue, FactoryRegistryCreatesByExactIds)
{
    using Velmo::DataModel::Objects::IDynamicPropertyValue;
    std::unique_ptr<IDynamicPropertyValue> dynamic(static_cast<IDynamicPropertyValue*>(
        Velmo::Runtime::CreateObject(CBuiltInPluginPropertyValue::ClassId, IDynamicPropertyValue::InterfaceId)));
    ASSERT_TRUE(dynamic);
    EXPECT_STREQ(dynamic->GetTypeId(), CBuiltInPluginPropertyValue::ClassId);
    // Creation needs both ids to match. A known class with an interface it is not registered for
    // gives null, and so does the id of the common base value in the next check.
    EXPECT_EQ(Velmo::Runtime::CreateObject(CBuiltInPluginPropertyValue::ClassId, IAudioPlugin::InterfaceId), nullptr);
    EXPECT_EQ(Velmo::Runtime::CreateObject(CAudioPluginPropertyValue::ClassId, IAudioPluginPropertyValue::InterfaceId),
              nullptr);

    CBuiltInPluginPropertyValue value;
    const char* ids[] = {CBuiltInPluginPropertyValue::ClassId, CAudioPluginPropertyValue::ClassId,
                         IAudioPluginPropertyValue::InterfaceId, Velmo::Audio::DSP::IAudioInit::InterfaceId,
                         Velmo::Audio::Plugin::IMetadataConnect::InterfaceId,
                         Velmo::Audio::Plugin::IPreferencesConnect::InterfaceId, CProcessorIOMap::InterfaceId,
                         Velmo::Audio::Plugin::IAudioProcessingOptions::InterfaceId};
    // The value itself answers these ids, so they have to work before a plug-in is loaded.
    for (const char* id : ids)
        EXPECT_NE(value.GetInterface(id), nullptr) << id;
    // The plug-in interface is passed through from the hosted instance. It is null now, stays
    // unavailable after a failed load, and appears once LoadPlugin succeeds.
    EXPECT_EQ(value.GetInterface(IAudioPlugin::InterfaceId), nullptr);
    EXPECT_EQ(value.GetInterface("{00000000-0000-0000-0000-000000000000}"), nullptr);
    EXPECT_FALSE(value.LoadPlugin("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_TRUE(value.LoadPlugin(FakeId()));
    EXPECT_NE(value.GetInterface(IAudioPlugin::InterfaceId), nullptr);
}

TEST(BuiltInPluginPropertyValue, CopiesShareTheInstanceUntilTheLastGoes)
{
    int destroyed = 0;
    auto value = std::make_unique<CBuiltInPluginPropertyValue>();
    // Cloned while still empty: the copy must not gain the plug-in that the original receives in
    // the next line.
    std::unique_ptr<Velmo::DataModel::Objects::IDynamicPropertyValue> before(value->Clone());
    // The fake reports its destruction through this counter, which shows the moment the last
    // holder lets go.
    value->SetPlugin(new CFakeAudioPlugin(&destroyed), FakeId());
    std::unique_ptr<Velmo::DataModel::Objects::IDynamicPropertyValue> after(value->Clone());

    auto* beforeValue = static_cast<CBuiltInPluginPropertyValue*>(before->GetInterface(CBuiltInPluginPropertyValue::ClassId));
    auto* afterValue = static_cast<CBuiltInPluginPropertyValue*>(after->GetInterface(CBuiltInPluginPropertyValue::ClassId));
    EXPECT_EQ(beforeValue->GetPlugin(), nullptr);
    EXPECT_EQ(afterValue->GetPlugin(), value->GetPlugin());
    // A copy holds the same instance and settings: storing it again changes nothing.
    EXPECT_TRUE(after->IsEqual(*value));
    EXPECT_FALSE(before->IsEqual(*value));

    // With the original gone the later copy alone keeps the instance alive, so the counter stays
    // at 0 until that copy is reset as well. The earlier copy is still there but holds nothing.
    value.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_STREQ(afterValue->GetPluginName().GetCString(), "Fake Gain");
    after.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(BuiltInPluginPropertyValue, ReinitialisesOnlyWhenSettingsChange)
{
    CBuiltInPluginPropertyValue value;
    // Before a plug-in exists the settings are only stored.
    value.Init(Record(44100.0, 128));
    value.SetIOMap(SwappedMap());
    ASSERT_TRUE(value.LoadPlugin(FakeId()));
    // The reference stays valid throughout the test because new records and maps initialise the
    // same instance again and do not replace it, unlike an oversampling change.
    CFakeAudioProcessor& processor = FakeOf(value)->processor;
    // Record and map were given before loading, and both have to take effect in a single
    // initialisation.
    EXPECT_EQ(processor.initializeCount, 1);
    EXPECT_EQ(processor.lastSampleRate, 44100.0);
    EXPECT_EQ(processor.lastSetup.maxBlockSize, 128);
    EXPECT_EQ(processor.lastSetup.rampOrders, 2);
    EXPECT_EQ(processor.lastSetup.inputsCount, 2);
    EXPECT_EQ(processor.lastSetup.outputsCount, 1);

    // Handing over equal settings must not initialise again, or repeated calls by a host would
    // reset the processor each time.
    value.Init(Record(44100.0, 128));
    value.SetIOMap(SwappedMap());
    EXPECT_EQ(processor.initializeCount, 1);

    value.Init(Record(48000.0, 128));
    EXPECT_EQ(processor.initializeCount, 2);
    // Only the inputs are set and the outputs stay automatic. The six inputs are cut to the two
    // that the processor has.
    CProcessorIOMap wide;
    wide.SetInputsCount(6);
    value.SetIOMap(wide);
    EXPECT_EQ(processor.initializeCount, 3);
    // Limited to the processor's two inputs; outputs follow the record (none requested).
    EXPECT_EQ(processor.lastSetup.inputsCount, 2);
    EXPECT_EQ(processor.lastSetup.outputsCount, -1);
}

TEST(BuiltInPluginPropertyValue, OversamplingChangeWrapsAFreshInstanceWithTheOldState)
{
    CBuiltInPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(FakeId()));
    value.Init(Record(48000.0, 64));
    FakeOf(value)->processor.gain = 0.75;
    // Counts from here, so that the change of oversampling is seen to make exactly one more
    // instance.
    const int createdBefore = CFakeAudioPlugin::created;

    value.SetOversampling(2.0, 1);
    auto* wrapper = dynamic_cast<CAudioPluginWrapper*>(value.GetPlugin()->GetValue());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(CFakeAudioPlugin::created, createdBefore + 1);
    EXPECT_EQ(FakeOf(value)->processor.gain, 0.75);
    // Inside the wrapper the plug-in runs at the host rate times the ratio: 48000 * 2 = 96000.
    EXPECT_EQ(FakeOf(value)->processor.lastSampleRate, 96000.0);

    // The pointer serves as an identity check: the same item afterwards means that nothing was
    // reloaded.
    const auto* installed = value.GetPlugin();
    value.SetOversampling(2.0, 1);
    EXPECT_EQ(value.GetPlugin(), installed);
    // Refused settings leave everything as it was.
    value.SetOversampling(std::numeric_limits<double>::quiet_NaN(), 2);
    value.SetOversampling(64.0, 1);
    // Ratio 2 is valid here and only quality 3 is not. The pair is refused as a whole, so the
    // quality stays 1.
    value.SetOversampling(2.0, 3);
    EXPECT_EQ(value.GetPlugin(), installed);
    EXPECT_EQ(value.GetOversamplingRatio(), 2.0);
    EXPECT_EQ(value.GetOversamplingQuality(), 1);
}

} // namespace

namespace
{
TEST(BuiltInPluginPropertyValue, EqualOnlyWithTheSameInstanceAndSettings)
{
    CBuiltInPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(FakeId()));
    std::unique_ptr<Velmo::DataModel::Objects::IDynamicPropertyValue> copy(value.Clone());
    EXPECT_TRUE(copy->IsEqual(value));
    auto* copied = static_cast<CBuiltInPluginPropertyValue*>(copy->GetInterface(CBuiltInPluginPropertyValue::ClassId));
    // The copy still shares the plug-in, so the map alone makes the two unequal.
    copied->SetIOMap(SwappedMap());
    EXPECT_FALSE(copy->IsEqual(value)) << "another I/O map";
    // Same class id and same default settings, but an instance of its own. Equality follows the
    // instance and not the kind of plug-in.
    CBuiltInPluginPropertyValue other;
    ASSERT_TRUE(other.LoadPlugin(FakeId()));
    EXPECT_FALSE(other.IsEqual(value)) << "another instance";
}
} // namespace

namespace
{

// Every kind of hosted value answers interface queries, const and not, without looping
// between the two overloads (a derived lookup falls back on the base's).
template <typename TValue>
void ExpectInterfacesAnswer()
{
    using namespace Velmo::Audio;
    // The value is default constructed, so each of the known ids has to be answered without a
    // plug-in inside.
    TValue value;
    const TValue& constValue = value;
    for (const char* id : {TValue::ClassId, IAudioPluginPropertyValue::InterfaceId, DSP::IAudioInit::InterfaceId,
                           DSP::IHostedPluginLock::InterfaceId, "{no-such-interface}"})
    {
        const bool known = std::string(id) != "{no-such-interface}";
        EXPECT_EQ(value.GetInterface(id) != nullptr, known) << id;
        EXPECT_EQ(constValue.GetInterface(id) != nullptr, known) << id;
        // Both overloads must lead to the same address, and for the made-up id both must be null.
        EXPECT_EQ(value.GetInterface(id), constValue.GetInterface(id)) << id;
    }
    // An empty value holds no plug-in object.
    EXPECT_EQ(value.GetInterface(Plugin::IAudioPlugin::InterfaceId), nullptr);
}

} // namespace

// The three value kinds share the checks, so a lookup missing in one of them shows up here.
// Endless recursion between the overloads would end the whole run and not just fail one
// expectation.
TEST(HostedPluginValues, InterfaceQueriesEndForEveryKind)
{
    ExpectInterfacesAnswer<CBuiltInPluginPropertyValue>();
    ExpectInterfacesAnswer<Velmo::Audio::VSTHost::CVSTPluginPropertyValue>();
    ExpectInterfacesAnswer<Velmo::Audio::VST3Host::CVST3PluginPropertyValue>();
}

/*
 * Runs objects through ConnectAudioContext and ConnectAudioContextFromDescriptor and checks which
 * context parts reach them, then tests two helpers, HasMultipleInputBusses and
 * ClearMIDIEventBytes. The recorder classes answer GetInterface by id according to their offer
 * flags, and the calls arriving through those interfaces are stored in public fields that the
 * tests read afterwards. The factory classes supply the metadata and preferences, either finding
 * nothing or finding a single marker. Flags must be set before the connect call, because they
 * decide the answer at the moment an interface is requested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Velmo/Audio/DSP/AudioContext.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/Plugin/MetadataConnect.h"
#include "Velmo/Audio/Plugin/PreferencesConnect.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"
#include "Velmo/Runtime/DynamicObject.h"

using namespace Velmo;
using namespace Velmo::Audio::DSP;

namespace
{

// A factory that never finds anything, for tests where only the pointer's identity matters. Clone
// allocates with new, so its result belongs to whoever asked for it.
class CNoObjects : public Runtime::IClonableNamedObjectsFactory
{
public:
    void* CreateObject(const char*, const char*, System::IThreadInvoker*) const override { return nullptr; }
    bool DestroyObject(void*, const char*) const override { return false; }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    IClonableNamedObjectsFactory* Clone() const override { return new CNoObjects; }
};

// A dynamic object offering any subset of the four context interfaces and recording what it
// was handed.
class CContextRecorder : public Runtime::IDynamicObject,
                         public Audio::Plugin::IMetadataConnect,
                         public Audio::Plugin::IPreferencesConnect,
                         public ISampleRate,
                         public IAudioInit
{
public:
    bool offerMetadata = false, offerPreferences = false, offerSampleRate = false, offerInit = false;

    const void* GetInterface(const char* id) const override
    {
        // Delegates to the non-const overload so that the flags are checked in one place. The cast
        // only serves that call, as the lookup itself changes nothing.
        return const_cast<CContextRecorder*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        // The static_cast before the conversion to void* matters: with several base classes, each
        // interface sits at its own address inside the object. Returning plain this would give the
        // caller a pointer that is wrong for most of the interfaces.
        if (offerMetadata && std::strcmp(id, IMetadataConnect::InterfaceId) == 0)
            return static_cast<IMetadataConnect*>(this);
        if (offerPreferences && std::strcmp(id, IPreferencesConnect::InterfaceId) == 0)
            return static_cast<IPreferencesConnect*>(this);
        if (offerSampleRate && std::strcmp(id, ISampleRate::InterfaceId) == 0)
            return static_cast<ISampleRate*>(this);
        if (offerInit && std::strcmp(id, IAudioInit::InterfaceId) == 0)
            return static_cast<IAudioInit*>(this);
        return nullptr;
    }

    void Connect(const Runtime::INamedObjectsFactory* value) override { metadata = value; }
    void Disconnect() override { metadata = nullptr; }
    void ConnectPreferences(const Runtime::INamedObjectsFactory* value) override { preferences = value; }
    void DisconnectPreferences(const Runtime::INamedObjectsFactory*) override { preferences = nullptr; }
    void SetSampleRate(double value) override
    {
        // The calls are counted as well as the value stored, because setting an equal rate again
        // would leave no trace in the value.
        sampleRate = value;
        ++sampleRateSets;
    }
    double GetSampleRate() const override { return sampleRate; }
    void Init(const CAudioInitRecord& record) override { records.push_back(record); }

    const Runtime::INamedObjectsFactory* metadata = nullptr;
    const Runtime::INamedObjectsFactory* preferences = nullptr;
    // Differs from the 48000 and 96000 used by the tests, so a rate handed over is a real change
    // and must show up in the count.
    double sampleRate = 44100.0;
    int sampleRateSets = 0;
    std::vector<CAudioInitRecord> records;
};

} // namespace

TEST(AudioContext, HandsEachOfferedInterfaceItsPart)
{
    const CNoObjects metadata;
    const DataModel::CObjectInfo source("Slot", nullptr, &metadata);
    const CNoObjects preferences;
    CAudioInitRecord record;
    record.sampleRate = 48000.0;
    record.maxBlockSize = 1024;
    record.inputsCount = 2;

    CContextRecorder object;
    object.offerMetadata = object.offerPreferences = object.offerSampleRate = object.offerInit = true;
    ConnectAudioContext(object, &source, &preferences, &record);
    // Compared with what the descriptor itself returns, not with &metadata, so the check does not
    // depend on whether the descriptor keeps the original factory or a clone.
    EXPECT_EQ(object.metadata, source.GetMetadata());
    EXPECT_EQ(object.preferences, &preferences);
    EXPECT_EQ(object.sampleRate, 48000.0);
    ASSERT_EQ(object.records.size(), 1u);
    EXPECT_EQ(object.records[0], record);

    // The same rate again is not set again, but the record is still handed over.
    ConnectAudioContext(object, nullptr, nullptr, &record);
    // The first call moved the rate from 44100 to 48000 and counted one set. On the second call
    // GetSampleRate already reports 48000, so the count stays at 1 while the records grow to two.
    EXPECT_EQ(object.sampleRateSets, 1);
    EXPECT_EQ(object.records.size(), 2u);
}

TEST(AudioContext, SkipsWhatIsMissingOnEitherSide)
{
    const CNoObjects preferences;
    const DataModel::CObjectInfo withoutMetadata("Slot");
    CAudioInitRecord record;
    record.sampleRate = 96000.0;

    // All offer flags stay false, so GetInterface returns null for every id and nothing can be
    // delivered, although preferences and a record are supplied.
    CContextRecorder offersNothing;
    ConnectAudioContext(offersNothing, &withoutMetadata, &preferences, &record);
    EXPECT_EQ(offersNothing.preferences, nullptr);
    EXPECT_EQ(offersNothing.sampleRateSets, 0);
    EXPECT_TRUE(offersNothing.records.empty());

    CContextRecorder offersAll;
    offersAll.offerMetadata = offersAll.offerPreferences = offersAll.offerSampleRate = offersAll.offerInit = true;
    ConnectAudioContext(offersAll, &withoutMetadata, nullptr, nullptr);
    // Null is also the starting value, so this holds both when Connect is never called and when it
    // is called with null.
    EXPECT_EQ(offersAll.metadata, nullptr);
    EXPECT_EQ(offersAll.preferences, nullptr);
    EXPECT_EQ(offersAll.sampleRateSets, 0);
    EXPECT_TRUE(offersAll.records.empty());
}

// Hands out one marker object for the name "pref", through any interface.
class COnePreference : public CNoObjects
{
public:
    void* CreateObject(const char* name, const char*, System::IThreadInvoker*) const override
    {
        // Returns the address of the factory's own member, so nothing is allocated and the pointer
        // is valid only while this factory lives. The const_cast is needed because the method is
        // const but must return a plain void*.
        return std::strcmp(name, "pref") == 0 ? const_cast<int*>(&marker) : nullptr;
    }
    // Only reports whether the object is the marker and frees nothing, since the marker is part of
    // the factory.
    bool DestroyObject(void* object, const char*) const override { return object == &marker; }
    // Must be overridden here too: the inherited Clone would create a CNoObjects, and a cloned
    // factory would no longer find "pref".
    IClonableNamedObjectsFactory* Clone() const override { return new COnePreference; }
    int marker = 7;
};

// Preferences read through the adapter while the call lasts.
class CPreferencesReader : public CContextRecorder
{
public:
    void ConnectPreferences(const Runtime::INamedObjectsFactory* value) override
    {
        // Stores the pointer through the base, then does every lookup before returning. Afterwards
        // the tests only compare the stored pointer with null and never call through it.
        CContextRecorder::ConnectPreferences(value);
        found = value->CreateObject("pref", "{any}", nullptr);
        missing = value->CreateObject("other", "{any}", nullptr);
        destroyed = value->DestroyObject(found, "{any}");
    }
    void* found = nullptr;
    void* missing = nullptr;
    bool destroyed = false;
};

TEST(AudioContext, PreferencesFromADescriptorGoThroughItsMetadata)
{
    const COnePreference metadata;
    const DataModel::CObjectInfo withMetadata("Prefs", nullptr, &metadata);
    CPreferencesReader object;
    object.offerPreferences = true;
    ConnectAudioContextFromDescriptor(object, nullptr, &withMetadata, nullptr);
    EXPECT_NE(object.preferences, nullptr);
    ASSERT_NE(object.found, nullptr);
    // Checks the marker's value rather than its address, which would differ if the descriptor had
    // cloned the factory.
    EXPECT_EQ(*static_cast<int*>(object.found), 7);
    EXPECT_EQ(object.missing, nullptr);
    EXPECT_TRUE(object.destroyed);

    // A descriptor without metadata offers nothing; no source hands over no preferences.
    const DataModel::CObjectInfo bare("Prefs");
    CPreferencesReader other;
    other.offerPreferences = true;
    ConnectAudioContextFromDescriptor(other, nullptr, &bare, nullptr);
    EXPECT_NE(other.preferences, nullptr);
    EXPECT_EQ(other.found, nullptr);
    // With nothing found, the reader passed null to DestroyObject, and the refusal shows up as
    // false.
    EXPECT_FALSE(other.destroyed);

    CPreferencesReader none;
    none.offerPreferences = true;
    ConnectAudioContextFromDescriptor(none, nullptr, nullptr, nullptr);
    EXPECT_EQ(none.preferences, nullptr);
}

TEST(AudioContext, MultipleInputBussesLookAtAlternativesFirst)
{
    const CBusInfo twoBuses[] = {CBusInfo(2), CBusInfo(2)};
    const CIOConfiguration split(4, 2, nullptr, nullptr, nullptr, 2, 0, twoBuses, nullptr);
    // Four inputs split over two buses, with no alternatives. The copy below is taken from this
    // state and then gains one plain 4 in, 4 out alternative, so the two infos differ in nothing
    // else.
    CProcessInfo mainSplitNoAlternatives;
    mainSplitNoAlternatives.inputs.Resize(4);
    mainSplitNoAlternatives.inputBuses.Add(CBusInfo(2));
    mainSplitNoAlternatives.inputBuses.Add(CBusInfo(2, nullptr, 2));
    CProcessInfo mainSplitPlainAlternatives = mainSplitNoAlternatives;
    mainSplitPlainAlternatives.alternatives.Add(CIOConfiguration(4, 4));
    // The plain configuration comes first, so the expected true can only come from looking past
    // the first alternative to the split one.
    const CIOConfiguration mixed[] = {CIOConfiguration(2, 2), split};

    struct Case
    {
        const char* what;
        CProcessInfo info;
        bool expected;
    };
    // The second and fourth rows share the same main buses but expect opposite results. Once
    // alternatives exist they alone decide, and the two main buses count only when there are none.
    const Case cases[] = {
        {"one bus, no alternatives", CProcessInfo(2, 2), false},
        {"split main, no alternatives", mainSplitNoAlternatives, true},
        {"an alternative with two buses", CProcessInfo(2, mixed, -1), true},
        {"alternatives decide over the main", mainSplitPlainAlternatives, false},
        {"no channels", CProcessInfo(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasMultipleInputBusses(c.info), c.expected) << c.what;
}

TEST(AudioContext, ClearMIDIEventBytesZeroesTheEventsSize)
{
    Audio::MIDI::CMIDIEvent event;
    // All four values are nonzero, so any cleared byte is noticed. With the size set to 3, the
    // fourth byte, 7, lies just past the event and shows whether clearing runs too far.
    const unsigned char bytes[] = {0x90, 60, 100, 7};
    std::memcpy(event.bytes, bytes, 4);
    event.SetSize(3);
    ClearMIDIEventBytes(event);
    EXPECT_EQ(event.bytes[0], 0);
    EXPECT_EQ(event.bytes[2], 0);
    EXPECT_EQ(event.bytes[3], 7);
    EXPECT_EQ(event.GetSize(), 3);

    // The first call zeroed the bytes, so they are filled again. With size 0 nothing may be
    // cleared, and the first byte keeps its 0x90.
    std::memcpy(event.bytes, bytes, 4);
    event.SetSize(0);
    ClearMIDIEventBytes(event);
    EXPECT_EQ(event.bytes[0], 0x90);
}

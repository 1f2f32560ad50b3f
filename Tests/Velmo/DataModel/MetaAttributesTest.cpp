/*
 * Saves and restores object values together with their attribute metadata, and checks what gets
 * through under an "Undo" or a "Preset" context. The XML tests pass through SaveToXml, whose text
 * can be searched, and RestoreFromXml, which feeds that text or hand-written text to a target
 * object. The tests for partial streams, object dictionaries and restore order use in-memory
 * streams instead. Targets start with values that differ from the stored ones, so a check can tell
 * a restored value from one that was left alone.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MetadataTestSupport.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::CDataModelPersistencyPolicy;
using DataModel::Objects::CMTSharedMetadata;
using DataModel::Objects::CParamInfo;

const DataModel::IDataModelPersistencyPolicy* Policy() { return &CDataModelPersistencyPolicy::GetDefault(); }

// Holds the attributes that tell a stream which context it works in. Users declare it before the
// stream, so that it is destroyed after the stream that was given its address.
struct SContext
{
    explicit SContext(const char* applicative) { attributes.SetValue("ApplicativeContext", applicative); }
    // The cast to the interface comes before the conversion to void*, because a void* can only be
    // turned back correctly into the pointer type it was made from.
    const void* Get() const { return static_cast<const Containers::IConstNamedAttributes*>(&attributes); }
    Containers::CNamedAttributes attributes;
};

// Differs from its base only in reporting itself as partial, so a test can run the same restore on
// both kinds of stream.
class CPartialMemDataObject : public Serialization::CMemDataObject
{
public:
    using CMemDataObject::CMemDataObject;
    bool IsPartial() const override { return true; }
};

std::string SaveToXml(STestParamObject& source, const char* applicative)
{
    SContext context(applicative);
    Serialization::CXmlDataObject xml("State", 0);
    xml.SetContext(&context.attributes);
    EXPECT_TRUE(DataModel::SaveObjectWithMetadata(xml, "Gain", source.object, Policy()));
    // Starts as null so that the copy and the delete[] below also work if ToString gives no text;
    // the result is then empty.
    char* text = nullptr;
    EXPECT_TRUE(xml.ToString(&text));
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

bool RestoreFromXml(const std::string& text, STestParamObject& target, const char* applicative)
{
    SContext context(applicative);
    Serialization::CXmlDataObject xml("State", 0);
    EXPECT_TRUE(xml.Parse(text.c_str(), text.size()));
    xml.SetContext(&context.attributes);
    // The result is returned rather than expected here, so each test states for itself whether the
    // restore should succeed.
    return DataModel::RestoreObjectWithMetadata(xml, "Gain", target.object, Policy());
}

TEST(MetaAttributes, MetaRoundTripsThroughXmlInUndo)
{
    CMTSharedMetadata written;
    CMTSharedMetadata::AddLockedAttributeWithDefault(written, false);
    written.AddPersistentAttribute(true);
    STestParamObject source(&written, 0.75);

    const std::string text = SaveToXml(source, "Undo");
    // The pattern leaves out the closing quote, so a longer form such as 0.7500 also matches.
    EXPECT_NE(std::string::npos, text.find("Gain=\"0.75")) << text;
    EXPECT_NE(std::string::npos, text.find("<Gain.meta")) << text;
    EXPECT_NE(std::string::npos, text.find("locked=\"0")) << text;
    EXPECT_NE(std::string::npos, text.find("persistent=\"1")) << text;

    // The target begins with lock 1 and value 0.1, the opposite of what was written. Lock 0 and
    // value 0.75 can therefore only come from the stream.
    CMTSharedMetadata other;
    CMTSharedMetadata::AddLockedAttributeWithDefault(other, true);
    other.AddPersistentAttribute(true);
    STestParamObject target(&other, 0.1);
    ASSERT_EQ(1, ReadParam(target.Metadata(), "locked"));
    EXPECT_TRUE(RestoreFromXml(text, target, "Undo"));
    EXPECT_EQ(0, ReadParam(target.Metadata(), "locked"));
    EXPECT_DOUBLE_EQ(0.75, target.param.GetValue());
}

// A preset neither carries nor changes the lock of an object locked for presets, and a
// locked object keeps its value.
TEST(MetaAttributes, PresetLeavesTheLockAlone)
{
    CMTSharedMetadata metadata;
    CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, true);
    metadata.AddPersistentAttribute(true);
    STestParamObject source(&metadata, 0.75);

    const std::string text = SaveToXml(source, "Preset");
    EXPECT_NE(std::string::npos, text.find("Gain=\"0.75")) << text; // locked objects are saved
    EXPECT_EQ(std::string::npos, text.find("locked=")) << text;
    EXPECT_NE(std::string::npos, text.find("persistent=\"1")) << text;

    STestParamObject target(&metadata, 0.1);
    // Skipping the value of a locked object counts as success: the call returns true while the
    // value stays 0.1.
    EXPECT_TRUE(RestoreFromXml(text, target, "Preset"));
    EXPECT_DOUBLE_EQ(0.1, target.param.GetValue());
    EXPECT_EQ(1, ReadParam(target.Metadata(), "locked"));

    // The same text and the same target now take 0.75 although the lock is still 1, so the context
    // alone decides whether the lock holds the value back.
    EXPECT_TRUE(RestoreFromXml(text, target, "Undo"));
    EXPECT_DOUBLE_EQ(0.75, target.param.GetValue());
}

TEST(MetaAttributes, NonPersistentObjectWritesOnlyItsMeta)
{
    CMTSharedMetadata metadata;
    metadata.AddPersistentAttribute(false);
    STestParamObject source(&metadata, 0.75);

    const std::string text = SaveToXml(source, "Preset");
    EXPECT_NE(std::string::npos, text.find("persistent=\"0")) << text;
    // This pattern cannot match the metadata element, where the name is followed by ".meta" and
    // not by an equals sign.
    EXPECT_EQ(std::string::npos, text.find("Gain=")) << text;

    // Saving never produces this value for a non-persistent object, so the text is written by
    // hand. It shows that the restore ignores a stored value by itself, without relying on the
    // save having left it out.
    const std::string stored = "<State Gain=\"0.5\"/>";
    STestParamObject target(&metadata, 0.1);
    EXPECT_TRUE(RestoreFromXml(stored, target, "Preset"));
    EXPECT_DOUBLE_EQ(0.1, target.param.GetValue());
}

TEST(MetaAttributes, MissingMetaResetsAttributesOnlyInFullStreams)
{
    CMTSharedMetadata metadata;
    CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, true);
    SContext undo("Undo");

    // A full stream without metadata means the attributes had their defaults, so the lock goes
    // from 0 back to 1. A partial stream says nothing about what it lacks, so the lock stays 0.
    const struct
    {
        bool partial;
        double lockedAfter;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.partial ? "partial" : "full");
        STestParamObject target(&metadata, 0.1);
        // The caller owns the returned attribute object. It is declared after the target and so is
        // released before the target's metadata goes away.
        std::unique_ptr<DataModel::ICaptureParam> locked(
            DataModel::GetLockedAttribute(target.param.GetInfo().GetMetadata()));
        ASSERT_NE(nullptr, locked);
        // Moves the lock away from its default of 1; otherwise a reset could not be told from no
        // change.
        locked->SetValue(0);

        std::unique_ptr<Serialization::CMemDataObject> stream(
            c.partial ? new CPartialMemDataObject(undo.Get()) : new Serialization::CMemDataObject(undo.Get()));
        // Writes the value without any metadata next to it, which is the situation under test.
        stream->WriteDouble("Gain", 0.5);
        EXPECT_TRUE(DataModel::RestoreObjectWithMetadata(*stream, "Gain", target.object, Policy()));
        EXPECT_EQ(c.lockedAfter, locked->GetValue());
        EXPECT_DOUBLE_EQ(0.5, target.param.GetValue());
    }
}

// Unreadable attribute values in a stored ".meta" fall back to the attribute's default.
TEST(MetaAttributes, UnreadableMetaValuesTakeTheDefault)
{
    CMTSharedMetadata metadata;
    CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, true);
    // Three ways to have no usable lock value: an attribute that is not a number, metadata without
    // the attribute, and a child element whose number is followed by a stray letter.
    const char* stored[] = {
        "<State Gain=\"0.5\"><Gain.meta locked=\"junk\"/></State>",
        "<State Gain=\"0.5\"><Gain.meta/></State>",
        "<State Gain=\"0.5\"><Gain.meta><locked>1e999x</locked></Gain.meta></State>",
    };
    for (const char* text : stored)
    {
        SCOPED_TRACE(text);
        STestParamObject target(&metadata, 0.1);
        std::unique_ptr<DataModel::ICaptureParam> locked(
            DataModel::GetLockedAttribute(target.param.GetInfo().GetMetadata()));
        ASSERT_NE(nullptr, locked);
        // With the lock at 0, reading 1 afterwards proves that the default was applied and the old
        // value was not simply kept.
        locked->SetValue(0);
        EXPECT_TRUE(RestoreFromXml(text, target, "Undo"));
        EXPECT_EQ(1, locked->GetValue());
        EXPECT_DOUBLE_EQ(0.5, target.param.GetValue());
    }
}

// One object that cannot be handled makes the result for the whole dictionary false, but it does
// not stop the work on the others.
TEST(MetaAttributes, ObjectWithoutValueInterfaceFailsButOthersAreStillHandled)
{
    STestParamObject gain(nullptr, 0.75);
    // Has no interfaces added, so there is no value to read or write through it.
    Runtime::CDynamicObject bare;
    Runtime::CDynamicObjectsDictionary objects;
    objects.Add("gain", &gain.object, 0);
    objects.Add("bare", &bare, 0);

    Serialization::CMemDataObject stream;
    EXPECT_FALSE(DataModel::SaveObjectsWithMetadata(stream, objects, Policy()));
    double value = 0;
    EXPECT_TRUE(stream.ReadDouble("gain", &value));
    EXPECT_DOUBLE_EQ(0.75, value);

    // Clears the value so that 0.75 can only return from the stream, even though the restore as a
    // whole reports failure.
    gain.param.SetValue(0);
    EXPECT_FALSE(DataModel::RestoreObjectsWithMetadata(stream, objects, nullptr));
    EXPECT_DOUBLE_EQ(0.75, gain.param.GetValue());
    EXPECT_FALSE(DataModel::SaveObjectWithMetadata(stream, "bare", bare, nullptr));
    EXPECT_FALSE(DataModel::RestoreObjectWithMetadata(stream, "bare", bare, nullptr));
}

// Objects with a persistence priority are read in a first pass, before all others.
TEST(MetaAttributes, PriorityObjectsAreRestoredFirst)
{
    CMTSharedMetadata priority;
    // The fourth argument is the default, which the attribute reads as here: 1 gives priority. The
    // second set below has the same attribute at 0, which must count as no priority.
    priority.AddReadOnlyParamAttribute("persistence_priority", CParamInfo(1, 0, 10, 1));
    CMTSharedMetadata none;
    none.AddReadOnlyParamAttribute("persistence_priority", CParamInfo(1, 0, 10, 0));

    const char* ids[] = {"a", "b", "c", "d", "e"};
    // The params are held by pointer so that their addresses stay fixed while the vector grows;
    // the dictionary is later given pointers into them.
    std::vector<std::unique_ptr<STestParamObject>> params;
    for (int i = 0; i < 5; ++i)
        params.push_back(std::make_unique<STestParamObject>(i == 3 ? &priority : (i == 1 ? &none : nullptr), 0));
    EXPECT_TRUE(DataModel::HasPersistencePriority(params[3]->object));
    EXPECT_FALSE(DataModel::HasPersistencePriority(params[1]->object));
    EXPECT_FALSE(DataModel::HasPersistencePriority(params[0]->object));

    std::vector<std::string> order;
    struct SRecord : Core::ICommand
    {
        std::vector<std::string>* order;
        const char* id;
        void Execute() override { order->push_back(id); }
    };
    // Sized once and never resized, because each element is registered as a listener by reference
    // and must not move.
    std::vector<SRecord> records(5);
    Runtime::CDynamicObjectsDictionary objects;
    Serialization::CMemDataObject stream;
    for (int i = 0; i < 5; ++i)
    {
        records[i].order = &order;
        records[i].id = ids[i];
        // Listeners are added after the params got their starting value of 0, so the log holds
        // just the changes made by the restore, each from 0 to 0.5.
        params[i]->param.GetValueChangedEvent().AddListener(records[i]);
        objects.Add(ids[i], &params[i]->object, 0);
        stream.WriteDouble(ids[i], 0.5);
    }

    EXPECT_TRUE(DataModel::RestoreObjectsWithMetadata(stream, objects, Policy()));
    // Five entries mean one change per object, so an object read in the first pass is not read
    // again in the second.
    ASSERT_EQ(5u, order.size());
    // "d" was added fourth, so first place can only come from its priority. The order of the
    // others is not checked.
    EXPECT_EQ("d", order[0]);
    // The records are declared after the params and are destroyed before them, so they are taken
    // off the events first.
    for (int i = 0; i < 5; ++i)
        params[i]->param.GetValueChangedEvent().RemoveListener(records[i]);
}

TEST(MetaAttributes, ResetToDefaults)
{
    // Starts at 0.75 while the descriptor's default is 0.25, so the reset has a visible effect.
    STestParamObject param(nullptr, 0.75);
    EXPECT_TRUE(DataModel::ResetToDefaults(param.object));
    EXPECT_DOUBLE_EQ(0.25, param.param.GetValue());

    Runtime::CDynamicObject bare;
    EXPECT_FALSE(DataModel::ResetToDefaults(bare));
}

} // namespace
} // namespace Velmo::Tests

/*
 * Exercises a factory of named attributes: add calls store params and strings under a name, and
 * CreateObject answers a name and an interface id with a proxy that the caller must give back. The
 * tests cover descriptors, write access, clones and copies, use from several threads, and extra
 * factories that are asked before the attributes. The last two tests cover an ordered list of
 * factories and an iterator that walks two sequences in a row. Values are mostly read through
 * fresh proxies, so the checks see what a reader would see.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MetadataTestSupport.h"
#include "Velmo/Containers/ConstValueIteratorMux.h"
#include "Velmo/DataModel/Objects/MTCaptureString.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::ICaptureParam;
using DataModel::ICaptureString;
using DataModel::IConstCaptureParam;
using DataModel::IConstCaptureString;
using DataModel::Objects::CMTSharedMetadata;
namespace Ids = DataModel::InterfaceIds;

std::string LabelOf(const DataModel::Objects::IConstParamInfo& info, double value)
{
    if (!info.GetValueToText())
        return "<none>";
    char* text = nullptr;
    info.GetValueToText()->ValueToText(value, &text);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// One row of the table below: add fills a fresh metadata, and the other fields are what must then
// be found under name. The call may add more attributes than the one named, as the private ones
// do.
struct SNamedAttributeCase
{
    const char* name;
    std::function<void(CMTSharedMetadata&)> add;
    // Whether a request for the writable param interface gives a proxy. If false it must give
    // null, while the const interface still works.
    bool writable;
    const char* title;
    const char* comment;
    int type;
    double max;
    double value;
    const char* labelOf1; // the text of 1: a label, or the default converter's number
};

// Every named param attribute: access, descriptor and value as readers see them through
// the metadata's proxies.
TEST(MTSharedMetadata, NamedParamAttributesHaveTheirDescriptorsAndAccess)
{
    // locked and max_slope appear twice. The two ways of adding locked differ in access, comment
    // and value, and a slope of 0 shows that the maximum and the value both follow the argument
    // down to zero.
    const SNamedAttributeCase cases[] = {
        {"locked", [](CMTSharedMetadata& m) { m.AddLockedAttribute(); }, false, "Locked",
         "Item is Locked when loading presets", 0, 1, 1, "On"},
        {"locked", [](CMTSharedMetadata& m) { CMTSharedMetadata::AddLockedAttributeWithDefault(m, false); }, true,
         "Locked", "If true, item is Locked when loading presets", 0, 1, 0, "On"},
        {"persistent", [](CMTSharedMetadata& m) { m.AddPersistentAttribute(false); }, false, "Persistent",
         "Object not saved if false", 0, 1, 0, "Yes"},
        {"read_only", [](CMTSharedMetadata& m) { m.AddReadOnlyAttribute(); }, false, "Read Only",
         "Object not editable if true", 0, 1, 1, "Yes"},
        {"is_reference", [](CMTSharedMetadata& m) { m.AddIsReferenceAttribute(); }, false, "Is Reference Type",
         "Object can be cloned without much memory usage", 0, 1, 1, "Yes"},
        {"self_plugin", [](CMTSharedMetadata& m) { m.AddPrivateAttributes(); }, false, "[Private]", "", 0, 1, 1, "1"},
        {"max_slope", [](CMTSharedMetadata& m) { m.AddMaxSlopeAttribute(250); }, false, "Max Parameter Slope", "", 2,
         250, 250, "1.00"},
        {"max_slope", [](CMTSharedMetadata& m) { m.AddMaxSlopeAttribute(0); }, false, "Max Parameter Slope", "", 2, 0,
         0, "1.00"},
    };
    for (const SNamedAttributeCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.title);
        // Each row needs its own metadata, because an attribute added under a taken name is
        // dropped.
        CMTSharedMetadata metadata;
        c.add(metadata);

        // CreateObject returns an untyped pointer, so the type in the cast has to match the
        // interface id; the compiler can't notice a mismatch.
        auto* writable = static_cast<ICaptureParam*>(metadata.CreateObject(c.name, Ids::CaptureParam, nullptr));
        EXPECT_EQ(c.writable, writable != nullptr);
        // Read-only rows get here with null, for which delete does nothing.
        delete writable;

        auto* param = static_cast<IConstCaptureParam*>(metadata.CreateObject(c.name, Ids::ConstCaptureParam, nullptr));
        ASSERT_NE(nullptr, param);
        EXPECT_EQ(c.value, param->GetValue());
        const auto& info = param->GetInfo();
        EXPECT_STREQ(c.title, info.GetName());
        EXPECT_STREQ(c.comment, info.GetComment());
        EXPECT_EQ(c.type, info.GetType());
        EXPECT_EQ(0, info.GetMin());
        EXPECT_EQ(c.max, info.GetMax());
        // The text is asked for 1 whatever the attribute holds, so the max_slope row with value 0
        // still expects "1.00".
        EXPECT_EQ(c.labelOf1, LabelOf(info, 1));
        EXPECT_TRUE(metadata.DestroyObject(param, Ids::ConstCaptureParam));
    }
}

// The persistence context can only be read through proxies, while the lock context can also be
// written.
TEST(MTSharedMetadata, ContextAttributesAreStringsWithTheirAccess)
{
    CMTSharedMetadata metadata;
    metadata.AddPersistenceContextAttribute("Preset;Undo");
    metadata.AddLockContextAttribute("Undo");

    EXPECT_EQ(nullptr, metadata.CreateObject("persistence_context", Ids::CaptureString, nullptr));
    auto* context = static_cast<IConstCaptureString*>(
        metadata.CreateObject("persistence_context", Ids::ConstCaptureString, nullptr));
    ASSERT_NE(nullptr, context);
    EXPECT_STREQ("Preset;Undo", context->GetValue());
    EXPECT_STREQ("Persistence Context", context->GetInfo().GetName());
    delete context;

    auto* lock = static_cast<ICaptureString*>(metadata.CreateObject("lock_context", Ids::CaptureString, nullptr));
    ASSERT_NE(nullptr, lock);
    EXPECT_STREQ("Undo", lock->GetValue());
    lock->SetValue("Preset");
    // Deleting a proxy leaves the attribute in the metadata, so the next proxy must show the text
    // stored through this one.
    delete lock;
    auto* again =
        static_cast<IConstCaptureString*>(metadata.CreateObject("lock_context", Ids::ConstCaptureString, nullptr));
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ("Preset", again->GetValue());
    delete again;
}

// One call sets persistent to 0 and the three other flags to 1. The count of names shows that it
// adds nothing else.
TEST(MTSharedMetadata, PrivateAttributesAddFourFlags)
{
    CMTSharedMetadata metadata;
    metadata.AddPrivateAttributes();
    EXPECT_EQ(0, ReadParam(metadata, "persistent"));
    EXPECT_EQ(1, ReadParam(metadata, "read_only"));
    EXPECT_EQ(1, ReadParam(metadata, "is_reference"));
    EXPECT_EQ(1, ReadParam(metadata, "self_plugin"));
    EXPECT_EQ(4u, Collect(metadata.CreateNamesIterator()).size());
}

// A second attribute under a taken name is destroyed with its exposure: the add operation
// must not hand out that dead object.
TEST(MTSharedMetadata, NameTakenKeepsTheFirstAndReturnsNull)
{
    CMTSharedMetadata metadata;
    DataModel::Objects::CMTCaptureParam* first = metadata.AddPersistentAttribute(true);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, metadata.AddPersistentAttribute(false));
    // The general add call obeys the same rule as the named one: the taken name decides, not the
    // way of adding.
    EXPECT_EQ(nullptr, metadata.AddParamAttribute("persistent", DataModel::Objects::CParamInfo(0, 0, 1, 0)));
    // The refused calls must not touch the value either: the false passed above would read as 0.
    EXPECT_EQ(1, ReadParam(metadata, "persistent"));

    // The creator's pointer still reaches the attribute that stayed.
    first->SetValue(0);
    // Proxies of this attribute are read-only, yet the pointer from the add call can still change
    // it, and readers see the change.
    EXPECT_EQ(0, ReadParam(metadata, "persistent"));
}

// A writable param, a read-only param and a writable string are cloned, so access, labels and both
// kinds of value are seen to carry over.
TEST(MTSharedMetadata, CloneCopiesAccessDescriptorsAndValuesIndependently)
{
    CMTSharedMetadata source;
    CMTSharedMetadata::AddLockedAttributeWithDefault(source, true);
    source.AddPersistentAttribute(false);
    source.AddLockContextAttribute("Undo;Preset");

    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> clone(source.Clone());
    EXPECT_EQ(1, ReadParam(*clone, "locked"));
    EXPECT_EQ(0, ReadParam(*clone, "persistent"));
    // The clone keeps the read-only access and refuses a writable proxy.
    EXPECT_EQ(nullptr, clone->CreateObject("persistent", Ids::CaptureParam, nullptr));

    auto* persistent =
        static_cast<IConstCaptureParam*>(clone->CreateObject("persistent", Ids::ConstCaptureParam, nullptr));
    ASSERT_NE(nullptr, persistent);
    EXPECT_STREQ("Persistent", persistent->GetInfo().GetName());
    EXPECT_EQ("Yes", LabelOf(persistent->GetInfo(), 1));
    delete persistent;

    auto* text = static_cast<ICaptureString*>(clone->CreateObject("lock_context", Ids::CaptureString, nullptr));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("Undo;Preset", text->GetValue());
    delete text;

    auto* locked = static_cast<ICaptureParam*>(clone->CreateObject("locked", Ids::CaptureParam, nullptr));
    ASSERT_NE(nullptr, locked);
    // Both sides hold 1 before this store. Afterwards the clone must read 0 and the source still
    // 1.
    locked->SetValue(0);
    EXPECT_EQ(0, locked->GetValue());
    delete locked;
    EXPECT_EQ(0, ReadParam(*clone, "locked"));
    EXPECT_EQ(1, ReadParam(source, "locked"));
}

// The pointer from the add call, a const proxy and a writable proxy are three views of one
// attribute. A store through one must show in the others and raise the const proxy's event once.
TEST(MTSharedMetadata, ProxyWritesReachTheAttributeAndOtherProxies)
{
    CMTSharedMetadata metadata;
    DataModel::Objects::CMTCaptureParam* locked = CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    ASSERT_NE(nullptr, locked);

    auto* reader = static_cast<IConstCaptureParam*>(metadata.CreateObject("locked", Ids::ConstCaptureParam, nullptr));
    ASSERT_NE(nullptr, reader);
    int changes = 0;
    // Counts its calls through a pointer that has no initial value, so count must be set before
    // the listener is added.
    struct SCount : Core::ICommand
    {
        int* count;
        void Execute() override { ++*count; }
    } counter;
    counter.count = &changes;
    reader->GetValueChangedEvent().AddListener(counter);

    auto* writer = static_cast<ICaptureParam*>(metadata.CreateObject("locked", Ids::CaptureParam, nullptr));
    ASSERT_NE(nullptr, writer);
    writer->SetValue(1);
    EXPECT_EQ(1, locked->GetValue());
    EXPECT_EQ(1, reader->GetValue());
    EXPECT_EQ(1, changes);

    // The listener is a local object and the event is reached through the proxy, so it is removed
    // while both are still alive.
    reader->GetValueChangedEvent().RemoveListener(counter);
    EXPECT_TRUE(metadata.DestroyObject(writer, Ids::CaptureParam));
    EXPECT_TRUE(metadata.DestroyObject(reader, Ids::ConstCaptureParam));
    EXPECT_FALSE(metadata.DestroyObject(nullptr, "{00000000-0000-0000-0000-000000000000}"));
}

// Readers and cloners on another thread meet only whole values while the owner writes.
TEST(MTSharedMetadata, OtherThreadsReadAndCloneWhileTheOwnerWrites)
{
    CMTSharedMetadata metadata;
    CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    metadata.AddLockContextAttribute("Preset");
    // A plain int is enough: only the reader thread changes it, and it is checked after the join.
    int unexpected = 0;
    std::thread reader([&] {
        for (int i = 0; i < 500; ++i)
        {
            std::unique_ptr<Runtime::IClonableNamedObjectsFactory> clone(metadata.Clone());
            const double cloned = ReadParam(*clone, "locked");
            const double read = ReadParam(metadata, "locked");
            // The owner stores 0 and 1 in turn, so another number would be a half-written value.
            // The clone and the later read may differ from each other, since a store can fall
            // between them.
            if ((cloned != 0 && cloned != 1) || (read != 0 && read != 1))
                ++unexpected;
        }
    });
    auto* writer = static_cast<ICaptureParam*>(metadata.CreateObject("locked", Ids::CaptureParam, nullptr));
    auto* text = static_cast<ICaptureString*>(metadata.CreateObject("lock_context", Ids::CaptureString, nullptr));
    for (int i = 0; i < 2000; ++i)
    {
        writer->SetValue(i % 2);
        // The text changes between two lengths, so clones are taken while a string is being
        // replaced too. Its content is not checked.
        text->SetValue(i % 2 ? "Preset;Undo" : "Undo");
    }
    reader.join();
    delete writer;
    delete text;
    EXPECT_EQ(0, unexpected);
}

// Copies share their attributes until one is written; every copy still behaves as its own.
// Readers keep seeing the values of the metadata they asked, whichever copy was made or
// written first, and a source's later writes never reach earlier copies.
TEST(MTSharedMetadata, CopiesStayIndependentWhoeverWritesFirst)
{
    // Writes through a proxy that lives for this call only, so each write asks the metadata for
    // the attribute anew. ASSERT_NE leaves just the lambda: a null is recorded as a failure, but
    // the test goes on.
    auto writeLocked = [](const CMTSharedMetadata& metadata, double value) {
        auto* writer = static_cast<ICaptureParam*>(metadata.CreateObject("locked", Ids::CaptureParam, nullptr));
        ASSERT_NE(nullptr, writer);
        writer->SetValue(value);
        EXPECT_TRUE(metadata.DestroyObject(writer, Ids::CaptureParam));
    };
    CMTSharedMetadata source;
    CMTSharedMetadata::AddLockedAttributeWithDefault(source, false);
    // Nothing writes max_slope, so the copies checked at the end must still read 5.
    source.AddMaxSlopeAttribute(5);

    // A reader held on the source before copying follows the source's later writes.
    auto* sourceReader =
        static_cast<IConstCaptureParam*>(source.CreateObject("locked", Ids::ConstCaptureParam, nullptr));
    ASSERT_NE(nullptr, sourceReader);
    CMTSharedMetadata first(source);
    auto* firstReader = static_cast<IConstCaptureParam*>(first.CreateObject("locked", Ids::ConstCaptureParam, nullptr));
    ASSERT_NE(nullptr, firstReader);
    // A copy of a copy, made before any write: source, first and second all hold locked = 0 at
    // this point.
    CMTSharedMetadata second(first);
    // Only the source goes to 1. Its reader, made before the copies, must follow, while first, its
    // reader and second stay at 0.
    writeLocked(source, 1);
    EXPECT_EQ(1, sourceReader->GetValue());
    EXPECT_EQ(0, firstReader->GetValue());
    EXPECT_EQ(0, ReadParam(first, "locked"));
    EXPECT_EQ(0, ReadParam(second, "locked"));

    // A copy of a written metadata takes its value then, not its later ones.
    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> third(source.Clone());
    writeLocked(source, 0);
    // Now source and first hold 0 and second holds 1, while third keeps the 1 it was cloned with
    // although its source went back to 0.
    writeLocked(second, 1);
    EXPECT_EQ(1, ReadParam(*third, "locked"));
    EXPECT_EQ(0, ReadParam(source, "locked"));
    EXPECT_EQ(0, firstReader->GetValue());
    EXPECT_EQ(1, ReadParam(second, "locked"));

    // A copy, shared or not, lists the attributes in its source's order.
    auto namesOf = [](const Runtime::INamedObjectsFactory& metadata) {
        std::vector<std::string> names;
        // The caller owns the iterator and has to call Begin before reading the first name.
        std::unique_ptr<Containers::IConstValueIterator<const char*>> it(metadata.CreateNamesIterator());
        for (it->Begin(); !it->IsAtEnd(); it->Next())
            names.emplace_back(it->GetValue());
        return names;
    };
    // The four private flags join locked and max_slope, which makes the 6 names checked below.
    source.AddPrivateAttributes();
    CMTSharedMetadata fourth(source);
    CMTSharedMetadata fifth(fourth);
    // Only the fifth copy is written, so the order of names is compared for a written copy as well
    // as for the untouched fourth.
    writeLocked(fifth, 1);
    EXPECT_EQ(namesOf(source).size(), 6u);
    EXPECT_EQ(namesOf(source), namesOf(fourth));
    EXPECT_EQ(namesOf(source), namesOf(fifth));
    // The temporary unique_ptr lives to the end of the full expression, so the clone is still
    // there while its names are walked.
    EXPECT_EQ(namesOf(source), namesOf(*std::unique_ptr<Runtime::IClonableNamedObjectsFactory>(fifth.Clone())));

    // Adding to a copy leaves its source as it was.
    second.AddReadOnlyAttribute();
    EXPECT_EQ(1, ReadParam(second, "read_only"));
    // second was copied from first, so first is the one that must not gain the attribute.
    EXPECT_EQ(nullptr, first.CreateObject("read_only", Ids::ConstCaptureParam, nullptr));
    for (const CMTSharedMetadata* metadata : {&source, &first, &second})
        EXPECT_EQ(5, ReadParam(*metadata, "max_slope"));
    // Each reader goes back to the metadata that created it, under the id it was created with.
    EXPECT_TRUE(source.DestroyObject(sourceReader, Ids::ConstCaptureParam));
    EXPECT_TRUE(first.DestroyObject(firstReader, Ids::ConstCaptureParam));
}

// Threads that copy one metadata, write their copies and copy the copies meet on shared
// attributes; each sees only its own writes.
TEST(MTSharedMetadata, ThreadsWritingCopiesOfOneMetadataSeeOnlyTheirOwn)
{
    CMTSharedMetadata source;
    CMTSharedMetadata::AddLockedAttributeWithDefault(source, false);
    source.AddLockContextAttribute("Preset");
    source.AddPersistentAttribute(true);
    // The threads clone this object but never write it, so its locked must read 0 throughout.
    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> shared(source.Clone());
    constexpr int Threads = 4;
    // Each thread counts in its own element, so plain ints need no lock; they are read after the
    // joins.
    int wrong[Threads] = {};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run. What is
    // captured by reference stays alive until they are joined.
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
            {
                std::unique_ptr<Runtime::IClonableNamedObjectsFactory> mine(shared->Clone());
                // Neighbouring threads store opposite values in the same round, so a write that
                // leaked into another copy could show: for i = 0, thread 0 stores 0 and thread 1
                // stores 1.
                const double value = (i + t) % 2;
                auto* writer = static_cast<ICaptureParam*>(mine->CreateObject("locked", Ids::CaptureParam, nullptr));
                writer->SetValue(value);
                // Taken between the two stores: with value 1, copy must keep 1 while mine goes on
                // to 0 and shared stays at 0.
                std::unique_ptr<Runtime::IClonableNamedObjectsFactory> copy(mine->Clone());
                writer->SetValue(1 - value);
                mine->DestroyObject(writer, Ids::CaptureParam);
                if (ReadParam(*copy, "locked") != value || ReadParam(*mine, "locked") != 1 - value ||
                    ReadParam(*shared, "locked") != 0 || ReadParam(*copy, "persistent") != 1)
                    ++wrong[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(0, wrong[t]) << "thread " << t;
    EXPECT_EQ(0, ReadParam(source, "locked"));
}

// Which interfaces a reader gets for a writable and a read-only attribute.
TEST(MTSharedMetadata, ProxiedInterfacesFollowTheAttributeAccess)
{
    CMTSharedMetadata metadata;
    metadata.AddParamAttribute("w", DataModel::Objects::CParamInfo(0, 0, 1, 1, "W"));
    metadata.AddReadOnlyParamAttribute("r", DataModel::Objects::CParamInfo(0, 0, 1, 1, "R"));
    const struct
    {
        const char* id;
        // The expected answer for the read-only attribute; the one for the writable attribute is
        // worked out in the loop.
        bool onReadOnly;
    } cases[] = {
        {Ids::CaptureParam, false},         {Ids::CaptureParamProxy, false},     {Ids::ValueSerializable, false},
        {Ids::ValueDeSerialize, false},     {Ids::ConstCaptureParam, true},      {Ids::ConstCaptureParamProxy, true},
        {Ids::ConstObjectInfo, true},       {Ids::ValueChangedEventProvider, true}, {Ids::ValueSerialize, true},
        {Ids::ConstCaptureString, false},   {Ids::ConstAction, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        void* onWritable = metadata.CreateObject("w", c.id, nullptr);
        void* onReadOnly = metadata.CreateObject("r", c.id, nullptr);
        // The writable attribute offers every id in the table but the two of another kind, the
        // string and the action. Comparing as std::string looks at the text of the ids, not at
        // their addresses.
        const bool kindMatches = std::string(c.id) != Ids::ConstCaptureString && std::string(c.id) != Ids::ConstAction;
        EXPECT_EQ(kindMatches, onWritable != nullptr);
        EXPECT_EQ(c.onReadOnly, onReadOnly != nullptr);
        // Refused requests arrive here as null, and destroying null under any id of the table must
        // still report true.
        EXPECT_TRUE(metadata.DestroyObject(onWritable, c.id));
        EXPECT_TRUE(metadata.DestroyObject(onReadOnly, c.id));
    }
}

TEST(MTSharedMetadata, DescriptorProxyFollowsRenames)
{
    CMTSharedMetadata metadata;
    // The rename below goes through this pointer to the attribute's own descriptor, so the proxy
    // has to pass on both the new name and the event.
    DataModel::Objects::CMTCaptureParam* attribute = metadata.AddReadOnlyAttribute();
    ASSERT_NE(nullptr, attribute);
    auto* info =
        static_cast<DataModel::IConstObjectInfo*>(metadata.CreateObject("read_only", Ids::ConstObjectInfo, nullptr));
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("Read Only", info->GetName());
    int changes = 0;
    struct SCount : Core::ICommand
    {
        int* count;
        void Execute() override { ++*count; }
    } counter;
    counter.count = &changes;
    info->GetInfoChangedEvent().AddListener(counter);
    attribute->GetInfo().SetName("Renamed");
    EXPECT_EQ(1, changes);
    EXPECT_STREQ("Renamed", info->GetName());
    info->GetInfoChangedEvent().RemoveListener(counter);
    EXPECT_TRUE(metadata.DestroyObject(info, Ids::ConstObjectInfo));

    // By now the listener is removed and the proxy destroyed, so this rename must leave the count
    // at 1.
    attribute->GetInfo().SetName("Again");
    EXPECT_EQ(1, changes);
}

// A missing name, an interface of the wrong kind, an unknown id, a null id and a null name all
// give null, so callers have to check the result before using it.
TEST(MTSharedMetadata, UnknownNamesAndInterfacesGiveNull)
{
    CMTSharedMetadata metadata;
    metadata.AddLockedAttribute();
    EXPECT_EQ(nullptr, metadata.CreateObject("missing", Ids::ConstCaptureParam, nullptr));
    // The name exists, but it belongs to a param, so the string interface is refused.
    EXPECT_EQ(nullptr, metadata.CreateObject("locked", Ids::ConstCaptureString, nullptr));
    // Ids differ from the table in the case of one digit: another id.
    EXPECT_EQ(nullptr, metadata.CreateObject("locked", "{99671D9A-E4F3-4FD8-BCCD-6F28E23A6B3F}", nullptr));
    EXPECT_EQ(nullptr, metadata.CreateObject("locked", nullptr, nullptr));
    EXPECT_EQ(nullptr, metadata.CreateObject(nullptr, Ids::ConstCaptureParam, nullptr));
}

TEST(MTSharedMetadata, ExtraFactoriesComeFirstAndTheirNamesLast)
{
    // The list factory hands out the address of marker, so comparing pointers tells whether the
    // factory or an attribute answered.
    int marker = 0;
    CMTSharedMetadata metadata;
    metadata.AddLockedAttribute();
    metadata.AddReadOnlyAttribute();
    // The factory passed in is a temporary that ends with this statement, so the later calls rely
    // on a copy held by the metadata.
    metadata.AddFactory(CListFactory({"locked", "loader"}, &marker));

    // The factory hides the attribute of the same name.
    EXPECT_EQ(&marker, metadata.CreateObject("locked", Ids::ConstCaptureParam, nullptr));
    EXPECT_EQ(&marker, metadata.CreateObject("loader", Ids::FileLoader, nullptr));
    EXPECT_TRUE(metadata.DestroyObject(&marker, Ids::FileLoader));
    // The factory does not list read_only, so the request goes on to the attribute.
    EXPECT_EQ(1, ReadParam(metadata, "read_only"));

    const std::vector<std::string> names = Collect(metadata.CreateNamesIterator());
    ASSERT_EQ(4u, names.size());
    // The order of the two attributes is left open here, but both must come before the factory's
    // names. Hiding an attribute does not remove its name, so locked is listed twice.
    EXPECT_TRUE((names[0] == "locked" && names[1] == "read_only") || (names[0] == "read_only" && names[1] == "locked"));
    EXPECT_EQ("locked", names[2]);
    EXPECT_EQ("loader", names[3]);

    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> clone(metadata.Clone());
    // The clone takes the extra factory along, and it still hands out the same marker.
    EXPECT_EQ(&marker, clone->CreateObject("loader", Ids::FileLoader, nullptr));
    std::vector<std::string> cloneNames = Collect(clone->CreateNamesIterator());
    ASSERT_EQ(4u, cloneNames.size());
    // Only the two attribute names are sorted. Sorting all four would lose the check that the
    // factory's names come last.
    std::sort(cloneNames.begin(), cloneNames.begin() + 2);
    EXPECT_EQ((std::vector<std::string>{"locked", "read_only", "locked", "loader"}), cloneNames);
}

TEST(NamedObjectsFactoryAggregate, AsksFactoriesInOrderAndSkipsThoseWithoutNames)
{
    int first = 0;
    int second = 0;
    DataModel::Objects::CNamedObjectsFactoryAggregate aggregate;
    // With no factory to ask, creation gives null and destruction gives false.
    EXPECT_EQ(nullptr, aggregate.CreateObject("a", Ids::FileLoader, nullptr));
    EXPECT_FALSE(aggregate.DestroyObject(&first, Ids::FileLoader));

    aggregate.Add(new CListFactory({}, &first));
    // Only this factory has a name. The empty ones before and after it show that skipping works at
    // both ends of the list.
    aggregate.Add(new CListFactory({"b"}, &second));
    aggregate.Add(new CListFactory({}, &first));
    EXPECT_EQ((std::vector<std::string>{"b"}), Collect(aggregate.CreateNamesIterator()));
    EXPECT_EQ(&second, aggregate.CreateObject("b", Ids::FileLoader, nullptr));
    EXPECT_EQ(nullptr, aggregate.CreateObject("b", nullptr, nullptr));
    EXPECT_TRUE(aggregate.DestroyObject(&second, Ids::FileLoader));
    EXPECT_FALSE(aggregate.DestroyObject(&second, nullptr));

    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(aggregate.CreateNamesIterator());
    EXPECT_TRUE(names->IsAtEnd()); // past the end until Begin()
}

TEST(ConstValueIteratorMux, WalksFirstThenSecondAndSkipsAnEmptyFirst)
{
    using Mux = Containers::TConstValueIteratorMux<const char*>;
    // The rows cover two filled sequences, an empty first, an empty second and two empty ones,
    // where the walk must end at once.
    const struct
    {
        std::vector<const char*> first, second;
        std::vector<std::string> expected;
    } cases[] = {
        {{"a", "b"}, {"c"}, {"a", "b", "c"}},
        {{}, {"c"}, {"c"}},
        {{"a"}, {}, {"a"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, Collect(new Mux(new CNamesIterator(c.first), new CNamesIterator(c.second))));
    }
    Mux mux(new CNamesIterator({"a"}), new CNamesIterator({"b"}));
    mux.Begin();
    // Stops on "a" with "b" still to come; the iterator must report the end without walking the
    // second sequence.
    mux.Stop();
    EXPECT_TRUE(mux.IsAtEnd());
}

} // namespace
} // namespace Velmo::Tests

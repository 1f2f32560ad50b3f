/*
 * Checks which interfaces an exposure made by CModelObjectWrapper answers for params, strings,
 * curves, surfaces, properties, actions, collections and groups, and how its serializers,
 * callbacks and ownership flag behave. The typed tests take an object from a Kinds trait, wrap it
 * through its read-only or its writable interface, and compare the answers with a map from id to
 * address. ReadOnlyIds builds the part of that map that both sides share, and ExpectExactly does
 * the comparison. Where ownership is 0 the object is declared before its exposure, so the exposure
 * is destroyed first and the object outlives it.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelObjectKinds.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/DataModel/FileLoader.h"
#include "Velmo/DataModel/FileSaver.h"
#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"

namespace Velmo::Tests
{
namespace
{

using namespace DataModel;
namespace Ids = DataModel::InterfaceIds;

// Every id that an exposure may be asked for.
const char* const AllIds[] = {
    Ids::ConstCaptureParam,      Ids::CaptureParam,
    Ids::ConstCaptureString,     Ids::CaptureString,
    Ids::ConstCaptureCurve,      Ids::CaptureCurve,
    Ids::ConstCaptureSurface,    Ids::CaptureSurface,
    Ids::ConstCaptureCustomProperty, Ids::CaptureCustomProperty,
    Ids::ValueChangedEventProvider,  Ids::EventProvider,
    Ids::ConstCapture,           Ids::Capture,
    Ids::ConstObjectInfo,        Ids::ConstAction,
    Ids::ValueSerialize,         Ids::ValueDeSerialize,
    Ids::ValueSerializable,      Ids::FileLoader,
    Ids::FileSaver,              Ids::ConstCollection,
    Ids::Collection,             Ids::ConstObjectsGroup,
    Ids::ObjectsGroup,           Ids::DynamicObject,
    Ids::RefreshTime,            Ids::CaptureParamProxy,
    Ids::ConstCaptureParamProxy,
};

// Stands for an object that the exposure made itself (a serializer, loader or saver).
const void* const MadeHere = &MadeHere;

// The exposure answers exactly the expected ids, with the expected objects.
void ExpectExactly(Runtime::IDynamicObject& object, const std::map<std::string, const void*>& expected)
{
    // An expected id that is not in AllIds would never be asked for by the loop below, so a
    // missing answer would go unnoticed. This loop makes such an id fail the test.
    for (const auto& entry : expected)
    {
        const std::string& id = entry.first;
        // The comparison is between a std::string and a C string, so it goes by the characters and
        // not by the address of the literal.
        EXPECT_NE(std::find_if(std::begin(AllIds), std::end(AllIds), [&](const char* i) { return id == i; }),
                  std::end(AllIds))
            << id;
    }
    // Asking for the whole list, not just for the expected ids, is what turns the check into
    // "exactly": an id outside the map has to give null.
    for (const char* id : AllIds)
    {
        const void* answer = object.GetInterface(id);
        // The const and the non-const lookup must agree. For objects made by the exposure this
        // also shows that two calls give the same object, not a new one per call.
        EXPECT_EQ(answer, static_cast<const Runtime::IDynamicObject&>(object).GetInterface(id)) << id;
        const auto found = expected.find(id);
        // There are three outcomes: an id absent from the map must give null, a MadeHere entry can
        // be checked for non-null alone because the test cannot know its address, and the rest
        // must match the exact address.
        if (found == expected.end())
            EXPECT_EQ(answer, nullptr) << id;
        else if (found->second == MadeHere)
            EXPECT_NE(answer, nullptr) << id;
        else
            EXPECT_EQ(answer, found->second) << id;
    }
}

// Builds the entries that the read-only and the writable exposure of a kind have in common. It
// returns a map by value, so a test can add its own ids to its copy.
template <class Kind>
std::map<std::string, const void*> ReadOnlyIds(typename Kind::Object& object)
{
    // The map stores untyped addresses, and with several base classes each base can sit at a
    // different address within one object. Every pointer is therefore cast to the interface its id
    // stands for before it becomes a void pointer; without the cast the comparison could fail for
    // a correct answer.
    std::map<std::string, const void*> ids = {
        {Kind::ConstId, static_cast<typename Kind::IConst*>(&object)},
        {Ids::ValueChangedEventProvider, static_cast<Core::IValueChangedEventProvider*>(&object)},
        {Ids::ConstCapture, static_cast<Core::IConstCapture*>(&object)},
        {Ids::ConstObjectInfo, static_cast<IConstObjectInfo*>(&object.GetInfo())},
        {Ids::ValueSerialize, MadeHere},
    };
    return ids;
}

// The fixture is empty and just carries the type parameter. GoogleTest gives the typed runs a
// numbered suite name, so the plain TEST cases further down can use the same name.
template <class Kind>
class ModelObjectWrapperTest : public ::testing::Test
{
};

using AllKinds = ::testing::Types<Kinds::Param, Kinds::String, Kinds::Curve, Kinds::Surface, Kinds::Property>;
// The position in AllKinds is the number in the test name: with default naming, index 0 is Param
// and index 4 is Property.
TYPED_TEST_SUITE(ModelObjectWrapperTest, AllKinds);

// The writable id, Capture and the reading serializers are not in the map, so a read-only exposure
// that let a caller reach the writable side would fail here.
TYPED_TEST(ModelObjectWrapperTest, ReadOnlyExposureAnswersOnlyTheReadOnlyIds)
{
    using Kind = TypeParam;
    std::unique_ptr<typename Kind::Object> object(Kind::Create());
    std::unique_ptr<Runtime::IDynamicObject> exposed(
        CModelObjectWrapper().Wrap(static_cast<typename Kind::IConst*>(object.get()), 0));
    ASSERT_TRUE(exposed);
    auto ids = ReadOnlyIds<Kind>(*object);
    // A property is the one kind whose read-only exposure also answers FileSaver. For the other
    // four kinds the id stays out of the map and must give null.
    if (Kind::IsProperty)
        ids[Ids::FileSaver] = MadeHere;
    ExpectExactly(*exposed, ids);
}

// A writable exposure has to answer all read-only ids as well, with the same addresses, so the
// test starts from the shared map and adds to it.
TYPED_TEST(ModelObjectWrapperTest, WritableExposureAnswersBothSides)
{
    using Kind = TypeParam;
    std::unique_ptr<typename Kind::Object> object(Kind::Create());
    // This exposure comes from CreateDynamicObject while the read-only test uses Wrap, so both
    // ways of making one are covered.
    std::unique_ptr<Runtime::CDynamicObject> exposed(
        CModelObjectWrapper().CreateDynamicObject(static_cast<typename Kind::IWritable*>(object.get()), 0, 2));
    ASSERT_TRUE(exposed);
    auto ids = ReadOnlyIds<Kind>(*object);
    ids[Kind::WritableId] = static_cast<typename Kind::IWritable*>(object.get());
    ids[Ids::Capture] = static_cast<Core::ICapture*>(object.get());
    ids[Ids::ValueSerializable] = MadeHere;
    ids[Ids::ValueDeSerialize] = MadeHere;
    // A writable property answers FileLoader but not FileSaver, the reverse of the read-only
    // exposure: FileSaver is left out of this map, so ExpectExactly demands null for it.
    if (Kind::IsProperty)
        ids[Ids::FileLoader] = MadeHere;
    ExpectExactly(*exposed, ids);

    // The reader is one object under both of its ids; the writer is a separate one.
    auto* serializable = static_cast<Serialization::IValueSerializable*>(exposed->GetInterface(Ids::ValueSerializable));
    EXPECT_EQ(exposed->GetInterface(Ids::ValueDeSerialize),
              static_cast<Serialization::IValueDeSerialize*>(serializable));
    EXPECT_NE(exposed->GetInterface(Ids::ValueSerialize), static_cast<Serialization::IValueSerialize*>(serializable));
}

// Adds a destruction counter to an object of a kind. The inherited constructors let Kind::Create
// build it with the same arguments as the plain object.
template <class Object>
struct TCounted : Object
{
    using Object::Object;
    // The pointer starts as null and is dereferenced without a check, so a test must set it before
    // the object can be destroyed.
    ~TCounted() override { ++*destroyed; }
    int* destroyed = nullptr;
};

// The expected count equals the ownership flag: with 0 the exposure leaves the object alone, with
// 1 it deletes it. The object is registered under several ids, so a count of 1 also shows that
// just one entry does the deleting.
TYPED_TEST(ModelObjectWrapperTest, OwnershipDestroysTheObjectOnceThroughItsMainInterface)
{
    using Kind = TypeParam;
    for (const int ownership : {0, 1})
    {
        int destroyed = 0;
        auto* object = Kind::template Create<TCounted<typename Kind::Object>>();
        object->destroyed = &destroyed;
        // The exposure is deleted in the statement that makes it, so the counter shows what its
        // destructor did to the object.
        delete CModelObjectWrapper().Wrap(static_cast<typename Kind::IWritable*>(object), ownership);
        EXPECT_EQ(destroyed, ownership);
        // With ownership 0 the object is still alive and belongs to the test. With 1 it is already
        // gone, and another delete would free it twice.
        if (ownership == 0)
            delete object;

        // The delete above has raised the counter to 1 in the ownership 0 run, so it must go back
        // to 0 before the second half.
        destroyed = 0;
        object = Kind::template Create<TCounted<typename Kind::Object>>();
        object->destroyed = &destroyed;
        // The second half repeats the check through the read-only interface, which must be just as
        // able to own and delete the object.
        delete CModelObjectWrapper().Wrap(static_cast<typename Kind::IConst*>(object), ownership);
        EXPECT_EQ(destroyed, ownership);
        if (ownership == 0)
            delete object;
    }
}

// The writer comes from a read-only exposure and the reader from a writable one, both over the
// same object, so what one side stores must be readable by the other.
TYPED_TEST(ModelObjectWrapperTest, ExposedSerializersRoundTripTheValue)
{
    using Kind = TypeParam;
    std::unique_ptr<typename Kind::Object> object(Kind::Create());
    std::unique_ptr<Runtime::IDynamicObject> writable(
        CModelObjectWrapper().Wrap(static_cast<typename Kind::IWritable*>(object.get()), 0));
    std::unique_ptr<Runtime::IDynamicObject> readOnly(
        CModelObjectWrapper().Wrap(static_cast<typename Kind::IConst*>(object.get()), 0));
    auto* writer = static_cast<Serialization::IValueSerialize*>(readOnly->GetInterface(Ids::ValueSerialize));
    auto* reader = static_cast<Serialization::IValueDeSerialize*>(writable->GetInterface(Ids::ValueDeSerialize));
    ASSERT_TRUE(writer && reader);

    Kind::Set(*object, 1);
    Serialization::CMemDataObject stored;
    ASSERT_TRUE(writer->SerializeValue(stored));
    // Moving on to value 2 before the read makes sure that a reader that does nothing is caught:
    // the final 1 can come only from the stored data.
    Kind::Set(*object, 2);
    EXPECT_TRUE(reader->DeSerializeValue(stored));
    EXPECT_EQ(Kind::Which(*object), 1);

    // The stored value also survives the binary image.
    std::vector<unsigned char> image(stored.GetBinarySize());
    // SaveBinary gets the address of this variable, and the same variable then goes to LoadBinary,
    // so the load works with whatever size the save left there.
    std::uint64_t size = 0;
    ASSERT_TRUE(stored.SaveBinary(image.data(), &size));
    Serialization::CMemDataObject loaded;
    ASSERT_TRUE(loaded.LoadBinary(image.data(), &size));
    // The first read has already put the object back to 1, so it is changed again; otherwise the
    // check on the loaded copy would pass without any read.
    Kind::Set(*object, 2);
    EXPECT_TRUE(reader->DeSerializeValue(loaded));
    EXPECT_EQ(Kind::Which(*object), 1);
}

// A stream without the value is no error when it is partial: the read succeeds and the object
// keeps 2. On a full stream the read fails and the object goes to state 0.
TYPED_TEST(ModelObjectWrapperTest, MissingValueResetsOnFullStreamsAndKeepsOnPartialOnes)
{
    using Kind = TypeParam;
    std::unique_ptr<typename Kind::Object> object(Kind::Create());
    std::unique_ptr<Runtime::IDynamicObject> writable(
        CModelObjectWrapper().Wrap(static_cast<typename Kind::IWritable*>(object.get()), 0));
    auto* reader = static_cast<Serialization::IValueDeSerialize*>(writable->GetInterface(Ids::ValueDeSerialize));

    const Serialization::CMemDataObject empty;
    Kind::Set(*object, 2);
    // The partial read has to come first. The full read resets the object, after which "kept"
    // could no longer be told from "reset".
    EXPECT_TRUE(reader->DeSerializeValue(Serialization::Testing::CPartialView(empty)));
    EXPECT_EQ(Kind::Which(*object), 2);
    EXPECT_FALSE(reader->DeSerializeValue(empty));
    EXPECT_EQ(Kind::Which(*object), 0);
}

// Ids are matched character by character. Besides the changes in letter case, a trailing space, an
// empty string and a null pointer must all give null.
TEST(ModelObjectWrapperTest, IdsDifferingOnlyInCaseAreOtherIds)
{
    std::unique_ptr<Objects::CCaptureParam> param(Kinds::Param::Create());
    std::unique_ptr<Runtime::IDynamicObject> exposed(
        CModelObjectWrapper().Wrap(static_cast<ICaptureParam*>(param.get()), 0));
    const char* const changed[] = {
        "{99671d9A-E4F3-4fd8-BCCD-6F28E23A6B3F}", // read-only param, one digit lower-cased
        "{99671D9A-E4F3-4FD8-BCCD-6F28E23A6B3F}", // read-only param, one digit upper-cased
        "{0EDF723E-2CF6-4A83-A57A-8BEA35A7C866}", // writable param
        "{953ab8fa-6848-432f-8e73-d4f694bf659f}", // value serializer
        "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F} ",
        "",
        nullptr,
    };
    for (const char* id : changed)
        EXPECT_EQ(exposed->GetInterface(id), nullptr) << (id ? id : "null");
    // The correctly spelled id still works, so the null answers above are not those of an empty
    // exposure.
    EXPECT_NE(exposed->GetInterface(Ids::ConstCaptureParam), nullptr);
}

TEST(ModelObjectWrapperTest, FurtherInterfacesJoinTheExposureUnderTheirIds)
{
    // A stub with a fixed answer is enough, because the test compares the address of the interface
    // and does not call it.
    struct CRefreshTime : Core::IRefreshTime
    {
        void SetRefreshTime(int) override {}
        int GetRefreshTime() const override { return 50; }
    } refresh;
    Core::CEventProvider event;
    std::unique_ptr<Objects::CCaptureParam> param(Kinds::Param::Create());
    std::unique_ptr<Runtime::CDynamicObject> exposed(
        CModelObjectWrapper().CreateDynamicObject(static_cast<IConstCaptureParam*>(param.get()), 0, 3));
    // No id is passed to AddInterface: the template argument selects it. Naming the interface
    // explicitly also converts the pointer to that base before it is stored.
    EXPECT_TRUE(exposed->AddInterface<Core::IRefreshTime>(&refresh, 0));
    EXPECT_TRUE(exposed->AddInterface<Core::IEventProvider>(&event, 0));
    EXPECT_TRUE(exposed->AddInterface<Objects::IConstParamInfo>(&param->GetInfo(), 0));
    // The ids are written out here instead of taken from the Ids constants, so a changed id for
    // one of these interfaces makes the test fail.
    EXPECT_EQ(exposed->GetInterface("{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}"),
              static_cast<Core::IRefreshTime*>(&refresh));
    EXPECT_EQ(exposed->GetInterface("{BC06277B-720E-490E-A863-C52138618F0B}"),
              static_cast<Core::IEventProvider*>(&event));
    EXPECT_EQ(exposed->GetInterface("{DFBF1DCC-A091-49ea-A2A0-6A347FDEB201}"),
              static_cast<Objects::IConstParamInfo*>(&param->GetInfo()));
    // The exposure's own entries stay first: a second read-only param is refused.
    EXPECT_FALSE(exposed->AddInterface<IConstCaptureParam>(param.get(), 0));
    EXPECT_EQ(exposed->GetInterface(Ids::ConstCaptureParam), static_cast<IConstCaptureParam*>(param.get()));
}

// An action has neither a value nor a capture, so its exposure must answer one id and give null
// for the rest of AllIds.
TEST(ModelObjectWrapperTest, ActionExposesOnlyItsActionInterface)
{
    int destroyed = 0;
    struct CCountedAction : Objects::CAction
    {
        ~CCountedAction() override { ++*destroyed; }
        // A class local to a function cannot use that function's automatic variables, so the
        // counter is reached through a member pointer, set right after construction.
        int* destroyed = nullptr;
    };
    auto* action = new CCountedAction();
    action->destroyed = &destroyed;
    std::unique_ptr<Runtime::IDynamicObject> exposed(
        CModelObjectWrapper().Wrap(static_cast<Objects::IConstAction*>(action), 1, 3));
    ExpectExactly(*exposed, {{Ids::ConstAction, static_cast<Objects::IConstAction*>(action)}});
    exposed.reset();
    EXPECT_EQ(destroyed, 1);
}

// The smallest collection that can be wrapped: it is empty and reports its destruction to a
// counter in the test, which must outlive it.
class CCountedCollection : public ICollection
{
public:
    explicit CCountedCollection(int& destroyed) : destroyed(destroyed) {}
    ~CCountedCollection() override { ++destroyed; }
    int GetCount() const override { return 0; }
    void SetCount(int) override {}
    void Disconnect() override {}
    Core::TIArgEventProvider<int>& GetCountChangedEvent() override { return countChanged; }
    Core::IEventProvider& GetItemsChangedEvent() override { return itemsChanged; }
    ICollectionItem* GetItem(int) override { return nullptr; }
    bool PreCompile() override { return true; }
    const Objects::IConstParamInfo* GetCountInfo() const override { return nullptr; }

private:
    int& destroyed;
    // The two event getters return references, so the events have to be real members that live as
    // long as the collection.
    Core::TArgEventProvider<int> countChanged;
    Core::CEventProvider itemsChanged;
};

// A writable collection answers the read-only id too, while a read-only one gives null for the
// writable id. Neither offers serializers, capture or info.
TEST(ModelObjectWrapperTest, CollectionsExposeTheirCollectionInterfacesOnly)
{
    int destroyed = 0;
    auto* collection = new CCountedCollection(destroyed);
    std::unique_ptr<Runtime::IDynamicObject> exposed(
        CModelObjectWrapper().Wrap(static_cast<ICollection*>(collection), 1));
    ExpectExactly(*exposed, {{Ids::ConstCollection, static_cast<IConstCollection*>(collection)},
                             {Ids::Collection, static_cast<ICollection*>(collection)}});
    exposed.reset();
    EXPECT_EQ(destroyed, 1);

    // The second collection reports to the same counter, which already stands at 1, so the
    // expected total at the end is 2.
    collection = new CCountedCollection(destroyed);
    exposed.reset(CModelObjectWrapper().Wrap(static_cast<IConstCollection*>(collection), 1));
    ExpectExactly(*exposed, {{Ids::ConstCollection, static_cast<IConstCollection*>(collection)}});
    exposed.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(ModelObjectWrapperTest, NullObjectGivesNoExposure)
{
    // The casts pick the kind of object, which a bare nullptr could not do. Null must give no
    // exposure even when ownership is requested.
    const CModelObjectWrapper wrapper;
    EXPECT_EQ(wrapper.Wrap(static_cast<ICaptureParam*>(nullptr), 1), nullptr);
    EXPECT_EQ(wrapper.Wrap(static_cast<IConstCaptureCustomProperty*>(nullptr), 1), nullptr);
    EXPECT_EQ(wrapper.Wrap(static_cast<ICaptureCustomProperty*>(nullptr), 1), nullptr);
    EXPECT_EQ(wrapper.Wrap(static_cast<Objects::IConstAction*>(nullptr), 1), nullptr);
    EXPECT_EQ(wrapper.Wrap(static_cast<ICollection*>(nullptr), 1), nullptr);
}

// The counts in the log show when the callbacks are made and how long they live: two are created
// by wrapping, and both go away with the exposure, not with the temporary wrapper.
TEST(ModelObjectWrapperTest, WritablePropertyGetsOneCallbackForItsLoaderAndOneForItsReader)
{
    // The log and the factory are declared before the exposure because the callbacks still record
    // their destruction when the exposure is destroyed.
    SCallbackLog log;
    CRecordingCallbackFactory factory(log);
    std::unique_ptr<Kinds::Property::Object> property(Kinds::Property::Create());
    std::unique_ptr<Runtime::IDynamicObject> exposed(
        CModelObjectWrapper(&factory).Wrap(static_cast<ICaptureCustomProperty*>(property.get()), 0));
    EXPECT_EQ(log.created, 2);
    exposed.reset();
    EXPECT_EQ(log.destroyed, 2);

    // Read-only properties take no callbacks.
    exposed.reset(CModelObjectWrapper(&factory).Wrap(static_cast<IConstCaptureCustomProperty*>(property.get()), 0));
    EXPECT_EQ(log.created, 2);
}

// A group of one writable param, exposed both ways.
struct SExposedGroup
{
    SExposedGroup()
        : param(Kinds::Param::Create()), member(CModelObjectWrapper().Wrap(static_cast<ICaptureParam*>(param.get()), 0))
    {
        // The group gets a plain pointer; the unique_ptr in this struct remains the owner of the
        // member's exposure.
        group.AddObject("gain", member.get());
    }
    // The order of these members matters. The exposure is built from param, so param has to be
    // initialized first, and destruction in reverse order lets the group go before the exposure
    // and the exposure before the param.
    std::unique_ptr<Objects::CCaptureParam> param;
    std::unique_ptr<Runtime::IDynamicObject> member;
    CObjectsGroup group;
};

// The group is a member of a local struct and not a heap object, so both exposures are made with
// ownership 0.
TEST(ModelObjectWrapperTest, GroupExposureAnswersExactlyItsIds)
{
    SExposedGroup g;
    std::map<std::string, const void*> ids = {
        {Ids::ConstObjectsGroup, static_cast<IConstObjectsGroup*>(&g.group)},
        {Ids::ValueChangedEventProvider, static_cast<Core::IValueChangedEventProvider*>(&g.group)},
        {Ids::ConstCapture, static_cast<Core::IConstCapture*>(&g.group)},
        {Ids::ConstObjectInfo, &static_cast<const IConstObjectsGroup&>(g.group).GetInfo()},
        {Ids::ValueSerialize, MadeHere},
    };
    std::unique_ptr<Runtime::IDynamicObject> readOnly(
        CModelObjectWrapper().Wrap(static_cast<IConstObjectsGroup*>(&g.group), 0));
    ASSERT_TRUE(readOnly);
    ExpectExactly(*readOnly, ids);

    // The same map is extended for the writable exposure, which must keep answering the read-only
    // ids with unchanged addresses.
    ids[Ids::ObjectsGroup] = static_cast<IObjectsGroup*>(&g.group);
    ids[Ids::Capture] = static_cast<Core::ICapture*>(&g.group);
    ids[Ids::ValueSerializable] = MadeHere;
    ids[Ids::ValueDeSerialize] = MadeHere;
    std::unique_ptr<Runtime::IDynamicObject> writable(
        CModelObjectWrapper().Wrap(static_cast<IObjectsGroup*>(&g.group), 0));
    ASSERT_TRUE(writable);
    ExpectExactly(*writable, ids);

    EXPECT_EQ(CModelObjectWrapper().Wrap(static_cast<IObjectsGroup*>(nullptr), 0), nullptr);
}

// A group differs from a single value here: without its data even a partial read returns false,
// although the members are kept. The param goes from 1 to 2, back to 1 by the read, stays 1 after
// the partial stream and ends at 0 after the full one.
TEST(ModelObjectWrapperTest, GroupValueRoundTripsAndMissingGroupTreatsMembersAsMissing)
{
    SExposedGroup g;
    std::unique_ptr<Runtime::IDynamicObject> exposed(
        CModelObjectWrapper(nullptr, &CDataModelPersistencyPolicy::GetDefault())
            .Wrap(static_cast<IObjectsGroup*>(&g.group), 0));
    auto* writer = static_cast<Serialization::IValueSerialize*>(exposed->GetInterface(Ids::ValueSerialize));
    auto* reader = static_cast<Serialization::IValueDeSerialize*>(exposed->GetInterface(Ids::ValueDeSerialize));
    ASSERT_TRUE(writer && reader);

    Kinds::Param::Set(*g.param, 1);
    Serialization::CMemDataObject stored;
    ASSERT_TRUE(writer->SerializeValue(stored));
    Kinds::Param::Set(*g.param, 2);
    EXPECT_TRUE(reader->DeSerializeValue(stored));
    EXPECT_EQ(Kinds::Param::Which(*g.param), 1);

    // No group object: a partial stream keeps the members, a full one resets them; the
    // read itself failed either way.
    const Serialization::CMemDataObject empty;
    EXPECT_FALSE(reader->DeSerializeValue(Serialization::Testing::CPartialView(empty)));
    EXPECT_EQ(Kinds::Param::Which(*g.param), 1);
    EXPECT_FALSE(reader->DeSerializeValue(empty));
    EXPECT_EQ(Kinds::Param::Which(*g.param), 0);
}

} // namespace
} // namespace Velmo::Tests

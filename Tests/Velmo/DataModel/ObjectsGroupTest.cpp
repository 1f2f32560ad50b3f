/*
 * Checks a group that holds dynamic objects under ids and presents them as one: value changes of
 * members are passed on, and their overlapping capture gestures are merged into one begin and one
 * end. The tests change or capture the members directly and watch the group's events through
 * counters, or call the group and look at the members. The second half writes the members' values
 * to a data object by id and reads them back, with a persistency policy that may leave members
 * out. Members are declared before the group in most tests, so they outlive it.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MetadataTestSupport.h"
#include "ModelObjectKinds.h"
#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/DataModel/Objects/ObjectsGroupContentSerializer.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"

namespace Velmo::Tests
{
namespace
{

using namespace DataModel;
namespace Ids = DataModel::InterfaceIds;

// Counts the notifications of an event.
struct SCounter : Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// A writable param exposed as a dynamic object.
struct SMember
{
    // The wrapper receives a plain pointer and the param stays owned by its unique_ptr. The param
    // is declared first because the wrapper's initializer uses it and because it must outlive the
    // wrapper.
    SMember() : param(Kinds::Param::Create()), object(CModelObjectWrapper().Wrap(static_cast<ICaptureParam*>(param.get()), 0)) {}
    std::unique_ptr<Objects::CCaptureParam> param;
    std::unique_ptr<Runtime::IDynamicObject> object;
};

// A group with its events counted.
struct SGroup
{
    SGroup()
    {
        group.GetValueChangedEvent().AddListener(changed);
        group.GetCaptureBeginEvent().AddListener(begun);
        group.GetCaptureEndEvent().AddListener(ended);
    }
    ~SGroup()
    {
        // The counters are declared before the group and so outlive it, yet they are detached
        // first, so that nothing the group does while being destroyed can reach them.
        group.GetValueChangedEvent().RemoveListener(changed);
        group.GetCaptureBeginEvent().RemoveListener(begun);
        group.GetCaptureEndEvent().RemoveListener(ended);
    }
    SCounter changed, begun, ended;
    CObjectsGroup group;
};

TEST(ObjectsGroup, ReportsOneGestureFromFirstBeginToLastEnd)
{
    SMember a, b;
    SGroup g;
    ASSERT_TRUE(g.group.AddObject("a", a.object.get()));
    ASSERT_TRUE(g.group.AddObject("b", b.object.get()));

    // step, then expected begins, ends and capturing state
    struct
    {
        Objects::CCaptureParam* param;
        bool begin;
        int begun, ended;
        bool capturing;
    } steps[] = {
        {a.param.get(), true, 1, 0, true},
        {b.param.get(), true, 1, 0, true},
        {a.param.get(), false, 1, 0, true},
        {b.param.get(), false, 1, 1, false},
    };
    for (const auto& step : steps)
    {
        step.begin ? step.param->BeginCapture() : step.param->EndCapture();
        EXPECT_EQ(g.begun.count, step.begun);
        EXPECT_EQ(g.ended.count, step.ended);
        EXPECT_EQ(g.group.IsCapturing(), step.capturing);
    }
}

TEST(ObjectsGroup, CapturedMembersCountWhenAddedAndRemoved)
{
    SMember a;
    SGroup g;
    a.param->BeginCapture();
    ASSERT_TRUE(g.group.AddObject("a", a.object.get()));
    // The member was captured before it joined, so joining alone starts the group's gesture, and
    // removing it ends the gesture even though the member is still captured.
    EXPECT_EQ(g.begun.count, 1);
    EXPECT_TRUE(g.group.IsCapturing());
    g.group.RemoveObject("a");
    EXPECT_EQ(g.ended.count, 1);
    EXPECT_FALSE(g.group.IsCapturing());

    // Disconnect counts captured members out and leaves them as they are.
    ASSERT_TRUE(g.group.AddObject("a", a.object.get()));
    Kinds::Param::Set(*a.param, 1);
    g.group.Disconnect();
    EXPECT_FALSE(g.group.IsCapturing());
    // One end came from RemoveObject and the second from Disconnect, which closes the group's
    // gesture but does not call EndCapture on the member.
    EXPECT_EQ(g.ended.count, 2);
    EXPECT_EQ(g.group.GetContent().Find("a"), nullptr);
    EXPECT_TRUE(a.param->IsCapturing());
    EXPECT_EQ(Kinds::Param::Which(*a.param), 1);

    // A removed member is no longer heard.
    a.param->EndCapture();
    Kinds::Param::Set(*a.param, 2);
    EXPECT_EQ(g.ended.count, 2);
    // The single change is the one made before Disconnect; the later one, to 2, no longer reaches
    // the group.
    EXPECT_EQ(g.changed.count, 1);
}

TEST(ObjectsGroup, RelaysEachMemberValueChangeOnce)
{
    SMember a, b;
    SGroup g;
    ASSERT_TRUE(g.group.AddObject("a", a.object.get()));
    ASSERT_TRUE(g.group.AddObject("b", b.object.get()));
    Kinds::Param::Set(*a.param, 1);
    Kinds::Param::Set(*b.param, 1);
    Kinds::Param::Set(*b.param, 1); // no change
    EXPECT_EQ(g.changed.count, 2);
}

TEST(ObjectsGroup, TakenIdOrNullObjectIsRefused)
{
    SMember a, b;
    SGroup g;
    ASSERT_TRUE(g.group.AddObject("a", a.object.get()));
    EXPECT_FALSE(g.group.AddObject("a", b.object.get()));
    EXPECT_FALSE(g.group.AddObject("n", nullptr));
    EXPECT_EQ(g.group.GetContent().Find("a"), a.object.get());
    EXPECT_EQ(g.group.GetContent().Find("n"), nullptr);
    // b was refused, so the group must not have subscribed to it either: changing it leaves the
    // count at 0.
    Kinds::Param::Set(*b.param, 1);
    EXPECT_EQ(g.changed.count, 0);
}

TEST(ObjectsGroup, CaptureGesturesReachEveryMemberThatOffersThem)
{
    SMember a, b;
    Runtime::CDynamicObject bare; // offers no capture
    SGroup g;
    ASSERT_TRUE(g.group.AddObject("a", a.object.get()));
    ASSERT_TRUE(g.group.AddObject("b", b.object.get()));
    ASSERT_TRUE(g.group.AddObject("x", &bare));
    g.group.BeginCapture();
    EXPECT_TRUE(a.param->IsCapturing());
    EXPECT_TRUE(b.param->IsCapturing());
    // Two members begin, but the group reports one gesture.
    EXPECT_EQ(g.begun.count, 1);
    g.group.EndCapture();
    EXPECT_FALSE(a.param->IsCapturing() || b.param->IsCapturing());
    EXPECT_EQ(g.ended.count, 1);

    CObjectsGroup onlyBare;
    ASSERT_TRUE(onlyBare.AddObject("x", &bare));
    onlyBare.BeginCapture();
    // The capturing state comes from the members. With none that can capture, BeginCapture on the
    // group has no effect on it.
    EXPECT_FALSE(onlyBare.IsCapturing());
}

TEST(ObjectsGroup, DestroyedMemberLeavesTheGroup)
{
    for (const bool captured : {false, true})
    {
        SGroup g;
        // Model params announce their destruction.
        auto* param = Kinds::Param::Create();
        // Verifies what the test depends on: the group can learn of the deletion only if the param
        // offers this notifier.
        ASSERT_NE(dynamic_cast<IDestroyNotifier*>(static_cast<Core::IConstCapture*>(param)), nullptr);
        std::unique_ptr<Runtime::IDynamicObject> object(
            CModelObjectWrapper().Wrap(static_cast<ICaptureParam*>(param), 0));
        ASSERT_TRUE(g.group.AddObject("a", object.get()));
        if (captured)
            param->BeginCapture();
        delete param;
        EXPECT_EQ(g.group.GetContent().Find("a"), nullptr);
        EXPECT_FALSE(g.group.IsCapturing());
        // Deleting a captured member has to close the gesture it opened, otherwise the group would
        // stay in capture with nobody left to end it.
        EXPECT_EQ(g.ended.count, captured ? 1 : 0);
        // The group and its gestures no longer touch the dead member.
        g.group.BeginCapture();
        g.group.Disconnect();
    }
}

// Writes the group's content under "g" of a data object.
Serialization::CMemDataObject Save(const CObjectsGroup& group, const IDataModelPersistencyPolicy* policy)
{
    Serialization::CMemDataObject stored;
    // EXPECT rather than ASSERT, since a fatal GoogleTest assertion may only be used in a function
    // returning void.
    EXPECT_TRUE(stored.WriteObject("g", CObjectsGroupContentSerializer(&group, policy)));
    return stored;
}

TEST(ObjectsGroupContent, RoundTripSkipsMembersThePolicyRefuses)
{
    Objects::CMTSharedMetadata metadata;
    // Marks the metadata as not persistent, which is what makes the policy refuse the member that
    // carries it.
    metadata.AddPersistentAttribute(false);
    STestParamObject hidden(&metadata, 0.75);
    SMember a;
    CObjectsGroup group;
    ASSERT_TRUE(group.AddObject("a", a.object.get()));
    ASSERT_TRUE(group.AddObject("hidden", &hidden.object));
    const auto* policy = &CDataModelPersistencyPolicy::GetDefault();

    Kinds::Param::Set(*a.param, 1);
    const Serialization::CMemDataObject stored = Save(group, policy);
    const std::string text = Serialization::Testing::Describe(stored);
    EXPECT_EQ(text.find("hidden\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"a"), std::string::npos) << text;

    // Both members are changed after the write so that the read can be told from no read: a must
    // return to 1, while the hidden one must stay at 0.1 and not go back to 0.75.
    Kinds::Param::Set(*a.param, 2);
    hidden.param.SetValue(0.1);
    CObjectsGroupContentDeSerializer reader(&group, policy);
    // False until a read has reached the group's entry.
    EXPECT_FALSE(reader.WasFound());
    EXPECT_TRUE(stored.ReadObject("g", reader));
    EXPECT_TRUE(reader.WasFound());
    EXPECT_EQ(Kinds::Param::Which(*a.param), 1);
    EXPECT_DOUBLE_EQ(hidden.param.GetValue(), 0.1);
}

TEST(ObjectsGroupContent, FailedMemberReadFailsTheRead)
{
    SMember a, b;
    CObjectsGroup group;
    ASSERT_TRUE(group.AddObject("a", a.object.get()));
    Kinds::Param::Set(*a.param, 1);
    const Serialization::CMemDataObject stored = Save(group, nullptr);

    // "b" joined after the write: a full stream lacks its value.
    ASSERT_TRUE(group.AddObject("b", b.object.get()));
    Kinds::Param::Set(*a.param, 2);
    Kinds::Param::Set(*b.param, 2);
    CObjectsGroupContentDeSerializer reader(&group, nullptr);
    EXPECT_FALSE(stored.ReadObject("g", reader));
    // Tells whether the group's entry was there, not whether the read succeeded: "g" exists, but
    // the value of "b" inside it does not.
    EXPECT_TRUE(reader.WasFound());
    EXPECT_EQ(Kinds::Param::Which(*a.param), 1);
    // b was set to 2 above, so 0 shows that a value missing from a full stream resets the member,
    // while a, which has a stored value, is still restored.
    EXPECT_EQ(Kinds::Param::Which(*b.param), 0);

    // A partial stream keeps what it lacks and succeeds.
    Kinds::Param::Set(*b.param, 2);
    CObjectsGroupContentDeSerializer partialReader(&group, nullptr);
    EXPECT_TRUE(Serialization::Testing::CPartialView(stored).ReadObject("g", partialReader));
    EXPECT_EQ(Kinds::Param::Which(*b.param), 2);
}

TEST(ObjectsGroupContent, MemberWithoutValueSerializerFailsTheWrite)
{
    Runtime::CDynamicObject bare;
    SMember a;
    CObjectsGroup group;
    ASSERT_TRUE(group.AddObject("a", a.object.get()));
    ASSERT_TRUE(group.AddObject("x", &bare));
    Serialization::CMemDataObject stored;
    // Serialize is called directly instead of through Save, so the members lie at the top level of
    // the stream, where "a" is looked up next.
    EXPECT_FALSE(CObjectsGroupContentSerializer(&group, nullptr).Serialize(stored));
    EXPECT_TRUE(stored.HasValue("a")); // the others are still written
}

} // namespace
} // namespace Velmo::Tests

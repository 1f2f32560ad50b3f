/*
 * Checks snapshots that share unchanged values with a base, and the difference objects that lead
 * from one snapshot to another. A value equal to the base's reuses its entry and raises that
 * entry's count; a different one gets its own entry and ends IsUnchanged. ComputeDifferences is
 * called on the starting snapshot with the target as argument, and one of the two must be the
 * other's base. The last test covers the attribute wrappers, which bind a stream to a single name.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Velmo/Core/Command.h"
#include "Velmo/Serialization/DataStreamAttribute.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace {

using namespace Velmo::Serialization;

// Writes whatever the function writes; stands for a model object serializing itself.
class CWriter : public ISerialize
{
public:
    explicit CWriter(std::function<void(IWriteDataStream&)> write) : m_write(std::move(write)) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        m_write(stream);
        return true;
    }

private:
    std::function<void(IWriteDataStream&)> m_write;
};

class CReader : public IDeSerialize
{
public:
    explicit CReader(std::function<bool(const IReadDataStream&)> read) : m_read(std::move(read)) {}
    bool DeSerialize(const IReadDataStream& stream) override { return m_read(stream); }

private:
    std::function<bool(const IReadDataStream&)> m_read;
};

// A missing name or a value of another type gives the fallback, provided a failed ReadInt leaves
// its target alone.
int ReadIntOr(const IReadDataStream& stream, const char* name, int fallback)
{
    int value = fallback;
    stream.ReadInt(name, &value);
    return value;
}

// A model state: two numbers, a text and a nested group of two values.
void WriteState(IWriteDataStream& stream, int a, int nested)
{
    // Only a and nested vary between calls; the other values stay equal, so a test decides exactly
    // which entries can be shared.
    stream.WriteInt("a", a);
    stream.WriteDouble("b", 0.5);
    stream.WriteString("label", "gain");
    stream.WriteObject("group", CWriter([nested](IWriteDataStream& group) {
        group.WriteInt("x", nested);
        group.WriteInt("y", 2);
    }));
}

TEST(IncrementalMemDataObjectTest, EqualValuesAreSharedWithTheBase)
{
    CIncrementalMemDataObject base(nullptr);
    WriteState(base, 1, 1);
    EXPECT_FALSE(base.IsUnchanged()) << "a snapshot without a base is never unchanged";

    CIncrementalMemDataObject same(&base, false, nullptr);
    WriteState(same, 1, 1);
    EXPECT_TRUE(same.IsUnchanged());
    // Sharing is checked by pointer, not by value. The count of 2 stands for base and same, and is
    // tested before changed takes a further reference.
    for (const char* name : {"a", "b", "label", "group"})
    {
        EXPECT_EQ(same.GetEntry(name), base.GetEntry(name)) << name;
        EXPECT_EQ(base.GetEntry(name)->count, 2) << name;
    }

    CIncrementalMemDataObject changed(&base, false, nullptr);
    WriteState(changed, 1, 9);
    EXPECT_FALSE(changed.IsUnchanged());
    EXPECT_EQ(changed.GetEntry("a"), base.GetEntry("a"));
    // One changed value inside makes the whole group a new entry, which still reads complete: x =
    // 9 and the y = 2 that did not change.
    EXPECT_NE(changed.GetEntry("group"), base.GetEntry("group"));
    CReader group([](const IReadDataStream& s) { return ReadIntOr(s, "x", 0) == 9 && ReadIntOr(s, "y", 0) == 2; });
    EXPECT_TRUE(changed.ReadObject("group", group));

    // After the reset, the next write that differs from the base, 2 against 1, marks the snapshot
    // as changed again.
    changed.ResetUnchanged();
    EXPECT_TRUE(changed.IsUnchanged());
    changed.WriteInt("a", 2);
    EXPECT_FALSE(changed.IsUnchanged());
}

TEST(IncrementalMemDataObjectTest, ReadsAreStrictByType)
{
    CIncrementalMemDataObject data(nullptr);
    data.WriteInt("n", 5);
    data.WriteString("null", nullptr);
    int i = 0;
    double d = 0;
    // A non-null start value proves that ReadString itself stored the null.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_FALSE(data.ReadDouble("n", &d));
    EXPECT_TRUE(data.ReadInt("n", &i));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(data.ReadString("null", &text));
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(data.WriteInt("", 1));
    EXPECT_FALSE(data.HasValue(""));

    const unsigned char block[3] = {1, 2, 3};
    data.WriteBinary("block", block, sizeof(block));
    std::uint64_t size = 0;
    // A null target only asks for the size. Otherwise size holds the room on entry and the needed
    // size on return, even on failure: room for 2 against 3 needed fails and reports 3.
    EXPECT_TRUE(data.CopyBinary("block", nullptr, &size));
    EXPECT_EQ(size, 3u);
    unsigned char small[2];
    size = sizeof(small);
    EXPECT_FALSE(data.CopyBinary("block", small, &size));
    EXPECT_EQ(size, 3u);
}

TEST(IncrementalMemDataObjectTest, RemovingOrClearingASnapshotLeavesTheBaseReadable)
{
    CIncrementalMemDataObject base(nullptr);
    WriteState(base, 3, 4);
    {
        CIncrementalMemDataObject snapshot(&base, false, nullptr);
        WriteState(snapshot, 3, 4);
        EXPECT_TRUE(snapshot.IsUnchanged());
        // Remove gives up the snapshot's reference, taking the count of a from 2 to 1; the entry
        // itself stays with the base.
        snapshot.Remove("a");
        EXPECT_FALSE(snapshot.IsUnchanged()) << "a snapshot that lost a value differs from its base";
        EXPECT_EQ(base.GetEntry("a")->count, 1);
        snapshot.Clear();
        EXPECT_FALSE(snapshot.IsUnchanged());
    }
    EXPECT_EQ(ReadIntOr(base, "a", 0), 3);
    CReader group([](const IReadDataStream& s) { return ReadIntOr(s, "x", 0) == 4; });
    EXPECT_TRUE(base.ReadObject("group", group));
}

TEST(IncrementalMemDataObjectTest, SharedEntriesAnnounceEveryCountChange)
{
    CIncrementalMemDataObject base(nullptr);
    base.WriteInt("a", 1);
    struct CCounter
    {
        void OnChange() { ++changes; }
        int changes = 0;
    } counter;
    Velmo::Core::TCommand<CCounter> listener(&counter, &CCounter::OnChange);
    // The listener is added once the base has its reference, so only the snapshot is counted:
    // sharing takes the entry from 1 to 2, the end of the block back to 1.
    base.GetEntry("a")->AddListener(listener);
    {
        CIncrementalMemDataObject snapshot(&base, false, nullptr);
        snapshot.WriteInt("a", 1);
        EXPECT_EQ(counter.changes, 1);
    }
    EXPECT_EQ(counter.changes, 2);
    // The listener is destroyed before the base, so it must be removed first, or the release of
    // the entry could call a dead object.
    base.GetEntry("a")->RemoveListener(listener);
}

TEST(IncrementalMemDataObjectTest, DifferencesHoldOnlyTheChangedValueAndArePartial)
{
    CIncrementalMemDataObject base(nullptr);
    WriteState(base, 1, 1);
    CIncrementalMemDataObject next(&base, false, nullptr);
    WriteState(next, 2, 1);

    // Undo direction: from the new snapshot back to its base.
    CIncrementalMemDataObject undo(nullptr);
    // The target supplies the values: this result holds base's a = 1, and the redo below holds
    // next's 2. b, label and group are shared and left out, which is what makes the result
    // partial.
    ASSERT_TRUE(next.ComputeDifferences(base, undo));
    EXPECT_TRUE(undo.IsPartial());
    EXPECT_EQ(undo.GetCount(), 1);
    EXPECT_EQ(ReadIntOr(undo, "a", 0), 1);

    CIncrementalMemDataObject redo(nullptr);
    ASSERT_TRUE(base.ComputeDifferences(next, redo));
    EXPECT_EQ(ReadIntOr(redo, "a", 0), 2);
    EXPECT_EQ(redo.GetEntry("a"), next.GetEntry("a")) << "differences share the values";
}

TEST(IncrementalMemDataObjectTest, DifferencesOfNestedObjectsHoldOnlyTheirChangedValues)
{
    CIncrementalMemDataObject base(nullptr);
    WriteState(base, 1, 1);
    CIncrementalMemDataObject next(&base, false, nullptr);
    WriteState(next, 1, 5);

    CIncrementalMemDataObject redo(nullptr);
    ASSERT_TRUE(base.ComputeDifferences(next, redo));
    EXPECT_TRUE(redo.IsPartial());
    EXPECT_EQ(redo.GetCount(), 1);
    int count = 0;
    CReader group([&](const IReadDataStream& s) {
        count = dynamic_cast<const CIncrementalMemDataObject&>(s).GetCount();
        return s.IsPartial() && ReadIntOr(s, "x", 0) == 5;
    });
    // The same rule holds one level down: the group carries x = 5 but not the equal y = 2, and is
    // partial itself.
    EXPECT_TRUE(redo.ReadObject("group", group));
    EXPECT_EQ(count, 1);
}

TEST(IncrementalMemDataObjectTest, DifferencesMarkRemovedValuesSoThatUndoCanDeleteThem)
{
    CIncrementalMemDataObject base(nullptr);
    base.WriteInt("kept", 1);
    base.WriteInt("old", 2);
    CIncrementalMemDataObject next(&base, false, nullptr);
    next.WriteInt("kept", 1);
    next.WriteInt("added", 3);

    // Undo (next -> base): "added" must go, "old" comes back.
    CIncrementalMemDataObject undo(nullptr);
    // The marker is needed because a name missing from a partial stream means unchanged: kept is
    // merely left out, whereas added must be deleted.
    ASSERT_TRUE(next.ComputeDifferences(base, undo));
    EXPECT_TRUE(undo.IsRemoved("added"));
    EXPECT_FALSE(undo.IsRemoved("old"));
    EXPECT_EQ(ReadIntOr(undo, "old", 0), 2);
    EXPECT_FALSE(undo.HasValue("kept"));
    int value = 0;
    EXPECT_FALSE(undo.ReadInt("added", &value)) << "a removal marker holds no value";

    // Redo (base -> next): "old" must go, "added" comes back.
    CIncrementalMemDataObject redo(nullptr);
    ASSERT_TRUE(base.ComputeDifferences(next, redo));
    EXPECT_TRUE(redo.IsRemoved("old"));
    EXPECT_EQ(ReadIntOr(redo, "added", 0), 3);
}

TEST(IncrementalMemDataObjectTest, NestedObjectThatLostValuesIsNotSharedWithItsBase)
{
    CIncrementalMemDataObject base(nullptr);
    base.WriteObject("group", CWriter([](IWriteDataStream& g) {
        g.WriteInt("x", 1);
        g.WriteInt("y", 2);
    }));
    CIncrementalMemDataObject next(&base, false, nullptr);
    // The one value written here equals the base's, so comparing written values alone would call
    // the group unchanged; the missing y has to count as a change.
    next.WriteObject("group", CWriter([](IWriteDataStream& g) { g.WriteInt("x", 1); }));
    EXPECT_FALSE(next.IsUnchanged());
    ASSERT_NE(next.GetEntry("group"), base.GetEntry("group"));
    CReader noY([](const IReadDataStream& s) {
        int y = 0;
        return !s.ReadInt("y", &y);
    });
    EXPECT_TRUE(next.ReadObject("group", noY));

    CIncrementalMemDataObject undo(nullptr);
    ASSERT_TRUE(next.ComputeDifferences(base, undo));
    CReader restoresY([](const IReadDataStream& s) { return ReadIntOr(s, "y", 0) == 2; });
    EXPECT_TRUE(undo.ReadObject("group", restoresY));
}

TEST(IncrementalMemDataObjectTest, DifferencesNeedOneSnapshotToBeTheOthersBase)
{
    CIncrementalMemDataObject first(nullptr);
    CIncrementalMemDataObject second(nullptr);
    first.WriteInt("a", 1);
    second.WriteInt("a", 2);
    CIncrementalMemDataObject result(nullptr);
    // An earlier entry shows that a refused call leaves the result as it was: still one value and
    // not partial.
    result.WriteInt("before", 1);
    EXPECT_FALSE(first.ComputeDifferences(second, result));
    EXPECT_EQ(result.GetCount(), 1);
    EXPECT_FALSE(result.IsPartial());

    // Setting the base afterwards is enough to make the pair comparable; 2 differs from 1, so
    // second counts as changed.
    second.SetBase(&first);
    EXPECT_FALSE(second.IsUnchanged());
    EXPECT_TRUE(first.ComputeDifferences(second, result));
    EXPECT_FALSE(result.IsPartial()) << "nothing was shared, nothing left out";
}

TEST(DataStreamAttributeTest, NamedAttributeForwardsAndEmptyNameHandsOverTheWholeStream)
{
    CMemDataObject data;
    CWriteDataStreamAttribute writeA(data, "a");
    EXPECT_TRUE(writeA.WriteInt(7));
    // With the empty name the object writes its values directly into data, so b lands beside a
    // rather than in a nested object.
    CWriteDataStreamAttribute whole(data, "");
    EXPECT_TRUE(whole.WriteObject(CWriter([](IWriteDataStream& s) { s.WriteInt("b", 8); })));

    CReadDataStreamAttribute readA(data, "a");
    int value = 0;
    EXPECT_TRUE(readA.ReadInt(&value));
    EXPECT_EQ(value, 7);
    double asDouble = 0;
    EXPECT_FALSE(readA.ReadDouble(&asDouble));

    CReadDataStreamAttribute all(data, "");
    bool sawWholeStream = false;
    CReader reader([&](const IReadDataStream& s) {
        // The address comparison shows that the reader gets data itself, neither a copy nor a
        // nested stream.
        sawWholeStream = &s == &data && ReadIntOr(s, "b", 0) == 8;
        return true;
    });
    EXPECT_TRUE(all.ReadObject(reader));
    EXPECT_TRUE(sawWholeStream);
    EXPECT_EQ(all.IsPartial(), data.IsPartial());
}

} // namespace

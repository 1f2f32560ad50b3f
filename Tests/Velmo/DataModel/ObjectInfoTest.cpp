/*
 * Checks the descriptors of model objects: the common name, comment and metadata, the variants
 * that add a default text or a default property value, and the empty property value itself. The
 * tests apply setters and copies, then read the result back through the getters, while a
 * notification counter shows how many change events were sent and a shared counter of living
 * metadata objects shows clones and releases. A text may be unset, which getters report as "" but
 * IsEqual tells apart. Copying a descriptor onto itself, or setting its own text or value again,
 * has to leave the content intact.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "DescriptorTestSupport.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Runtime/ObjectsFactory.h"

using namespace Velmo;
using namespace Velmo::DataModel;
using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CFakeMetadata;
using Velmo::Tests::CNotificationCounter;
using Velmo::Tests::TagOf;

namespace
{

// A custom-property value of another kind than the empty one.
class COtherValue : public IDynamicPropertyValue
{
public:
    // The tests recognise this kind by its type id, which a clone at another address reports as
    // well.
    static constexpr char ClassId[] = "{0B7E2A51-6C1D-4E55-9A0E-2F4C7D9A1B11}";
    const void* GetInterface(const char*) const override { return nullptr; }
    void* GetInterface(const char*) override { return nullptr; }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    // The caller owns the new object.
    IDynamicPropertyValue* Clone() const override { return new COtherValue(); }
    // False even for itself or a clone, so tests compare type ids when they want to know whether
    // such a value was carried over.
    bool IsEqual(const IDynamicPropertyValue& other) const override { return false; }
};

// Long enough that a read of released text would not go unnoticed.
const std::string kLongName(200, 'n');
// Differs from the long name in both letter and length, so a mix-up of the two texts would fail a
// comparison.
const std::string kLongComment(150, 'c');

} // namespace

// The comparison is not symmetric. The left side uses its stored texts, and an unset one makes the
// result false; the right side is read through its getters, where unset looks like "". So "x" with
// comment "" equals "x" with an unset comment, but swapping the two gives false.
TEST(ObjectInfo, IsEqualComparesStoredTextsAndUnsetEqualsNothing)
{
    struct Case
    {
        const char* name;
        const char* comment;
        const char* otherName;
        const char* otherComment;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false},
        {nullptr, "c", "", "c", false},
        {"x", nullptr, "x", nullptr, false},
        {"x", "", "x", nullptr, true}, // the other's unset comment reads as ""
        {"", "", nullptr, nullptr, true},
        {"x", "c", "x", "c", true},
        {"x", "c", "X", "c", false},
        {"x", "c", "x", "c ", false},
    };
    for (const Case& c : cases)
    {
        const CObjectInfo info(c.name, c.comment);
        const CObjectInfo other(c.otherName, c.otherComment);
        EXPECT_EQ(info.IsEqual(other), c.expected)
            << (c.name ? c.name : "null") << "/" << (c.comment ? c.comment : "null") << " vs "
            << (c.otherName ? c.otherName : "null") << "/" << (c.otherComment ? c.otherComment : "null");
    }
}

TEST(ObjectInfo, ConstructorsKeepOrNormalizeUnsetTexts)
{
    const CObjectInfo unset;
    EXPECT_STREQ(unset.GetName(), "");
    EXPECT_STREQ(unset.GetComment(), "");
    EXPECT_EQ(unset.GetMetadata(), nullptr);

    // A copy keeps the stored texts: still unset, still equal to nothing.
    const CObjectInfo copy(unset);
    // Even the same object is unequal to itself while its texts are unset.
    EXPECT_FALSE(copy.IsEqual(copy));

    // Built through the interface, the texts become "".
    const CObjectInfo fromInterface(static_cast<const IConstObjectInfo&>(unset));
    EXPECT_TRUE(fromInterface.IsEqual(fromInterface));
    // True only in this direction; with the unset object on the left the answer would be false.
    EXPECT_TRUE(fromInterface.IsEqual(unset));
}

TEST(ObjectInfo, SettersAndCopiesNotifyOnceEach)
{
    // Declared before the metadata, which keeps reporting to this counter until it is destroyed.
    int alive = 0;
    const CFakeMetadata metadata("meta", alive);
    const CObjectInfo source("source", "from", &metadata);

    struct Case
    {
        const char* action;
        std::function<void(CObjectInfo&)> apply;
        const char* name;
        const char* comment;
        const char* metadataTag;
    };
    // Each row starts from "name", "c" and no metadata, and lists the full state expected
    // afterwards. Setting a text it already has still notifies, and CopyFrom replaces two texts
    // and the metadata with a single event.
    const Case cases[] = {
        {"SetName", [](CObjectInfo& i) { i.SetName("n"); }, "n", "c", "<none>"},
        {"SetName, same text", [](CObjectInfo& i) { i.SetName("name"); }, "name", "c", "<none>"},
        {"SetName(null)", [](CObjectInfo& i) { i.SetName(nullptr); }, "", "c", "<none>"},
        {"SetComment, same text", [](CObjectInfo& i) { i.SetComment("c"); }, "name", "c", "<none>"},
        {"SetMetadata", [&](CObjectInfo& i) { i.SetMetadata(&metadata); }, "name", "c", "meta"},
        {"SetMetadata(null)", [](CObjectInfo& i) { i.SetMetadata(nullptr); }, "name", "c", "<none>"},
        {"TakeMetadata", [&](CObjectInfo& i) { i.TakeMetadata(&metadata, 0); }, "name", "c", "meta"},
        {"CopyFrom", [&](CObjectInfo& i) { i.CopyFrom(&source); }, "source", "from", "meta"},
        {"Assign", [&](CObjectInfo& i) { i.Assign(&source); }, "source", "from", "meta"},
        {"operator=", [&](CObjectInfo& i) { i = source; }, "source", "from", "meta"},
        {"SetNames leaves the metadata", [&](CObjectInfo& i) { i.SetNames(source); }, "source", "from", "<none>"},
    };
    for (const Case& c : cases)
    {
        CObjectInfo info("name", "c");
        // Attached after construction, so that it counts nothing but the action of the row.
        CNotificationCounter counter(info.GetInfoChangedEvent());
        c.apply(info);
        EXPECT_EQ(counter.count, 1) << c.action;
        EXPECT_STREQ(info.GetName(), c.name) << c.action;
        EXPECT_STREQ(info.GetComment(), c.comment) << c.action;
        EXPECT_EQ(TagOf(info.GetMetadata()), c.metadataTag) << c.action;
    }
}

TEST(ObjectInfo, MetadataIsClonedOwnedAndReleased)
{
    int alive = 0;
    CFakeMetadata metadata("meta", alive);
    {
        CObjectInfo info("n", "c", &metadata);
        // The object on the stack makes 1 and the clone held by info makes 2. The copy below adds
        // a clone of its own for 3, and copying from a descriptor without metadata releases that
        // one again.
        EXPECT_EQ(alive, 2);
        EXPECT_NE(info.GetMetadata(), &metadata);

        CObjectInfo copy(info);
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(TagOf(copy.GetMetadata()), "meta");

        const CObjectInfo withoutMetadata;
        copy.CopyFrom(static_cast<const IConstObjectInfo*>(&withoutMetadata));
        EXPECT_EQ(copy.GetMetadata(), nullptr);
        EXPECT_EQ(alive, 2);

        // Handed over without ownership: kept as is and never destroyed.
        info.TakeMetadata(&metadata, 0);
        EXPECT_EQ(info.GetMetadata(), &metadata);
        // The clone that info held has been released, leaving only the stack object, to which info
        // now merely points.
        EXPECT_EQ(alive, 1);

        // Handed over with ownership; the same pointer again is not destroyed.
        info.TakeMetadata(new CFakeMetadata("taken", alive), 1);
        // Releasing the old pointer before comparing it with the new one would leave info holding
        // a destroyed object.
        info.TakeMetadata(info.GetMetadata(), 1);
        EXPECT_EQ(TagOf(info.GetMetadata()), "taken");
        EXPECT_EQ(alive, 2);
    }
    // The owned "taken" object went with info; the one left is the local metadata.
    EXPECT_EQ(alive, 1);
}

TEST(ObjectInfo, CopyOntoItselfAndOwnTextsKeepEverything)
{
    int alive = 0;
    const CFakeMetadata metadata("meta", alive);
    CObjectInfo info(kLongName.c_str(), kLongComment.c_str(), &metadata);
    CObjectInfo& same = info;

    // The setter steps pass pointers into the object's own storage, so the new text or clone must
    // be made before the old one is released. The steps run one after another on the same object,
    // so damage done by one also shows in those that follow.
    const std::function<void()> steps[] = {
        [&] { info.CopyFrom(&same); },
        [&] { info.Assign(&same); },
        [&] { info = same; },
        [&] { info.SetNames(same); },
        [&] { info.SetName(info.GetName()); },
        [&] { info.SetComment(info.GetComment()); },
        [&] { info.SetMetadata(info.GetMetadata()); },
    };
    for (const auto& step : steps)
    {
        step();
        EXPECT_EQ(info.GetName(), kLongName);
        EXPECT_EQ(info.GetComment(), kLongComment);
        EXPECT_EQ(TagOf(info.GetMetadata()), "meta");
    }
    // The local metadata and one clone remain after seven steps, so no step has leaked a clone or
    // dropped one without a replacement.
    EXPECT_EQ(alive, 2);
}

TEST(StringInfo, DefaultTextCopiesAndEvents)
{
    // Declared first: the copy of the metadata held by `info` outlives the
    // objects below and reports its destruction into this counter.
    int alive = 0;
    CStringInfo info;
    EXPECT_STREQ(info.GetDefaultValue(), "");

    CNotificationCounter counter(info.GetInfoChangedEvent());
    info.SetDefaultValue("text");
    info.SetDefaultValue("text");
    // The second call sets the same text and is announced all the same.
    EXPECT_EQ(counter.count, 2);

    const CFakeMetadata metadata("meta", alive);
    const CStringInfo source("name", "comment", "default", &metadata);
    counter.count = 0;
    info.CopyFrom(&source);
    // Name, comment, default text and metadata are all replaced, but listeners hear of it once.
    EXPECT_EQ(counter.count, 1);
    EXPECT_STREQ(info.GetName(), "name");
    EXPECT_STREQ(info.GetComment(), "comment");
    EXPECT_STREQ(info.GetDefaultValue(), "default");
    EXPECT_EQ(TagOf(info.GetMetadata()), "meta");

    // Copies keep unset texts unset; through the interface they become "".
    const CStringInfo unset;
    // The left side is a true copy with unset texts, so it equals nothing; on the next line the
    // left side was read through the interface and holds "" instead.
    EXPECT_FALSE(CStringInfo(unset).IsEqual(unset));
    EXPECT_TRUE(CStringInfo(static_cast<const IConstStringInfo&>(unset)).IsEqual(unset));
    EXPECT_STREQ(CStringInfo(source).GetDefaultValue(), "default");
}

TEST(StringInfo, CopyOntoItselfAndOwnDefaultKeepEverything)
{
    CStringInfo info(kLongName.c_str(), kLongComment.c_str(), kLongComment.c_str());
    const CStringInfo& same = info;
    info.CopyFrom(&same);
    info.Set(&same);
    // The argument points into the text being replaced, so it must be copied before that text is
    // released.
    info.SetDefaultValue(info.GetDefaultValue());
    EXPECT_EQ(info.GetName(), kLongName);
    EXPECT_EQ(info.GetDefaultValue(), kLongComment);
}

TEST(EmptyDynamicPropertyValue, EqualOnlyToEmptyValues)
{
    const CEmptyDynamicPropertyValue empty;
    const CEmptyDynamicPropertyValue otherEmpty;
    const COtherValue other;
    EXPECT_TRUE(empty.IsEqual(otherEmpty));
    EXPECT_TRUE(empty.IsEqual(empty));
    EXPECT_FALSE(empty.IsEqual(other));

    EXPECT_EQ(empty.GetInterface(CEmptyDynamicPropertyValue::ClassId), &empty);
    // Only the class id is answered, with the object's own address. The id of the interface it
    // implements gives null, as does a null id.
    EXPECT_EQ(empty.GetInterface(IDynamicPropertyValue::InterfaceId), nullptr);
    EXPECT_EQ(empty.GetInterface(nullptr), nullptr);
    // Spelled out rather than compared with ClassId, so that changing the constant makes this test
    // fail.
    EXPECT_STREQ(empty.GetTypeId(), "{161949FE-1A10-44e5-80F6-0B946CA65F5B}");

    std::unique_ptr<IDynamicPropertyValue> clone(empty.Clone());
    EXPECT_TRUE(clone->IsEqual(empty));
}

TEST(EmptyDynamicPropertyValue, RegistryRecreatesItByClassId)
{
    // The result is an untyped pointer to the interface asked for, so the cast below must name
    // that same interface.
    void* created = Runtime::CreateObject(CEmptyDynamicPropertyValue::ClassId, IDynamicPropertyValue::InterfaceId);
    ASSERT_NE(created, nullptr);
    std::unique_ptr<IDynamicPropertyValue> value(static_cast<IDynamicPropertyValue*>(created));
    EXPECT_STREQ(value->GetTypeId(), CEmptyDynamicPropertyValue::ClassId);

    // The class is known here, but it does not offer the function interface, so nothing is
    // returned.
    EXPECT_EQ(Runtime::CreateObject(CEmptyDynamicPropertyValue::ClassId, Math::IFunction::InterfaceId), nullptr);
}

TEST(CustomPropertyInfo, DefaultValueIsEmptyAndClonedOnEveryCopy)
{
    CCustomPropertyInfo info("prop", "comment");
    EXPECT_TRUE(info.GetDefaultValue().IsEqual(CEmptyDynamicPropertyValue()));

    CNotificationCounter counter(info.GetInfoChangedEvent());
    const COtherValue other;
    info.SetDefaultValue(other);
    EXPECT_EQ(counter.count, 1);
    // The descriptor keeps a clone, so its default does not depend on the lifetime of the local
    // value.
    EXPECT_NE(&info.GetDefaultValue(), &other);
    EXPECT_STREQ(info.GetDefaultValue().GetTypeId(), COtherValue::ClassId);

    // The own default as new value: cloned before the old one is released.
    info.SetDefaultValue(info.GetDefaultValue());
    EXPECT_EQ(counter.count, 2);
    EXPECT_STREQ(info.GetDefaultValue().GetTypeId(), COtherValue::ClassId);

    const CCustomPropertyInfo copy(static_cast<const IConstCustomPropertyInfo&>(info));
    EXPECT_STREQ(copy.GetDefaultValue().GetTypeId(), COtherValue::ClassId);
    EXPECT_NE(&copy.GetDefaultValue(), &info.GetDefaultValue());
    EXPECT_STREQ(copy.GetName(), "prop");

    CCustomPropertyInfo target;
    CNotificationCounter targetCounter(target.GetInfoChangedEvent());
    target.CopyFrom(&info);
    target.CopyFrom(&target);
    // One event for each CopyFrom: the copy onto itself also notifies, and the checks below show
    // that it keeps the content.
    EXPECT_EQ(targetCounter.count, 2);
    EXPECT_STREQ(target.GetComment(), "comment");
    EXPECT_STREQ(target.GetDefaultValue().GetTypeId(), COtherValue::ClassId);
}

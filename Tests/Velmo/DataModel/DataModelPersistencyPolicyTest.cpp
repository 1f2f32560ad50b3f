/*
 * Checks how the default persistency policy decides, from the stream's context and a parameter's
 * metadata, whether a value or a metadata entry is saved and restored. The two helpers that search
 * context lists are tested first, since the policy rows further down use the same list notation.
 * Each table row then builds its own descriptor and context, and the policy is asked the save and
 * the restore question separately. The remaining tests cover the lock flag's own entry, the
 * attribute queries and write access to the lock.
 */
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "MetadataTestSupport.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/ObjectInfo.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::CDataModelPersistencyPolicy;
using DataModel::Objects::CMTSharedMetadata;
using DataModel::Objects::CParamInfo;

// Items are compared as a whole, because a plain substring search would find "Undo" inside "UndoX"
// and "XUndo". A null word or a null list gives false.
TEST(PersistencyPolicy, IsInListMatchesWholeItemsOnly)
{
    const struct
    {
        const char* word;
        const char* list;
        bool expected;
    } cases[] = {
        {"Undo", "Undo", true},
        {"Undo", "Preset;Undo", true},
        {"Undo", "Undo;Preset", true},
        {"Undo", "Preset; Undo", false}, // no trimming
        {"Undo", "UndoX;Preset", false},
        {"Undo", "XUndo", false},
        {"undo", "Undo", false}, // case-sensitive
        {"", "Undo;;", false},   // an empty item never matches
        {"Undo", "", false},
        {"Undo", "Und", false},
        {nullptr, "Undo", false},
        {"Undo", nullptr, false},
        {"A", "B;A;C", true},
    };
    for (const auto& c : cases)
    {
        // Building a std::string from a null pointer is undefined, so the null rows need a
        // substitute text in the trace.
        SCOPED_TRACE(std::string(c.word ? c.word : "(null)") + " in " + (c.list ? c.list : "(null)"));
        EXPECT_EQ(c.expected, DataModel::IsInList(c.word, c.list, ';'));
    }
}

// A '-' excludes a context and a '+' behaves like no prefix: "-Undo" rejects "Undo" but accepts
// "Preset", while "+Preset" accepts "Preset" and rejects "Undo". An empty list accepts nothing,
// whereas a lone "-" excludes nothing and so accepts "Preset".
TEST(PersistencyPolicy, ContextMatchesHonoursPrefixes)
{
    const struct
    {
        const char* context;
        const char* list;
        bool expected;
    } cases[] = {
        {"Undo", "Preset;Undo", true},
        {"Export", "Preset;Undo", false},
        {"Undo", "-Undo", false},
        {"Preset", "-Undo", true},
        {"Preset", "+Preset", true},
        {"Undo", "+Preset", false},
        {"Preset", "Preset;-Undo", true},
        {"Undo", "Preset;-Undo", false},
        {"Preset", "", false},
        {"Preset", "-", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.context) + " vs " + c.list);
        EXPECT_EQ(c.expected, DataModel::ContextMatches(c.context, c.list));
    }
}

// A descriptor whose metadata is built by `build`.
struct SDescriptor
{
    // The metadata is a local that is gone once the block ends, so the tests rely on the
    // descriptor not needing that object afterwards.
    explicit SDescriptor(const std::function<void(CMTSharedMetadata&)>& build)
    {
        // A null `build` becomes an empty std::function, which would throw if called. Skipping it
        // leaves a descriptor without metadata, which is a different case from metadata with no
        // attributes.
        if (build)
        {
            CMTSharedMetadata metadata;
            build(metadata);
            info.SetMetadata(&metadata);
        }
    }
    // Initialised before the constructor body runs, so the body can already attach metadata to it.
    CParamInfo info{2, 0, 1, 0, "Gain"};
};

// null: the stream has no context; "": a context without "ApplicativeContext".
std::unique_ptr<Containers::CNamedAttributes> MakeContext(const char* applicative)
{
    if (!applicative)
        return nullptr;
    auto context = std::make_unique<Containers::CNamedAttributes>();
    // The key is left out for "" instead of being stored as an empty text, so the policy meets a
    // context in which the lookup finds nothing.
    if (*applicative)
        context->SetValue("ApplicativeContext", applicative);
    return context;
}

// Adds the lock without a lock context of its own. The rows using it show that such a lock blocks
// restoring in "Preset" but not in "Undo" or without an applicative context.
void Locked(CMTSharedMetadata& m) { m.AddLockedAttribute(); }

TEST(PersistencyPolicy, SaveAndRestoreRules)
{
    const struct
    {
        const char* what;
        // Null stands for a descriptor without metadata.
        std::function<void(CMTSharedMetadata&)> build;
        // Handed to MakeContext, so null and "" are two separate cases here.
        const char* applicative;
        bool save;
        bool restore;
    } cases[] = {
        {"no metadata", nullptr, "Preset", true, true},
        {"empty metadata", [](CMTSharedMetadata&) {}, "Preset", true, true},
        {"persistent 0", [](CMTSharedMetadata& m) { m.AddPersistentAttribute(false); }, "Preset", false, false},
        {"persistent 0, no context", [](CMTSharedMetadata& m) { m.AddPersistentAttribute(false); }, nullptr, false,
         false},
        {"persistent 1", [](CMTSharedMetadata& m) { m.AddPersistentAttribute(true); }, "Preset", true, true},
        {"persistent 0.5",
         [](CMTSharedMetadata& m) { m.AddReadOnlyParamAttribute("persistent", CParamInfo(2, -1, 1, 0.5)); }, "Preset",
         true, true},
        {"persistent -1",
         [](CMTSharedMetadata& m) { m.AddReadOnlyParamAttribute("persistent", CParamInfo(2, -1, 1, -1)); }, "Preset",
         true, true},
        {"context list, Undo", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute("Preset;Undo"); }, "Undo",
         true, true},
        {"context list, Export", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute("Preset;Undo"); },
         "Export", false, false},
        {"-Undo in Undo", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute("-Undo"); }, "Undo", false,
         false},
        {"-Undo in Preset", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute("-Undo"); }, "Preset", true,
         true},
        {"+Preset", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute("+Preset"); }, "Preset", true, true},
        {"empty context list", [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute(""); }, "Preset", false,
         false},
        {"empty context list, no ApplicativeContext",
         [](CMTSharedMetadata& m) { m.AddPersistenceContextAttribute(""); }, "", true, true},
        {"locked, Preset", Locked, "Preset", true, false},
        {"locked, Undo", Locked, "Undo", true, true},
        {"locked, no context", Locked, nullptr, true, true},
        {"locked, no ApplicativeContext", Locked, "", true, true},
        {"locked in Undo;Preset, Undo",
         [](CMTSharedMetadata& m) {
             // An explicit lock context changes where the lock holds: with "Undo;Preset" restoring
             // is refused in "Undo" as well, which the plain lock allows.
             m.AddLockedAttribute();
             m.AddLockContextAttribute("Undo;Preset");
         },
         "Undo", true, false},
        {"locked in Undo;Preset, Preset",
         [](CMTSharedMetadata& m) {
             m.AddLockedAttribute();
             m.AddLockContextAttribute("Undo;Preset");
         },
         "Preset", true, false},
        {"unlocked, Preset", [](CMTSharedMetadata& m) { CMTSharedMetadata::AddLockedAttributeWithDefault(m, false); },
         "Preset", true, true},
    };
    const CDataModelPersistencyPolicy& policy = CDataModelPersistencyPolicy::GetDefault();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SDescriptor descriptor(c.build);
        auto context = MakeContext(c.applicative);
        EXPECT_EQ(c.save, policy.CanSave(context.get(), &descriptor.info));
        EXPECT_EQ(c.restore, policy.CanRestore(context.get(), &descriptor.info));
    }
    // With neither a context nor a descriptor there is no rule to apply, and the answer is yes in
    // both directions.
    EXPECT_TRUE(policy.CanSave(nullptr, nullptr));
    EXPECT_TRUE(policy.CanRestore(nullptr, nullptr));
}

// The flag's own entry follows the lock context in both directions. In "Preset", where the lock
// applies, it is neither saved nor restored, although the locked value itself is still saved
// there.
TEST(PersistencyPolicy, LockedFlagStaysOutOfItsLockContext)
{
    SDescriptor descriptor(Locked);
    // This pointer comes from the descriptor, which therefore has to stay alive until the last
    // check.
    const Runtime::INamedObjectsFactory* metadata = descriptor.info.GetMetadata();
    const CDataModelPersistencyPolicy& policy = CDataModelPersistencyPolicy::GetDefault();
    auto preset = MakeContext("Preset");
    auto undo = MakeContext("Undo");
    EXPECT_FALSE(policy.CanSaveMetadata(preset.get(), metadata, "locked"));
    EXPECT_FALSE(policy.CanRestoreMetadata(preset.get(), metadata, "locked"));
    EXPECT_TRUE(policy.CanSaveMetadata(undo.get(), metadata, "locked"));
    EXPECT_TRUE(policy.CanRestoreMetadata(undo.get(), metadata, "locked"));
    // Only the name "locked" is held back, so another attribute name passes in the same context.
    EXPECT_TRUE(policy.CanSaveMetadata(preset.get(), metadata, "persistent"));
    EXPECT_TRUE(policy.CanSaveMetadata(nullptr, metadata, "locked"));
}

// The value -1 counts as not persistent here, although the policy still saves and restores such a
// parameter in the table above. The value 0.5 is persistent for both. The private attributes
// switch all three answers at once.
TEST(PersistencyPolicy, AttributeQueries)
{
    const struct
    {
        const char* what;
        std::function<void(CMTSharedMetadata&)> build;
        bool persistent, readOnly, reference;
    } cases[] = {
        {"none", nullptr, true, false, false},
        {"private", [](CMTSharedMetadata& m) { m.AddPrivateAttributes(); }, false, true, true},
        {"persistent 0.5",
         [](CMTSharedMetadata& m) { m.AddReadOnlyParamAttribute("persistent", CParamInfo(2, -1, 1, 0.5)); }, true,
         false, false},
        {"persistent -1",
         [](CMTSharedMetadata& m) { m.AddReadOnlyParamAttribute("persistent", CParamInfo(2, -1, 1, -1)); }, false,
         false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SDescriptor descriptor(c.build);
        EXPECT_EQ(c.persistent, DataModel::IsPersistent(descriptor.info));
        EXPECT_EQ(c.readOnly, DataModel::IsReadOnly(descriptor.info));
        EXPECT_EQ(c.reference, DataModel::IsReference(descriptor.info));
    }
}

// The lock can be obtained for writing only if it was added through AddLockedAttributeWithDefault.
// Null metadata and a read-only lock both give null.
TEST(PersistencyPolicy, LockedAttributeIsWritableOnlyWhenAddedSo)
{
    EXPECT_EQ(nullptr, DataModel::GetLockedAttribute(nullptr));
    CMTSharedMetadata readOnly;
    readOnly.AddLockedAttribute();
    EXPECT_EQ(nullptr, DataModel::GetLockedAttribute(&readOnly));

    CMTSharedMetadata writable;
    CMTSharedMetadata::AddLockedAttributeWithDefault(writable, true);
    // The caller owns the returned object, so it is put into a unique_ptr at once.
    std::unique_ptr<DataModel::ICaptureParam> locked(DataModel::GetLockedAttribute(&writable));
    ASSERT_NE(nullptr, locked);
    locked->SetValue(0);
    // The lock started as true, so reading 0 from the metadata proves that the write went through
    // to the stored attribute and not to a detached copy.
    EXPECT_EQ(0, ReadParam(writable, "locked"));
}

} // namespace
} // namespace Velmo::Tests

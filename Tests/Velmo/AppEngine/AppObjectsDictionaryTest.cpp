/*
 * Pins down who owns the objects in a dictionary of named entries: when one is destroyed, when it
 * is handed back, and what is logged or announced on the way. Objects that count their own
 * destruction and a listener that collects entry names turn this into plain numbers and strings to
 * compare. Each test declares the counter, and the log where there is one, before the dictionary,
 * so that both outlive it while it destroys what it still holds. Parents in a chain come before
 * their children for the same reason.
 */
#include "Velmo/AppEngine/AppObjectsDictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Velmo/CoreUtilities/MemMessageLog.h"

using Velmo::AppEngine::CAppObjectsDictionary;
using Velmo::CoreUtilities::CMemMessageLog;
using Velmo::Runtime::CDynamicObject;
using Velmo::Runtime::IConstDynamicObjectsDictionary;
using Velmo::Runtime::IDynamicObject;

namespace {

// Counts its destruction in an int of the test, so ownership can be checked without touching an
// object that may be gone. The int is only pointed to and must outlive the object.
class CCountedObject : public CDynamicObject
{
public:
    explicit CCountedObject(int* destroyed) : m_destroyed(destroyed) {}
    ~CCountedObject() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

// Appends each announced name and a ';', so that one string shows both which entries were
// announced and in what order.
class CCountingCommand : public Velmo::Core::TIArgCommand<IConstDynamicObjectsDictionary::Entry&>
{
public:
    void Execute(IConstDynamicObjectsDictionary::Entry& entry) override { names += std::string(entry.name) + ";"; }
    std::string names;
};

} // namespace

TEST(AppObjectsDictionary, RefusedIdsAreReported)
{
    struct Case
    {
        const char* label;
        const char* id;
        const char* message;
    };
    const Case cases[] = {
        {"id already present", "Gain", "'Gain' : this object identifier already exists, use another identifier."},
        {"empty id", "", "'' : this object identifier already exists, use another identifier."},
        {"null id", nullptr, "'' : this object identifier already exists, use another identifier."},
    };
    // Every case gets a fresh counter, log and dictionary, so the one message and the one
    // destruction belong to the refused Add. The first object is still held, or the count would be
    // 2.
    for (const Case& c : cases)
    {
        int destroyed = 0;
        CMemMessageLog log;
        CAppObjectsDictionary dictionary(&log);
        ASSERT_TRUE(dictionary.Add("Gain", new CCountedObject(&destroyed), 1));
        EXPECT_TRUE(log.GetEntries().empty());

        EXPECT_FALSE(dictionary.Add(c.id, new CCountedObject(&destroyed), 1)) << c.label;
        EXPECT_EQ(destroyed, 1) << c.label << ": the refused object is destroyed at once";
        ASSERT_EQ(log.GetEntries().size(), 1u) << c.label;
        EXPECT_EQ(std::string(log.GetEntries()[0].text.GetCString()), c.message) << c.label;
        EXPECT_EQ(log.GetEntries()[0].type, 0) << c.label;
        EXPECT_EQ(log.GetEntries()[0].level, 0u) << c.label;
    }
}

TEST(AppObjectsDictionary, WithoutALogARefusalIsSilent)
{
    int destroyed = 0;
    CMemMessageLog log;
    CAppObjectsDictionary dictionary(&log);
    // The setter returns the log it replaces: &log here, and null when the log is put back at the
    // end.
    EXPECT_EQ(dictionary.SetMessageLog(nullptr), &log);
    EXPECT_EQ(dictionary.GetMessageLog(), nullptr);
    EXPECT_TRUE(dictionary.Add("a", new CCountedObject(&destroyed), 1));
    EXPECT_FALSE(dictionary.Add("a", new CCountedObject(&destroyed), 1));
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(log.GetEntries().empty());
    EXPECT_EQ(dictionary.SetMessageLog(&log), nullptr);
}

TEST(AppObjectsDictionary, ForwardsToItsDictionary)
{
    int destroyed = 0;
    CCountingCommand added;
    CCountingCommand removed;
    CAppObjectsDictionary dictionary(nullptr);
    dictionary.GetObjectAddedEvent().AddListener(added);
    dictionary.GetObjectRemovedEvent().AddListener(removed);

    auto* kept = new CCountedObject(&destroyed);
    dictionary.Add("kept", kept, 1);
    dictionary.Add("removed", new CCountedObject(&destroyed), 1);
    dictionary.Add("detached", new CCountedObject(&destroyed), 1);
    EXPECT_EQ(dictionary.Find("kept"), kept);

    dictionary.Remove("removed");
    EXPECT_EQ(destroyed, 1);
    int ownership = 0;
    // Detach gives the object up alive, along with the ownership value passed to Add. The
    // unique_ptr now holds it, so Clear brings the counter to 2 and not 3.
    std::unique_ptr<IDynamicObject> detached(dictionary.Detach("detached", ownership));
    EXPECT_EQ(ownership, 1);
    EXPECT_NE(detached, nullptr);

    std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> names(dictionary.CreateNamesIterator());
    names->Begin();
    ASSERT_FALSE(names->IsAtEnd());
    EXPECT_STREQ(names->GetValue(), "kept");
    names->Next();
    EXPECT_TRUE(names->IsAtEnd());

    dictionary.Clear();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(added.names, "kept;removed;detached;");
    // Remove, Detach and Clear all raise the same event, so the names stand in the order of those
    // three calls.
    EXPECT_EQ(removed.names, "removed;detached;kept;");
}

// Lookups fall back through the parents; adding, removing, iterating and the events stay
// with the dictionary's own entries, whose ids may shadow a parent's.
TEST(AppObjectsDictionary, LookupsFallBackToTheParentChain)
{
    int destroyed = 0;
    CMemMessageLog log;
    CAppObjectsDictionary grandparent(nullptr);
    CAppObjectsDictionary parent(nullptr, &grandparent);
    // Only the child has a log, so a refusal caused by a parent's id would show up in it.
    CAppObjectsDictionary child(&log, &parent);
    EXPECT_EQ(child.GetParent(), &parent);
    auto* top = new CCountedObject(&destroyed);
    auto* inherited = new CCountedObject(&destroyed);
    auto* shadowed = new CCountedObject(&destroyed);
    auto* own = new CCountedObject(&destroyed);
    grandparent.Add("top", top, 1);
    parent.Add("inherited", inherited, 1);
    parent.Add("shadowed", shadowed, 1);
    CCountingCommand added;
    child.GetObjectAddedEvent().AddListener(added);
    EXPECT_TRUE(child.Add("shadowed", own, 1)); // a parent's id is free in the child
    EXPECT_TRUE(log.GetEntries().empty());

    const struct
    {
        const char* id;
        IDynamicObject* expected;
    } lookups[] = {{"top", top}, {"inherited", inherited}, {"shadowed", own}, {"missing", nullptr}, {nullptr, nullptr}};
    for (const auto& l : lookups)
        EXPECT_EQ(child.Find(l.id), l.expected) << (l.id ? l.id : "(null)");
    // Find climbs the chain, while FindOwn stops at the child's own entries and gives null for an
    // inherited id.
    EXPECT_EQ(child.FindOwn("inherited"), nullptr);
    EXPECT_EQ(parent.Find("shadowed"), shadowed);

    std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> names(child.CreateNamesIterator());
    names->Begin();
    ASSERT_FALSE(names->IsAtEnd());
    EXPECT_STREQ(names->GetValue(), "shadowed");
    names->Next();
    EXPECT_TRUE(names->IsAtEnd());

    child.Remove("inherited"); // not the child's: the parent keeps it
    EXPECT_EQ(child.Find("inherited"), inherited);
    child.Remove("shadowed");
    EXPECT_EQ(child.Find("shadowed"), shadowed);
    // Only the child's own object went; removing it uncovered the parent's entry of the same id.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(added.names, "shadowed;");
}

/*
 * Checks a dictionary that maps string ids to dynamic objects, with attention to the order in
 * which events, results and destructions happen. A probe owns the dictionary, listens to its added
 * and removed events and collects everything in one log, which the scenarios compare line by line
 * with an expected sequence. Further tests look at duplicate ids, upper and lower case, listeners
 * that remove entries during a clear, and iterators. The log has to outlive the tracked objects,
 * since their destructors write to it.
 */
#include "Velmo/Runtime/DynamicObjectsDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Velmo::Runtime::CDynamicObject;
using Velmo::Runtime::CDynamicObjectsDictionary;
using Velmo::Runtime::IConstDynamicObjectsDictionary;
using Velmo::Runtime::IDynamicObject;
using Entry = IConstDynamicObjectsDictionary::Entry;
using Log = std::vector<std::string>;

namespace {

// A dynamic object that writes its destruction into a log.
class CTrackedObject : public CDynamicObject
{
public:
    // The log is only pointed to and is used once more in the destructor, so it must still exist
    // when the object dies.
    CTrackedObject(Log* log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    ~CTrackedObject() override { m_log->push_back("destroyed " + m_tag); }

private:
    Log* m_log;
    std::string m_tag;
};

// Adapts a callable to the command interface that the dictionary's events accept, so that
// listeners can be written as lambdas.
class CEntryCommand : public Velmo::Core::TIArgCommand<Entry&>
{
public:
    explicit CEntryCommand(std::function<void(Entry&)> function) : m_function(std::move(function)) {}
    void Execute(Entry& entry) override { m_function(entry); }

private:
    std::function<void(Entry&)> m_function;
};

// A dictionary whose events, the results of the operations and the destruction of the
// objects all go into one log, in order.
class CDictionaryProbe
{
public:
    // The listeners capture this, so a probe must stay where it was built: a copy's commands would
    // still write to the first probe's log.
    CDictionaryProbe()
        : added([this](Entry& entry) { log.push_back(std::string("added ") + entry.name); }),
          removed([this](Entry& entry) {
              // The object is still alive and still in the dictionary while the event runs.
              const bool findable = raw->Find(entry.name) == entry.object;
              log.push_back(std::string("removed ") + entry.name + (findable ? "" : " (gone)"));
          })
    {
        dictionary->GetObjectAddedEvent().AddListener(added);
        dictionary->GetObjectRemovedEvent().AddListener(removed);
    }

    // The new object belongs to the caller until it is added with ownership 1. With 0 the caller
    // still has to delete it.
    CTrackedObject* Make(const std::string& tag) { return new CTrackedObject(&log, tag); }

    // The result is logged after the call returns, so events and destructions caused by the call
    // come before it. A successful add gives "added a" and then "add a -> true".
    bool Add(const char* id, const std::string& tag, int ownership)
    {
        const bool result = dictionary->Add(id, Make(tag), ownership);
        log.push_back(std::string("add ") + (id ? id : "(null)") + " -> " + (result ? "true" : "false"));
        return result;
    }

    // Members are destroyed in reverse order, so the dictionary goes before the listeners and the
    // log. If it were declared above them, its final events and the objects' destructors would use
    // members that are already gone.
    Log log;
    CEntryCommand added;
    CEntryCommand removed;
    std::unique_ptr<CDynamicObjectsDictionary> dictionary = std::make_unique<CDynamicObjectsDictionary>();
    // Still usable by the listeners while `dictionary` is being reset.
    CDynamicObjectsDictionary* raw = dictionary.get();
};

} // namespace

TEST(DynamicObjectsDictionary, EventsResultsAndDestructions)
{
    struct Scenario
    {
        const char* label;
        std::function<void(CDictionaryProbe&)> run;
        Log expected;
    };
    const Scenario scenarios[] = {
        {"add", [](CDictionaryProbe& p) { p.Add("a", "a", 1); }, {"added a", "add a -> true"}},
        {"second object under the same id, owned",
         [](CDictionaryProbe& p) {
             p.Add("a", "first", 1);
             // The refused object is owned, so it is destroyed inside the call, before the false
             // result is logged, and no second "added" event is sent.
             p.Add("a", "second", 1);
         },
         {"added a", "add a -> true", "destroyed second", "add a -> false"}},
        {"second object under the same id, borrowed",
         [](CDictionaryProbe& p) {
             p.Add("a", "first", 1);
             std::unique_ptr<CTrackedObject> second(p.Make("second"));
             // Calls the dictionary directly, which is why no "add a -> false" line is expected.
             // The object is destroyed by the unique_ptr at the end of the lambda, after the
             // caller's own line.
             EXPECT_FALSE(p.dictionary->Add("a", second.get(), 0));
             p.log.push_back("caller still holds second");
         },
         {"added a", "add a -> true", "caller still holds second", "destroyed second"}},
        {"null id", [](CDictionaryProbe& p) { p.Add(nullptr, "x", 1); }, {"destroyed x", "add (null) -> false"}},
        {"empty id", [](CDictionaryProbe& p) { p.Add("", "x", 1); }, {"destroyed x", "add  -> false"}},
        {"remove an owned object",
         [](CDictionaryProbe& p) {
             p.Add("a", "a", 1);
             // The removed event has to come before the destruction, so that listeners can still
             // use the object.
             p.dictionary->Remove("a");
         },
         {"added a", "add a -> true", "removed a", "destroyed a"}},
        {"remove a borrowed object",
         [](CDictionaryProbe& p) {
             // The unique_ptr keeps ownership throughout, and the entry is removed before it goes
             // out of scope, so the dictionary is not left with a pointer to a dead object.
             std::unique_ptr<CTrackedObject> object(p.Make("a"));
             p.dictionary->Add("a", object.get(), 0);
             p.dictionary->Remove("a");
             p.log.push_back("caller still holds a");
         },
         {"added a", "removed a", "caller still holds a", "destroyed a"}},
        {"remove a null, absent or differently cased id",
         [](CDictionaryProbe& p) {
             p.Add("a", "a", 1);
             p.dictionary->Remove(nullptr);
             p.dictionary->Remove("b");
             p.dictionary->Remove("A");
             EXPECT_NE(p.dictionary->Find("a"), nullptr);
         },
         {"added a", "add a -> true"}},
        {"detach returns the object alive with its ownership",
         [](CDictionaryProbe& p) {
             p.Add("a", "a", 1);
             // Starts at -1 so that the 1 checked below must have been written by Detach.
             int ownership = -1;
             IDynamicObject* object = p.dictionary->Detach("a", ownership);
             EXPECT_EQ(ownership, 1);
             EXPECT_EQ(p.dictionary->Find("a"), nullptr);
             p.log.push_back("detached");
             // The ownership of 1 was handed back together with the object, so deleting it is now
             // up to the caller.
             delete object;
         },
         {"added a", "add a -> true", "removed a", "detached", "destroyed a"}},
        {"detach a null or absent id",
         [](CDictionaryProbe& p) {
             // A failed Detach must leave the output argument alone, which the unusual 7 makes
             // visible.
             int ownership = 7;
             EXPECT_EQ(p.dictionary->Detach(nullptr, ownership), nullptr);
             EXPECT_EQ(p.dictionary->Detach("a", ownership), nullptr);
             EXPECT_EQ(ownership, 7);
         },
         {}},
        {"clear",
         [](CDictionaryProbe& p) {
             p.Add("a", "a", 1);
             p.dictionary->Clear();
             EXPECT_EQ(p.dictionary->Find("a"), nullptr);
         },
         {"added a", "add a -> true", "removed a", "destroyed a"}},
        {"destroying the dictionary",
         [](CDictionaryProbe& p) {
             p.Add("a", "a", 1);
             // Destroying the dictionary has to announce and destroy its entries just as Clear
             // does. This is the scenario that needs the raw pointer in the removed listener.
             p.dictionary.reset();
         },
         {"added a", "add a -> true", "removed a", "destroyed a"}},
    };
    for (const Scenario& s : scenarios)
    {
        CDictionaryProbe probe;
        s.run(probe);
        // The log is compared while the probe is still alive. Its own teardown would otherwise add
        // "removed" and "destroyed" lines for entries that a scenario leaves in the dictionary.
        EXPECT_EQ(probe.log, s.expected) << s.label;
    }
}

TEST(DynamicObjectsDictionary, DuplicateKeepsTheFirstObject)
{
    CDictionaryProbe probe;
    CTrackedObject* first = probe.Make("first");
    ASSERT_TRUE(probe.dictionary->Add("a", first, 1));
    EXPECT_FALSE(probe.Add("a", "second", 1));
    // The pointer comparison shows that the first object was not swapped for the second, and the
    // count shows that the refused one was not announced.
    EXPECT_EQ(probe.dictionary->Find("a"), first);
    EXPECT_EQ(std::count(probe.log.begin(), probe.log.end(), "added a"), 1);
}

TEST(DynamicObjectsDictionary, IdsDifferingInCaseAreDistinct)
{
    CDictionaryProbe probe;
    CTrackedObject* lower = probe.Make("lower");
    CTrackedObject* upper = probe.Make("upper");
    ASSERT_TRUE(probe.dictionary->Add("gain", lower, 1));
    ASSERT_TRUE(probe.dictionary->Add("Gain", upper, 1));
    EXPECT_EQ(probe.dictionary->Find("gain"), lower);
    EXPECT_EQ(probe.dictionary->Find("Gain"), upper);
    // A third spelling finds neither entry, so a lookup does not fall back to a match that ignores
    // case.
    EXPECT_EQ(probe.dictionary->Find("GAIN"), nullptr);
    EXPECT_EQ(probe.dictionary->Find(nullptr), nullptr);
}

TEST(DynamicObjectsDictionary, ClearingAnnouncesEveryEntryOnceWhatEverListenersDo)
{
    // A listener that removes another entry while the entries are being announced must
    // neither see a destroyed object nor make the clear announce an entry twice.
    CDictionaryProbe probe;
    const char* ids[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const char* id : ids)
        probe.Add(id, id, 1);
    // Drops the lines from filling the dictionary, so the counts below cover the clear alone.
    probe.log.clear();
    CEntryCommand removeNext([&](Entry& entry) {
        std::string next = entry.name;
        // Names the following id, with "h" wrapping round to "a". The listener for "c" removes
        // "d", for example, and the wrap makes it also aim at an entry that may already have been
        // announced.
        next[0] = static_cast<char>(next[0] == 'h' ? 'a' : next[0] + 1);
        probe.dictionary->Remove(next.c_str());
    });
    probe.dictionary->GetObjectRemovedEvent().AddListener(removeNext);
    probe.dictionary->Clear();
    // The listener is declared after the probe and so is destroyed first. It has to be taken off
    // here, or the dictionary would still refer to it during its own destruction.
    probe.dictionary->GetObjectRemovedEvent().RemoveListener(removeNext);

    // Eight ids must give exactly eight announcements and eight destructions. A line ending in
    // "(gone)" would mean that an entry could no longer be found during its own event.
    EXPECT_EQ(std::count_if(probe.log.begin(), probe.log.end(), [](const std::string& line) { return line.starts_with("removed"); }), 8);
    EXPECT_EQ(std::count_if(probe.log.begin(), probe.log.end(), [](const std::string& line) { return line.starts_with("destroyed"); }), 8);
    EXPECT_EQ(std::count_if(probe.log.begin(), probe.log.end(), [](const std::string& line) { return line.ends_with("(gone)"); }), 0);
    auto names = std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>>(probe.dictionary->CreateNamesIterator());
    // A new iterator reports its end even before Begin, so without this call the check would pass
    // for a dictionary that still has entries.
    names->Begin();
    EXPECT_TRUE(names->IsAtEnd());
}

TEST(DynamicObjectsDictionary, IteratorsVisitTheSameEntriesInTheSameOrder)
{
    CDictionaryProbe probe;
    for (int i = 0; i < 40; ++i)
    {
        const std::string id = "object" + std::to_string(i);
        probe.dictionary->Add(id.c_str(), probe.Make(id), 1);
    }
    std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> names(probe.dictionary->CreateNamesIterator());
    std::unique_ptr<Velmo::Containers::IConstIterator<IDynamicObject>> objects(probe.dictionary->CreateConstIterator());
    std::unique_ptr<Velmo::Containers::IIterator<IDynamicObject>> writable(probe.dictionary->CreateIterator());
    EXPECT_TRUE(names->IsAtEnd()) << "a new iterator is at its end until Begin";
    EXPECT_TRUE(objects->IsAtEnd());
    EXPECT_TRUE(writable->IsAtEnd());

    std::vector<std::string> seen;
    names->Begin();
    objects->Begin();
    writable->Begin();
    // The three iterators advance together. The order of entries is not fixed by the test, so each
    // object is compared with what Find returns for the name at the same position.
    for (; !names->IsAtEnd(); names->Next(), objects->Next(), writable->Next())
    {
        ASSERT_FALSE(objects->IsAtEnd());
        ASSERT_FALSE(writable->IsAtEnd());
        EXPECT_EQ(objects->Get(), probe.dictionary->Find(names->GetValue()));
        EXPECT_EQ(writable->Get(), probe.dictionary->Find(names->GetValue()));
        seen.emplace_back(names->GetValue());
    }
    EXPECT_TRUE(objects->IsAtEnd());
    EXPECT_TRUE(writable->IsAtEnd());
    // std::unique only drops neighbouring duplicates, so the names are sorted first. Together with
    // the size of 40 this shows that no entry was skipped or visited twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), 40u);

    // Begin puts the iterator on an entry again, since the dictionary is not empty, so reaching
    // the end afterwards is the work of Stop.
    names->Begin();
    names->Stop();
    EXPECT_TRUE(names->IsAtEnd());
}

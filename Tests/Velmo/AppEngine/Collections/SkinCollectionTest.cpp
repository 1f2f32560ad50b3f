/*
 * Checks the exact order in which a collection makes, disconnects and deletes its items, and how a
 * collection that follows others keeps in step with them. Items, factory and event listeners write
 * into one shared trace, and the tests compare its whole text, so a step that is missing, extra or
 * out of place fails. A count change is one batch on the factory, with the count announced before
 * it begins and the items after it ends. The trace is declared before the collections because
 * items still write to it from their destructors.
 */
#include "Velmo/AppEngine/Collections/SkinCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Velmo/AppEngine/Collections/SkinCollectionItemFactory.h"
#include "Velmo/DataModel/CollectionItem.h"

namespace
{

using Velmo::AppEngine::CForEachSkinCollection;
using Velmo::AppEngine::CSkinCollection;
using Velmo::Containers::IConstNamedAttributes;

// Items and a factory that write what happens to them into one trace.
struct STrace
{
    std::string text;
    // Mutes the trace for steps whose text no test compares, such as making 65536 items.
    bool quiet = false;
    void Add(const std::string& what)
    {
        if (!quiet)
            text += (text.empty() ? "" : " ") + what;
    }
};

// Disconnecting and deleting leave separate marks, "cut:" and "~", so a test can tell whether an
// item was let go before it was destroyed.
struct SItem : Velmo::DataModel::ICollectionItem
{
    SItem(STrace& trace, std::string id) : trace(trace), id(std::move(id)) {}
    ~SItem() override { trace.Add("~" + id); }
    void Disconnect() override { trace.Add("cut:" + id); }
    Velmo::Runtime::IDynamicObject* GetObject(const char*) override { return nullptr; }
    STrace& trace;
    std::string id;
};

// Holds one slot per index. PrepareResize must run before CreateItem, which writes into a slot
// that has to exist already, and FinishResize after ReleaseItem, which still needs the old slots
// to reach the leaving items.
struct SFactory : Velmo::AppEngine::ISkinCollectionItemFactory
{
    explicit SFactory(STrace& trace) : trace(trace) {}
    int GetCount() const override { return int(items.size()); }
    void BeginUpdate() override
    {
        trace.Add("begin");
        made = 0;
    }
    void PrepareResize(int delta) override
    {
        if (delta > 0)
            items.resize(items.size() + std::size_t(delta));
    }
    // Writes the id and those of the four variables that are set, in the fixed order of the list,
    // for example "make:each[1],item_index=1,a_item_id=a[1],b_item_id=b[1]".
    bool CreateItem(int index, const char* itemId, const IConstNamedAttributes& variables) override
    {
        std::string made = std::string("make:") + itemId;
        for (const char* name : {"item_index", "track_index", "a_item_id", "b_item_id"})
            if (const char* value = variables.GetValue(name))
                made += std::string(",") + name + "=" + value;
        trace.Add(made);
        ++this->made;
        items[std::size_t(index)] = std::make_unique<SItem>(trace, itemId);
        return true;
    }
    bool CreatePrototypeItem(int index, const char* itemId, const IConstNamedAttributes& variables) override
    {
        trace.Add("proto");
        return CreateItem(index, itemId, variables);
    }
    // The caller takes over the item and has to delete it. The slot stays behind empty, so the
    // indexes of the other items hold until FinishResize cuts the tail off.
    Velmo::DataModel::ICollectionItem* ReleaseItem(int index) override
    {
        return index < GetCount() ? items[std::size_t(index)].release() : nullptr;
    }
    Velmo::DataModel::ICollectionItem* GetItem(int index) override { return items[std::size_t(index)].get(); }
    // Drops slots from the end: with 5 slots and a delta of -3, 2 remain.
    void FinishResize(int delta) override
    {
        if (delta < 0)
            items.resize(items.size() - std::size_t(-delta));
    }
    void EndUpdate(bool update) override { trace.Add(update ? "end" : "end-quiet"); }
    // Spent once this many items were made in one update (-1: never).
    bool IsBudgetSpent() const override { return itemsPerUpdate >= 0 && made >= itemsPerUpdate; }
    int itemsPerUpdate = -1;
    // BeginUpdate sets this back to 0, so the budget counts per batch and not over the factory's
    // life. CreateItem has a local of the same name, hence the this-> there.
    int made = 0;
    Velmo::AppEngine::ISkinModel* GetModel() override { return nullptr; }
    STrace& trace;
    std::vector<std::unique_ptr<SItem>> items;
};

// Listens for as long as it lives and unhooks in its destructor, so it must be declared after the
// collection it refers to. The listeners are its own members and one captures this, so it must
// stay where it was built.
struct SEvents
{
    SEvents(Velmo::DataModel::IConstCollection& collection, STrace& trace)
        : collection(collection), trace(trace)
    {
        collection.GetCountChangedEvent().AddListener(count);
        collection.GetItemsChangedEvent().AddListener(items);
    }
    ~SEvents()
    {
        collection.GetCountChangedEvent().RemoveListener(count);
        collection.GetItemsChangedEvent().RemoveListener(items);
    }
    Velmo::DataModel::IConstCollection& collection;
    STrace& trace;
    Velmo::Tests::CFunctionCommand items{[this] { trace.Add("items"); }};
    // The test has to set trace before the first count change, since Execute uses it without a
    // check.
    struct SCount : Velmo::Core::TIArgCommand<int>
    {
        STrace* trace = nullptr;
        void Execute(int value) override { trace->Add("count=" + std::to_string(value)); }
    } count;
};

TEST(SkinCollection, GrowsAndShrinksTrailingItemsOnly)
{
    STrace trace;
    CSkinCollection tracks("tracks");
    tracks.SetCount(2); // before the factory: stored
    EXPECT_EQ(tracks.GetItem(0), nullptr);
    tracks.SetItemFactory(new SFactory(trace));
    // The stored count takes effect as soon as there is a factory to build with, in a single
    // batch.
    EXPECT_EQ(trace.text, "begin make:tracks[0],item_index=0 make:tracks[1],item_index=1 end");
    SEvents events(tracks, trace);
    events.count.trace = &trace;
    trace.text.clear();
    tracks.SetCount(2); // unchanged: nothing at all
    tracks.SetCount(5);
    EXPECT_EQ(trace.text, "count=5 begin make:tracks[2],item_index=2 make:tracks[3],item_index=3 "
                          "make:tracks[4],item_index=4 end items");
    trace.text.clear();
    tracks.SetCount(2);
    // All leaving items are disconnected before the first is deleted, so none is still connected
    // while a neighbour is destroyed.
    EXPECT_EQ(trace.text, "count=2 begin cut:tracks[2] cut:tracks[3] cut:tracks[4] ~tracks[2] ~tracks[3] ~tracks[4] "
                          "end items");
    EXPECT_NE(tracks.GetItem(1), nullptr);
    EXPECT_EQ(tracks.GetItem(2), nullptr);
    EXPECT_EQ(tracks.GetItem(-1), nullptr);
}

TEST(SkinCollection, BoundsItemNameAndTheCountCap)
{
    STrace trace;
    auto* factory = new SFactory(trace);
    CSkinCollection tracks("t");
    // The item name is the stem of the index variable: "track" gives track_index, where the other
    // tests see item_index.
    tracks.SetItemName("track");
    tracks.SetCountLimits(1, 4);
    tracks.SetItemFactory(factory);
    tracks.SetCount(0);
    EXPECT_EQ(tracks.GetCount(), 1);
    EXPECT_EQ(trace.text, "begin make:t[0],track_index=0 end");
    tracks.SetCount(9);
    EXPECT_EQ(tracks.GetCount(), 4);

    // Counts from presets or host state never pass 0..65536, whatever the bounds.
    trace.quiet = true;
    // A bound of -1 is no bound, which leaves the fixed range alone: -7 ends at 0 and 2000000000
    // at MaxCount.
    tracks.SetCountLimits(-1, -1);
    tracks.SetCount(-7);
    EXPECT_EQ(tracks.GetCount(), 0);
    tracks.SetCount(2000000000);
    EXPECT_EQ(tracks.GetCount(), CSkinCollection::MaxCount);
    EXPECT_EQ(factory->GetCount(), CSkinCollection::MaxCount);
    tracks.SetCount(0);
    EXPECT_EQ(factory->GetCount(), 0);
}

// A batch whose budget runs out builds what fits: the item it ran out in goes, the count is
// the items kept, announced again, and the next change builds on from there.
TEST(SkinCollection, ACountPastTheBudgetKeepsWhatFitted)
{
    STrace trace;
    auto* factory = new SFactory(trace);
    // The third item made already spends the budget, so it is dropped and the count becomes 2.
    // Going from 2 to 4 later makes just two items in a new batch, stays under 3 and keeps both.
    factory->itemsPerUpdate = 3;
    CSkinCollection tracks("t");
    tracks.SetItemFactory(factory);
    SEvents events(tracks, trace);
    events.count.trace = &trace;
    tracks.SetCount(5);
    EXPECT_EQ(trace.text, "count=5 begin make:t[0],item_index=0 make:t[1],item_index=1 make:t[2],item_index=2 "
                          "cut:t[2] ~t[2] count=2 end items");
    EXPECT_EQ(tracks.GetCount(), 2);
    EXPECT_EQ(factory->GetCount(), 2);
    EXPECT_NE(tracks.GetItem(1), nullptr);
    EXPECT_EQ(tracks.GetItem(2), nullptr);
    trace.text.clear();
    tracks.SetCount(4);
    EXPECT_EQ(trace.text, "count=4 begin make:t[2],item_index=2 make:t[3],item_index=3 end items");
    EXPECT_EQ(factory->GetCount(), 4);
}

TEST(SkinCollection, ForEachFollowsItsSmallestSourceAndLetsGoBeforeItShrinks)
{
    STrace trace;
    CSkinCollection a("a");
    CSkinCollection b("b");
    a.SetItemFactory(new SFactory(trace));
    b.SetItemFactory(new SFactory(trace));
    {
        // Lives in an inner block so that it is destroyed while both of its sources still exist.
        CForEachSkinCollection each("each");
        each.SetItemFactory(new SFactory(trace));
        each.AddSource("a", a);
        each.AddSource("b", b);
        // The model build pre-compiles before the counts are set; sources go first.
        EXPECT_TRUE(each.PreCompile());
        EXPECT_TRUE(each.PreCompile()); // one prototype each
        // One call on the for-each compiles its sources too, in the order they were added. A
        // prototype's id has empty brackets, and the for-each's own prototype refers to those of
        // its sources by these ids.
        EXPECT_EQ(trace.text, "begin proto make:a[],item_index=0 end-quiet begin proto make:b[],item_index=0 end-quiet "
                              "begin proto make:each[],item_index=0,a_item_id=a[],b_item_id=b[] end-quiet");
        for (Velmo::AppEngine::CSkinCollectionBase* collection :
             std::initializer_list<Velmo::AppEngine::CSkinCollectionBase*>{&a, &b, &each})
            collection->RemovePrototypeItem();
        trace.quiet = true;
        a.SetCount(3);
        b.SetCount(5);
        EXPECT_EQ(each.GetCount(), 3);
        trace.quiet = false;
        trace.text.clear();
        // The for-each's items are disconnected twice, once ahead of the source's batch and again
        // in its own recount, so Disconnect must bear a repeated call.
        a.SetCount(1);
        // each's items 1 and 2 let go before a deletes its items, and go in each's recount.
        EXPECT_EQ(trace.text, "begin cut:each[1] cut:each[2] end-quiet begin cut:a[1] cut:a[2] ~a[1] ~a[2] end "
                              "begin cut:each[1] cut:each[2] ~each[1] ~each[2] end");
        EXPECT_EQ(each.GetCount(), 1);
        trace.text.clear();
        a.SetCount(2);
        // When a source grows there is nothing to let go, so the for-each's first batch is empty.
        // Its new item comes last because it refers to a[1], which has to be made first.
        EXPECT_EQ(trace.text, "begin end-quiet begin make:a[1],item_index=1 end begin make:each[1],item_index=1,"
                              "a_item_id=a[1],b_item_id=b[1] end");
        trace.quiet = true;
    }
    // The for-each left its sources: they change without it.
    a.SetCount(0);
    EXPECT_EQ(a.GetCount(), 0);
}

} // namespace

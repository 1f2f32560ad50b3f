/*
 * Keeps a collection's built items in step with a count that is set directly or taken from the
 * smallest of several source collections. A new count goes to UpdateItems, which compares it with
 * the factory's slots, announces it, adds or removes items at the tail inside a batch, then
 * announces the items. For-each collections chain on these two events: the first lets their items
 * disconnect before the source's are deleted, the second makes them recount.
 */
#include "Velmo/AppEngine/Collections/SkinCollection.h"

#include <algorithm>

#include "Velmo/AppEngine/Collections/SkinCollectionItemFactory.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/CollectionItem.h"

namespace Velmo::AppEngine
{

// --- CSkinCollectionBase -------------------------------------------------------------------

CSkinCollectionBase::CSkinCollectionBase(const char* id) : id(id == nullptr ? "" : id) {}

CSkinCollectionBase::~CSkinCollectionBase()
{
    RemoveAllItems();
}

// Zeroing the count first makes UpdateItems disconnect and delete the items through the factory,
// which must still exist at that point.
void CSkinCollectionBase::RemoveAllItems()
{
    count = 0;
    UpdateItems();
    factory.reset();
}

void CSkinCollectionBase::SetCountLimits(int minimum, int maximum)
{
    minCount = minimum;
    maxCount = maximum;
}

// The maximum is applied after the minimum and so wins if they cross: with limits 5 and 3, a
// request of 4 becomes 5, then 3. The default maximum of -1 sets no bound, so 70000 reaches the
// last check, is logged and becomes 65536.
int CSkinCollectionBase::Bounded(int requested) const
{
    int value = requested;
    if (minCount >= 0 && value < minCount)
        value = minCount;
    if (maxCount >= 0 && value > maxCount)
        value = maxCount;
    if (value < 0 || value > MaxCount)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "collection '%s': count %d is outside 0..%d, kept at %d", id.c_str(), value,
                                     MaxCount, value < 0 ? 0 : MaxCount);
        value = value < 0 ? 0 : MaxCount;
    }
    return value;
}

void CSkinCollectionBase::SetItemFactory(ISkinCollectionItemFactory* newFactory)
{
    factory.reset(newFactory);
    UpdateItems();
}

void CSkinCollectionBase::OpenBatch()
{
    if (batchOpen || !factory)
        return;
    batchOpen = true;
    factory->BeginUpdate();
}

void CSkinCollectionBase::CloseBatch(bool update)
{
    if (factory)
        factory->EndUpdate(update);
    batchOpen = false;
}

// For collection "rows" with item name "row", index 2 gives the item id "rows[2]", row_id the same
// and row_index "2".
void CSkinCollectionBase::MakeVariables(int index, Containers::CNamedAttributes& variables, std::string& itemId)
{
    const std::string indexText = std::to_string(index);
    itemId = id + "[" + indexText + "]";
    variables.SetValue((itemName + "_id").c_str(), itemId.c_str());
    variables.SetValue((itemName + "_index").c_str(), indexText.c_str());
    AddItemVariables(variables, index);
}

void CSkinCollectionBase::UpdateItems()
{
    if (!factory)
    {
        // Without content there is nothing to build, but followers still hear of the count.
        if (count != countWithoutItems)
        {
            countWithoutItems = count;
            countChangedEvent.Notify(count);
            itemsChangedEvent.Notify();
        }
        return;
    }
    // The prototype only proves the content builds: the real items take its place.
    if (prototypeInSlot)
    {
        // RemovePrototypeItem clears prototypeBuilt; putting it back keeps a later PreCompile from
        // building the prototype again.
        const bool built = prototypeBuilt;
        RemovePrototypeItem();
        prototypeBuilt = built;
    }
    const int slots = factory->GetCount();
    // The slots tell what is really built, so setting the same count again builds nothing and
    // notifies nobody.
    if (slots == count)
        return;
    // Sent before the items change, while those about to go still exist, so that followers can
    // disconnect theirs from them.
    countChangedEvent.Notify(count);
    OpenBatch();
    const int delta = count - slots;
    factory->PrepareResize(delta);
    if (count > slots)
    {
        // Going from 2 to 5 items, three empty slots are waiting. If the budget runs out while
        // item 3 is built, that item is deleted, `built` stays 3, FinishResize(-2) drops slots 3
        // and 4, and the count becomes 3.
        int built = slots;
        for (; built < count && !factory->IsBudgetSpent(); ++built)
        {
            Containers::CNamedAttributes variables;
            std::string itemId;
            MakeVariables(built, variables, itemId);
            factory->CreateItem(built, itemId.c_str(), variables);
            if (factory->IsBudgetSpent())
            {
                // The item the budget ran out in was cut short: it goes too.
                if (DataModel::ICollectionItem* item = factory->GetItem(built))
                    item->Disconnect();
                delete factory->ReleaseItem(built);
                break;
            }
        }
        // Past a spent budget nothing more is built (reported once, where it ran out): the
        // count is what fitted, and the empty slots go.
        factory->FinishResize(built - count);
        if (built < count)
        {
            count = built;
            countChangedEvent.Notify(count);
        }
    }
    else
    {
        // Every doomed item lets go of its connections before the first one is deleted.
        for (int i = count; i < slots; ++i)
            if (DataModel::ICollectionItem* item = factory->GetItem(i))
                item->Disconnect();
        for (int i = count; i < slots; ++i)
            delete factory->ReleaseItem(i);
        factory->FinishResize(delta);
    }
    CloseBatch(true);
    // Sent after the batch is closed, when count and slots agree, because followers recount from
    // here.
    itemsChangedEvent.Notify();
}

DataModel::ICollectionItem* CSkinCollectionBase::GetItem(int index)
{
    if (!factory || index < 0 || index >= factory->GetCount())
        return nullptr;
    return factory->GetItem(index);
}

bool CSkinCollectionBase::PreCompile()
{
    if (prototypeBuilt)
        return true;
    // Set before anything is built, so a repeated call returns true at once, even if this one
    // fails.
    prototypeBuilt = true;
    const bool sourcesBuilt = PreCompileSources();
    if (!factory)
        return sourcesBuilt;
    Containers::CNamedAttributes variables;
    const std::string itemId = id + "[]";
    variables.SetValue((itemName + "_id").c_str(), itemId.c_str());
    variables.SetValue((itemName + "_index").c_str(), "0");
    AddItemVariables(variables, -1);
    factory->BeginUpdate();
    factory->PrepareResize(1);
    const bool built = factory->CreatePrototypeItem(0, itemId.c_str(), variables);
    factory->FinishResize(1);
    factory->EndUpdate(false);
    prototypeInSlot = true;
    return sourcesBuilt && built;
}

// Slot 0 is given up only while prototypeInSlot is set, so a real item there is left alone.
// Clearing prototypeBuilt lets PreCompile build a prototype again.
void CSkinCollectionBase::RemovePrototypeItem()
{
    if (prototypeInSlot && factory && factory->GetCount() > 0)
    {
        prototypeInSlot = false;
        if (DataModel::ICollectionItem* item = factory->GetItem(0))
            item->Disconnect();
        factory->BeginUpdate();
        factory->PrepareResize(-1);
        delete factory->ReleaseItem(0);
        factory->FinishResize(-1);
        factory->EndUpdate(true);
    }
    prototypeBuilt = false;
}

// Items are disconnected but stay in their slots; RemoveAllItems deletes them later. The batch
// must end before DetachFromOwnerCells, after which batches no longer touch the cells.
void CSkinCollectionBase::Disconnect()
{
    if (factory)
    {
        OpenBatch();
        for (int i = 0; i < factory->GetCount(); ++i)
            if (DataModel::ICollectionItem* item = factory->GetItem(i))
                item->Disconnect();
        CloseBatch(true);
        // A disconnect is the owner's teardown: its cells go next, before this collection.
        factory->DetachFromOwnerCells();
    }
    countInfo = nullptr;
}

// --- CSkinCollection -----------------------------------------------------------------------

void CSkinCollection::SetCount(int value)
{
    count = Bounded(value);
    UpdateItems();
}

// --- CForEachSkinCollection ----------------------------------------------------------------

CForEachSkinCollection::CForEachSkinCollection(const char* id)
    : CSkinCollectionBase(id),
      countListener(this, &CForEachSkinCollection::OnSourceCountChanging),
      itemsListener(this, &CForEachSkinCollection::OnSourceItemsChanged)
{
}

CForEachSkinCollection::~CForEachSkinCollection()
{
    // Unregisters from the sources while the listener members still exist, then deletes the items
    // while this derived part is alive.
    CForEachSkinCollection::Disconnect();
    RemoveAllItems();
}

void CForEachSkinCollection::AddSource(const char* sourceId, DataModel::IConstCollection& source)
{
    // The source is only pointed to and must stay alive until Disconnect, which calls it to remove
    // both listeners.
    sources.push_back({sourceId == nullptr ? "" : sourceId, &source});
    source.GetItemsChangedEvent().AddListener(itemsListener);
    source.GetCountChangedEvent().AddListener(countListener);
    Recount();
}

int CForEachSkinCollection::GetMinSourceCount() const
{
    int smallest = 0;
    bool first = true;
    for (const SSource& entry : sources)
    {
        if (entry.source == nullptr)
            continue;
        const int value = entry.source->GetCount();
        // The first count is taken as it is, since starting from 0 would give 0 every time: counts
        // 5, 3 and 8 give 3. Without sources the result is 0.
        smallest = first ? value : std::min(smallest, value);
        first = false;
    }
    return smallest < 1 ? 0 : smallest;
}

void CForEachSkinCollection::Recount()
{
    count = Bounded(GetMinSourceCount());
    UpdateItems();
}

void CForEachSkinCollection::OnSourceCountChanging(int newCount)
{
    ISkinCollectionItemFactory* items = GetFactory();
    if (items == nullptr)
        return;
    const int own = GetCount();
    // With 5 own items and a new source count of 2, items 2, 3 and 4 disconnect. Their deletion
    // waits for OnSourceItemsChanged to recount; growth leaves the loop empty.
    OpenBatch();
    // The source is about to delete the source items of these: they let go first.
    for (int i = newCount; i < own && i < items->GetCount(); ++i)
        if (DataModel::ICollectionItem* item = items->GetItem(i))
            item->Disconnect();
    CloseBatch(false);
}

void CForEachSkinCollection::OnSourceItemsChanged()
{
    Recount();
}

void CForEachSkinCollection::AddItemVariables(Containers::INamedAttributes& variables, int index)
{
    // For source "rows", item name "cell" and index 2, the variable rows_cell_id is "rows[2]"; the
    // prototype's index -1 gives "rows[]".
    const std::string indexText = index < 0 ? std::string() : std::to_string(index);
    for (const SSource& entry : sources)
        variables.SetValue((entry.id + "_" + GetItemName() + "_id").c_str(), (entry.id + "[" + indexText + "]").c_str());
}

bool CForEachSkinCollection::PreCompileSources()
{
    // PreCompile stands before `&& all` so that short-circuiting cannot skip the sources after a
    // failed one.
    bool all = true;
    for (const SSource& entry : sources)
        if (entry.source != nullptr)
            all = entry.source->PreCompile() && all;
    return all;
}

// The items let go before the sources are forgotten. Clearing the list makes a second call, such
// as the destructor's, leave the sources alone.
void CForEachSkinCollection::Disconnect()
{
    CSkinCollectionBase::Disconnect();
    for (const SSource& entry : sources)
    {
        if (entry.source == nullptr)
            continue;
        entry.source->GetItemsChangedEvent().RemoveListener(itemsListener);
        entry.source->GetCountChangedEvent().RemoveListener(countListener);
    }
    sources.clear();
}

} // namespace Velmo::AppEngine

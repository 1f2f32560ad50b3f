#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Collection.h"

namespace Velmo::AppEngine
{

class ISkinCollectionItemFactory;

// A recorded piece of skin built once per item by an item factory, with the items brought in
// line with the count one by one (growing builds the trailing items, shrinking disconnects
// then deletes them). Item i has the id "<collection id>[i]" and the variables
// "<item name>_id" and "<item name>_index".
//
// Counts come from skins, presets and host state: they are kept within 0..MaxCount whatever
// the bounds say, and a request outside that range is logged.
//
// Thread rules: the model's thread only; no lock. Not copyable.
class CSkinCollectionBase : public virtual DataModel::IConstCollection
{
public:
    static constexpr int MaxCount = 65536;

    explicit CSkinCollectionBase(const char* id);
    CSkinCollectionBase(const CSkinCollectionBase&) = delete;
    CSkinCollectionBase& operator=(const CSkinCollectionBase&) = delete;
    ~CSkinCollectionBase() override;

    void SetItemName(const char* name) { itemName = name == nullptr ? "" : name; }
    // Negative bounds are ignored.
    void SetCountLimits(int minimum, int maximum);
    // Takes the factory over and builds the items of the count stored so far.
    void SetItemFactory(ISkinCollectionItemFactory* factory);
    void SetCountInfo(const DataModel::Objects::IConstParamInfo* info) { countInfo = info; }
    void UpdateItems();
    void RemovePrototypeItem();
    const char* GetId() const { return id.c_str(); }
    const std::string& GetItemName() const { return itemName; }

    int GetCount() const override { return count; }
    Core::TIArgEventProvider<int>& GetCountChangedEvent() override { return countChangedEvent; }
    Core::IEventProvider& GetItemsChangedEvent() override { return itemsChangedEvent; }
    DataModel::ICollectionItem* GetItem(int index) override;
    bool PreCompile() override;
    void Disconnect() override;

protected:
    virtual void AddItemVariables(Containers::INamedAttributes& variables, int index) {}
    virtual bool PreCompileSources() { return true; }
    // The bounds, then 0..MaxCount.
    int Bounded(int requested) const;
    void OpenBatch();
    void CloseBatch(bool update);
    ISkinCollectionItemFactory* GetFactory() const { return factory.get(); }
    // Empties the collection before the derived part goes.
    void RemoveAllItems();

    const DataModel::Objects::IConstParamInfo* countInfo = nullptr;
    int count = 0;

private:
    void MakeVariables(int index, Containers::CNamedAttributes& variables, std::string& itemId);

    std::string id;
    std::string itemName = "item";
    std::unique_ptr<ISkinCollectionItemFactory> factory;
    bool prototypeBuilt = false;
    // The prototype item still holds slot 0 (until the first items are made).
    bool prototypeInSlot = false;
    // The count last announced while there is no item factory.
    int countWithoutItems = 0;
    Core::TArgEventProvider<int> countChangedEvent;
    Core::CEventProvider itemsChangedEvent;
    bool batchOpen = false;
    int minCount = 0;
    int maxCount = -1;
};

// COLLECTION: the count is set by the skin, its count parameter or any holder of ICount.
class CSkinCollection : public CSkinCollectionBase, public virtual DataModel::ICollection
{
public:
    explicit CSkinCollection(const char* id) : CSkinCollectionBase(id) {}
    ~CSkinCollection() override { RemoveAllItems(); }
    void SetCount(int value) override;
    const DataModel::Objects::IConstParamInfo* GetCountInfo() const override { return countInfo; }
};

// FOR_EACH: as many items as the smallest of its source collections; item i can reach the
// source items "<source id>[i]" through the variables "<source id>_<item name>_id".
class CForEachSkinCollection : public CSkinCollectionBase
{
public:
    explicit CForEachSkinCollection(const char* id);
    ~CForEachSkinCollection() override;

    void AddSource(const char* id, DataModel::IConstCollection& source);
    int GetMinSourceCount() const;
    void OnSourceCountChanging(int newCount);
    void OnSourceItemsChanged();
    void Disconnect() override;

protected:
    void AddItemVariables(Containers::INamedAttributes& variables, int index) override;
    bool PreCompileSources() override;

private:
    void Recount();

    struct SSource
    {
        std::string id;
        DataModel::IConstCollection* source;
    };
    std::vector<SSource> sources;
    Core::TArgCommand<CForEachSkinCollection, int> countListener;
    Core::TCommand<CForEachSkinCollection> itemsListener;
};

} // namespace Velmo::AppEngine

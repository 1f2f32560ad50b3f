#pragma once

#include "Velmo/Core/ConstCount.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::DataModel
{
class ICollectionItem;
}

namespace Velmo::AppEngine
{

class ISkinModel;

// Builds and holds the items of a skin collection; GetCount is the number of item slots.
// Destroying the factory does not delete items: the collection removes them first.
class ISkinCollectionItemFactory : public virtual Containers::IConstCount
{
public:
    virtual void BeginUpdate() = 0;
    // Before items are added or removed: a positive delta adds that many empty slots.
    virtual void PrepareResize(int delta) = 0;
    // Builds item `index` into its slot; false when the build reported errors.
    virtual bool CreateItem(int index, const char* itemId, const Containers::IConstNamedAttributes& variables) = 0;
    virtual bool CreatePrototypeItem(int index, const char* itemId,
                                     const Containers::IConstNamedAttributes& variables) = 0;
    // Hands the item over (the caller deletes it); null beyond the slots.
    virtual DataModel::ICollectionItem* ReleaseItem(int index) = 0;
    virtual DataModel::ICollectionItem* GetItem(int index) = 0;
    // After items were added or removed: a negative delta drops that many slots at the end.
    virtual void FinishResize(int delta) = 0;
    virtual void EndUpdate(bool update) = 0;
    // The budget the items of this update are built under ran out (reported where it did):
    // no further item is built.
    virtual bool IsBudgetSpent() const { return false; }
    virtual ISkinModel* GetModel() = 0;
    // The cells the items were built into are about to go with their owner: from now on
    // neither the items nor the batches touch them.
    virtual void DetachFromOwnerCells() {}
};

} // namespace Velmo::AppEngine

#pragma once

#include "Velmo/Core/ConstCount.h"
#include "Velmo/Core/Count.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel
{

class ICollectionItem;

namespace Objects
{
class IConstParamInfo;
}

// Read side of a collection of model objects: its count, its items and the events fired
// when they change. Used on its model's thread.
class IConstCollection : public virtual Containers::IConstCount, public virtual Core::IDisconnect
{
public:
    static constexpr char InterfaceId[] = "{678763D0-382C-4946-A1B9-5F13ACD72127}";

    virtual Core::TIArgEventProvider<int>& GetCountChangedEvent() = 0;
    virtual Core::IEventProvider& GetItemsChangedEvent() = 0;
    virtual ICollectionItem* GetItem(int index) = 0;
    virtual bool PreCompile() = 0;
};

// Write side: the count may be set; a collection may clamp it to its own bounds.
class ICollection : public virtual IConstCollection, public virtual Containers::ICount
{
public:
    static constexpr char InterfaceId[] = "{933F7F5A-E9E7-41f1-BD26-D139A3175F33}";

    // The descriptor of the count, or null when the collection has none.
    virtual const Objects::IConstParamInfo* GetCountInfo() const = 0;
};

} // namespace Velmo::DataModel

#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/ConstObjectInfo.h"

namespace Velmo::Audio::Plugin
{

namespace Detail
{
// Whether a model object with this descriptor takes part in the plug-in state
// when no stream context is given: only a metadata attribute "persistent"
// equal to 0 keeps it out.
bool IsPersistentWithoutContext(const DataModel::IConstObjectInfo& info);
} // namespace Detail

// Turns a change of one input object into the signal that the plug-in state
// has changed: runs `target` unless the object is not persistent. Runs on the
// storing thread inside the object's value-changed notification.
//
// The creator adds it to the item's value-changed event; the destructor takes
// it off. Neither the target nor the item is owned; both must outlive it.
template <class Factory>
class TItemDirtyCallback : public Core::ICommand
{
public:
    // `target` may be null: the callback then does nothing.
    TItemDirtyCallback(Core::ICommand* target, Factory* item) : target(target), item(item) {}
    TItemDirtyCallback(const TItemDirtyCallback&) = delete;
    TItemDirtyCallback& operator=(const TItemDirtyCallback&) = delete;
    ~TItemDirtyCallback() override
    {
        if (item)
            item->GetValueChangedEvent().RemoveListener(*this);
    }

    void Execute() override
    {
        if (!target)
            return;
        const Factory& source = *item;
        if (!Detail::IsPersistentWithoutContext(source.GetInfo()))
            return;
        target->Execute();
    }

private:
    Core::ICommand* target;
    Factory* item;
};

} // namespace Velmo::Audio::Plugin

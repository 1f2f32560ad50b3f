#pragma once

#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::System
{
class IThreadInvoker;
}

namespace Velmo::DataModel::Objects
{
class IConstAction;
class ICustomPropertyInit;
class ICustomPropertyInitFactory;
} // namespace Velmo::DataModel::Objects

namespace Velmo::DataModel
{

class IConstCollection;
class ICollection;
class IConstObjectsGroup;
class IObjectsGroup;
class IDataModelPersistencyPolicy;

// Puts one model object into a dynamic object that hands out, by interface id, the
// interfaces through which callers may use it: its value interface, value-changed event,
// capture state, descriptor, and value serializers (plus, for custom properties, a file
// loader or saver). A read-only wrapping answers null for every writable id, which is how
// read-only objects refuse writes.
//
// Ownership: `ownership` applies to the object's main interface only (1: the dynamic object
// destroys the model object, once, through that interface); every other face of the object
// is filed unowned, and the serializers, loaders and savers made here are owned by the
// dynamic object. `extra` is the number of further interfaces the caller will add.
// A null object gives null. A small value type, copied freely.
class CModelObjectWrapper
{
public:
    // `propertyCallbackFactory` (not owned, may be null) makes the post-create callbacks of
    // the values that writable custom properties load or read.
    // `policy` (not owned, may be null) is handed to the value serializers of objects groups.
    // `invoker` (not owned, may be null) is the model's thread: custom-property values that
    // finish loading elsewhere are handed to their property there.
    explicit CModelObjectWrapper(Objects::ICustomPropertyInitFactory* propertyCallbackFactory = nullptr,
                                 const IDataModelPersistencyPolicy* policy = nullptr,
                                 System::IThreadInvoker* invoker = nullptr)
        : policy(policy), propertyCallbackFactory(propertyCallbackFactory), invoker(invoker)
    {
    }

    Runtime::CDynamicObject* CreateDynamicObject(IConstCaptureParam* object, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(ICaptureParam* object, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(IConstCaptureString* object, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(ICaptureString* object, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(IConstCaptureCurve* object, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(ICaptureCurve* object, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(IConstCaptureSurface* object, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(ICaptureSurface* object, int ownership, int extra = 0) const;
    // Read-only custom properties also get a file saver.
    Runtime::CDynamicObject* CreateDynamicObject(IConstCaptureCustomProperty* object, int ownership,
                                                 int extra = 0) const;
    // Writable custom properties get a file loader and no file saver.
    Runtime::CDynamicObject* CreateDynamicObject(ICaptureCustomProperty* object, int ownership, int extra = 0) const;
    // A read-only collection offers only IConstCollection; a writable one IConstCollection
    // (unowned) and ICollection (with the caller's ownership).
    Runtime::CDynamicObject* CreateDynamicObject(IConstCollection* collection, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(ICollection* collection, int ownership, int extra = 0) const;
    // An objects group offers its read-only faces and a value serializer of its whole
    // content; a writable group adds IObjectsGroup, ICapture and the content reader.
    Runtime::CDynamicObject* CreateDynamicObject(IConstObjectsGroup* group, int ownership, int extra = 0) const;
    Runtime::CDynamicObject* CreateDynamicObject(IObjectsGroup* group, int ownership, int extra = 0) const;
    // An action offers only IConstAction.
    Runtime::CDynamicObject* CreateDynamicObject(Objects::IConstAction* action, int ownership, int extra = 0) const;

    // The same, seen as a dynamic object.
    template <class I>
    Runtime::IDynamicObject* Wrap(I* object, int ownership, int extra = 0) const
    {
        return CreateDynamicObject(object, ownership, extra);
    }

private:
    Objects::ICustomPropertyInit* CreatePropertyCallback() const;

    const IDataModelPersistencyPolicy* policy;
    Objects::ICustomPropertyInitFactory* propertyCallbackFactory;
    System::IThreadInvoker* invoker;
};

} // namespace Velmo::DataModel

#pragma once

#include <memory>

#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ModelTypedValueSerializer.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::DataModel
{

// The value writer and reader of a writable custom property: a typed value reader whose
// post-create callback (connected to the property's descriptor, then run on each value
// created from a stored class) is owned by the deserializer. The property is not owned.
// Each value read is also handed to a delay-load handler on `invoker` (not owned, may be
// null), so that a value still loading is set again once it has finished.
class CCustomPropertyDeSerializer : public ModelTypedValueDeSerializer<ICaptureCustomProperty>
{
public:
    // `callback` may be null; it is owned.
    CCustomPropertyDeSerializer(ICaptureCustomProperty& property, Objects::ICustomPropertyInit* callback,
                                System::IThreadInvoker* invoker = nullptr);
    ~CCustomPropertyDeSerializer() override;

protected:
    void OnValueRead(Objects::IDynamicPropertyValue& value) override;

private:
    std::unique_ptr<Objects::ICustomPropertyInit> callback;
    CCustomPropertyDelayLoadHandler<ICaptureCustomProperty> delayLoad;
};

} // namespace Velmo::DataModel

/*
 * Stores a dynamic property value, passing a clone of it through an init object when the factory
 * supplies one, and otherwise storing it directly.
 */
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCustomPropertyInfo,
                                                Velmo::DataModel::Objects::CCustomPropertyInfo,
                                                Velmo::Core::CEventProvider>;

namespace Velmo::DataModel::Objects
{

CCaptureCustomProperty::CCaptureCustomProperty(ICustomPropertyInitFactory* initFactory)
    : TCaptureObject(nullptr), initFactory(initFactory)
{
}

CCaptureCustomProperty::~CCaptureCustomProperty() = default;

void CCaptureCustomProperty::DoSetValue(const IDynamicPropertyValue& x)
{
    if (initFactory && !init)
    {
        // Waiting for the first store lets the creator configure the descriptor before Connect()
        // receives it.
        init.reset(initFactory->Create());
        if (init)
            init->Connect(GetInfo());
    }
    if (!init)
    {
        value.SetValue(x);
        return;
    }
    // Execute() works on a clone, which Adopt() then takes over with ownership 1, so it is not
    // deleted here.
    IDynamicPropertyValue* copy = x.Clone();
    init->Execute(copy);
    value.Adopt(copy, 1);
}

} // namespace Velmo::DataModel::Objects

#pragma once

#include <memory>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"

namespace Velmo::DataModel::Objects
{

// The plain custom-property model object: holds its own copy of a dynamic
// property value, compared by the held value's IsEqual. With an init factory,
// the first store creates the init object, which then prepares a copy of
// every stored value before the property holds it. Text input is ignored; the
// value as text is the descriptor's name. One thread at a time, no lock.
class CCaptureCustomProperty
    : public virtual TCaptureObject<IConstCustomPropertyInfo, CCustomPropertyInfo, Core::CEventProvider>
{
public:
    // `initFactory` may be null; it is not owned and must outlive the property.
    explicit CCaptureCustomProperty(ICustomPropertyInitFactory* initFactory);
    ~CCaptureCustomProperty() override;

protected:
    // With an init object, the copy it prepared always becomes the held value
    // (the change event runs unless it equals the old one); without one, an
    // equal value changes nothing. A factory that gives no init object is
    // asked again at the next store.
    void DoSetValue(const IDynamicPropertyValue& x) override;

    ICustomPropertyInitFactory* initFactory;
    std::unique_ptr<ICustomPropertyInit> init;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCustomPropertyInfo,
                                                       Velmo::DataModel::Objects::CCustomPropertyInfo,
                                                       Velmo::Core::CEventProvider>;

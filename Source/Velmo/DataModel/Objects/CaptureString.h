#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"

namespace Velmo::DataModel::Objects
{

// The plain string model object: holds its own copy of a text, or null.
// GetValue() returns that copy, valid until the next change. One thread at a
// time, no lock.
class CCaptureString : public virtual TCaptureObject<IConstStringInfo, CStringInfo, Core::CEventProvider>
{
public:
    // Holds a copy of `text`, or "" when `text` is null.
    explicit CCaptureString(const char* text);

    // A new copy of the held text; null when the object holds null.
    char* GetValueAsText() const override;
    // The text itself becomes the value.
    void SetValueFromText(const char* text) override;

    // Replaces the held copy without notifying.
    virtual void StoreText(const char* text);

protected:
    void DoSetValue(const char* text) override;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstStringInfo,
                                                       Velmo::DataModel::Objects::CStringInfo,
                                                       Velmo::Core::CEventProvider>;

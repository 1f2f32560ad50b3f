#pragma once

#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::DataModel::Objects
{

// The thread-safe string model object: its own copy of a text, or null, with
// thread-safe events. Stores, and the listeners they run, hold the optional
// lock (not owned, recursive, must outlive the object) and then each
// provider's own lock; listeners must not wait for another thread that needs
// either.
//
// GetValue() is a pointer into the object that the next store frees: only the
// storing thread, or a thread holding the lock, may use it. Other threads read
// the text through GetValueAsText(), a copy taken under the lock. Without a
// lock, the owner stores from one thread at a time. Not copyable.
class CMTCaptureString : public virtual TCaptureObject<IConstStringInfo, CStringInfo, System::CMTEventProvider>
{
public:
    // Empty descriptor, holding a copy of "".
    explicit CMTCaptureString(Core::ILock* lock = nullptr);

    // A new copy of the held text (null for null), taken under the lock.
    char* GetValueAsText() const override;
    // The text itself becomes the value.
    void SetValueFromText(const char* text) override;

    // The value's own store: compares, replaces the held copy and notifies the
    // value-changed listeners when the text differs.
    virtual void StoreText(const char* text);

protected:
    void DoSetValue(const char* text) override;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstStringInfo,
                                                       Velmo::DataModel::Objects::CStringInfo,
                                                       Velmo::System::CMTEventProvider>;

#pragma once

#include <atomic>

#include "Velmo/Audio/Plugin/MTCaptureObjectFactoryKind.h"
#include "Velmo/Audio/Plugin/MTCaptureState.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::Plugin
{

// An output object of the DSP core (string, curve, surface or custom
// property) that the audio thread refreshes and other threads read.
//
// The value is either the core's own output object, referenced without
// ownership (SetValueReference) and updated in place by the core while the
// shared output lock is held, or an owned copy (SetValue). Every read copies
// the value under the shared lock and hands the copy to the caller, so no
// reader sees an object half-way through an update or keeps a reference that
// the next refresh could invalidate.
//
// The value-changed listeners run on the thread that stores or refreshes
// (the audio thread during processing), never under the shared lock. Not
// copyable.
template <class IConstInfo, class CInfo>
class TMTCaptureObjectFactory
    : public TMTCaptureState<typename DataModel::TCaptureObjectKind<IConstInfo>::ValueType, IConstInfo, CInfo>,
      public virtual Core::ILock
{
    using T = typename DataModel::TCaptureObjectKind<IConstInfo>::ValueType;
    using Kind = TMTCaptureObjectFactoryKind<T>;
    using Equal = typename DataModel::TCaptureObjectKind<IConstInfo>::Equal;

public:
    using ValueCopy = Core::TValueFactoryResult<T>;
    using Object = typename Kind::Object;

    // Empty descriptor, no value, no lock, dirty. The creator configures the
    // descriptor, points the value at the core's object and only then sets
    // the shared lock.
    TMTCaptureObjectFactory() = default;
    TMTCaptureObjectFactory(const TMTCaptureObjectFactory&) = delete;
    TMTCaptureObjectFactory& operator=(const TMTCaptureObjectFactory&) = delete;
    // An owned copy goes with the factory; a referenced object is left alone.
    ~TMTCaptureObjectFactory() override
    {
        if (owned)
            Kind::Destroy(held);
    }

    // The provider itself, so that the output refresh can notify it after
    // releasing the shared lock.
    System::CMTEventProvider& GetValueChangedEvent() override { return this->valueChangedEvent; }

    // A copy of the value taken under the shared lock, owned by the caller;
    // null when there is none (a null text stays null).
    ValueCopy GetValue() const override
    {
        return CopyHeld();
    }

    // Strings: a copy of the text, as GetValue. Other kinds: a copy of the
    // descriptor's name.
    char* GetValueAsText() const override
    {
        if constexpr (Kind::IsText)
            return CopyHeld();
        else
            return CoreUtilities::DuplicateString(this->info.GetName());
    }

    // Keeps a copy of `value` unless it equals the held one, marks the object
    // dirty and, after the lock is released, always notifies.
    void SetValue(T value) override
    {
        Lock();
        if (!Equal{}(held, value))
            Hold(Kind::MakeCopy(value), true);
        dirty.store(true, std::memory_order_release);
        Unlock();
        this->valueChangedEvent.Notify();
    }

    // Strings store the text; the other kinds ignore it.
    void SetValueFromText(const char* text) override
    {
        if constexpr (Kind::IsText)
            SetValue(text);
    }

    void Lock() override
    {
        if (lock)
            lock->Lock();
    }
    void Unlock() override
    {
        if (lock)
            lock->Unlock();
    }

    // Points the value at `object`, which the factory does not own and which
    // must stay valid while the factory can be read; marks the object dirty
    // and notifies nobody. The caller holds the shared lock or is the only
    // user.
    void SetValueReference(Object* object)
    {
        Hold(object, false);
        dirty.store(true, std::memory_order_release);
    }

    bool IsDirty() const { return dirty.load(std::memory_order_acquire); }
    void ClearDirty()
    {
        Lock();
        dirty.store(false, std::memory_order_release);
        Unlock();
    }

    // The shared lock of the plug-in's output objects; not owned; null = none.
    void SetLock(Core::ILock* sharedLock) { lock = sharedLock; }

private:
    auto CopyHeld() const -> decltype(Kind::MakeCopy(static_cast<Object*>(nullptr)))
    {
        if (lock)
            lock->Lock();
        auto copy = Kind::MakeCopy(held);
        if (lock)
            lock->Unlock();
        return copy;
    }

    void Hold(Object* object, bool ownObject)
    {
        if (owned && held != object)
            Kind::Destroy(held);
        held = object;
        owned = ownObject;
    }

    Object* held = nullptr;
    bool owned = false;
    Core::ILock* lock = nullptr;
    std::atomic<bool> dirty{true};
};

extern template class TMTCaptureObjectFactory<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo>;
extern template class TMTCaptureObjectFactory<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo>;
extern template class TMTCaptureObjectFactory<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo>;
extern template class TMTCaptureObjectFactory<DataModel::Objects::IConstCustomPropertyInfo,
                                              DataModel::Objects::CCustomPropertyInfo>;

} // namespace Velmo::Audio::Plugin

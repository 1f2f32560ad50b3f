#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "Velmo/Audio/Plugin/MTCaptureObjectFactoryKind.h"
#include "Velmo/Audio/Plugin/MTCaptureState.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/Thread.h"

namespace Velmo::Audio::Plugin
{

// An input object of the DSP core (string, curve, surface or custom property)
// shared by the threads that write it and the audio thread that reads it.
//
// The value lives in an immutable reference-counted item. A writer makes the
// new item before it takes the shared lock, swaps it in as `current` under the
// lock and marks the object dirty; the replaced item waits in a pending list
// until nobody but the list holds it, and is then released by a writer (or by
// the release thread, when one is set), never by the audio thread. The audio
// thread only tries the shared lock, takes a reference to `current` and clears
// the dirty flag: it never allocates, frees or waits.
//
// Every read hands out a new copy owned by the caller. Listeners of the value
// run on the storing thread after both locks are released.
//
// Lock order: the shared lock alone, or `releaseLock` alone; a writer never
// holds both. Not copyable.
template <class T, class IConstInfo, class CInfo>
class TMTRefCountCaptureObjectFactory : public TMTCaptureState<T, IConstInfo, CInfo>, public virtual Core::ILock
{
    using Kind = TMTCaptureObjectFactoryKind<T>;
    using Equal = typename DataModel::TCaptureObjectKind<IConstInfo>::Equal;
    using Item = Core::MTRefCountItem<T, typename Kind::ItemHolder>;

public:
    using ValueCopy = Core::TValueFactoryResult<T>;
    // Prepares each value copy the factory makes before it becomes current.
    using PostCreateCallback = Core::TIArgCommand<std::remove_const_t<typename Kind::Object>*>;

    // Empty descriptor, no value, no lock, dirty, no release thread. The
    // creator configures the descriptor, stores the first value and only then
    // sets the shared lock, before other threads can reach the object.
    TMTRefCountCaptureObjectFactory() = default;
    TMTRefCountCaptureObjectFactory(const TMTRefCountCaptureObjectFactory&) = delete;
    TMTRefCountCaptureObjectFactory& operator=(const TMTRefCountCaptureObjectFactory&) = delete;
    // Drops the reference to `current` and to every pending item, whatever
    // their counts: holders of their own references keep them alive.
    ~TMTRefCountCaptureObjectFactory() override
    {
        if (current)
            current->Release();
        releaseLock.Lock();
        for (Core::IRefCountItem<T>* item : pendingItems)
            item->Release();
        pendingItems.clear();
        releaseLock.Unlock();
        delete postCreateCallback;
    }

    // A new copy of the current value (null before the first value), owned by
    // the caller. The item is referenced under the shared lock and copied
    // after it, so a reader never holds the lock for the copy.
    ValueCopy GetValue() const override { return CopyCurrent(); }

    // Strings: a copy of the current text, as GetValue. Other kinds: a copy of
    // the descriptor's name.
    char* GetValueAsText() const override
    {
        if constexpr (Kind::IsText)
            return CopyCurrent();
        else
            return CoreUtilities::DuplicateString(this->info.GetName());
    }

    // Stores a copy of `value` unless it equals the current one.
    void SetValue(T value) override { Store(value, false); }

    // Strings store the text; the other kinds ignore it.
    void SetValueFromText(const char* text) override
    {
        if constexpr (Kind::IsText)
            SetValue(text);
    }

    // The shared lock, when set; callers hold it around several reads.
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

    // Takes over `value`, an object the caller created (a text allocated with
    // new[]), whether it becomes current or not: one equal to the current
    // value is destroyed through the pending list. Handing over the very
    // object that is current changes nothing and destroys nothing.
    virtual void TakeValue(T value) { Store(value, true); }

    // For a caller that holds the shared lock; it adds its own reference
    // before it lets go of the lock.
    Core::IRefCountItem<T>* GetCurrentItem() const { return current; }

    // Releases the pending items that only the list still holds. Does nothing
    // on a thread other than the release thread, when one is set.
    void ReleasePendingItems()
    {
        releaseLock.Lock();
        if (!hasReleaseThread || releaseThreadId == System::CThread::GetCurrentThreadId())
        {
            // A pending item is never current again, so its count cannot grow
            // between the test and the release.
            for (auto it = pendingItems.begin(); it != pendingItems.end();)
            {
                if ((*it)->GetRefCount() == 1)
                {
                    (*it)->Release();
                    it = pendingItems.erase(it);
                }
                else
                    ++it;
            }
        }
        releaseLock.Unlock();
    }

    void SetReleaseThread(std::uint32_t threadId)
    {
        releaseLock.Lock();
        releaseThreadId = threadId;
        hasReleaseThread = true;
        releaseLock.Unlock();
    }
    void ClearReleaseThread()
    {
        releaseLock.Lock();
        releaseThreadId = 0;
        hasReleaseThread = false;
        releaseLock.Unlock();
    }

    // Owned from now on (an earlier one is deleted). Set it before other
    // threads store values.
    void SetPostCreateCallback(PostCreateCallback* callback)
        requires(!Kind::IsText)
    {
        if (callback != postCreateCallback)
            delete postCreateCallback;
        postCreateCallback = callback;
    }

    bool IsDirty() const { return dirty.load(std::memory_order_acquire); }
    // Under the shared lock, so that it pairs with the block start's take of
    // `current`.
    void ClearDirty()
    {
        Lock();
        dirty.store(false, std::memory_order_release);
        Unlock();
    }

    // The shared lock of the plug-in's input objects; not owned; null = none.
    void SetLock(Core::ILock* sharedLock) { lock = sharedLock; }

private:
    // `current` with a reference of the caller's, taken under the shared lock.
    Core::IRefCountItem<T>* AcquireCurrent() const
    {
        if (lock)
            lock->Lock();
        Core::IRefCountItem<T>* item = current;
        if (item)
            item->AddRef();
        if (lock)
            lock->Unlock();
        return item;
    }

    auto CopyCurrent() const -> decltype(Kind::MakeCopy(std::declval<T>()))
    {
        Core::IRefCountItem<T>* item = AcquireCurrent();
        if (!item)
            return nullptr;
        auto copy = Kind::MakeCopy(item->GetValue());
        item->Release();
        return copy;
    }

    void Store(T value, bool handedOver)
    {
        // Compared against a reference of our own: another writer may replace
        // `current` meanwhile, and the item must not be freed under us.
        bool equal = false;
        if (Core::IRefCountItem<T>* held = AcquireCurrent())
        {
            const bool same = Kind::Address(held->GetValue()) == Kind::Address(value);
            equal = same || Equal{}(Kind::Address(held->GetValue()), Kind::ForItem(value));
            held->Release();
            if (same && handedOver)
                return;
        }

        Core::IRefCountItem<T>* old = nullptr;
        if (!equal)
        {
            Item* item;
            if (handedOver)
                item = Kind::template AdoptInItem<Item>(value);
            else if constexpr (Kind::IsText)
                item = new Item(Kind::ForItem(value));
            else
            {
                auto* copy = Kind::MakeCopy(value);
                if (postCreateCallback)
                    postCreateCallback->Execute(copy);
                item = new Item(copy);
            }
            Lock();
            old = current;
            current = item;
            dirty.store(true, std::memory_order_release);
            Unlock();
        }
        else if (handedOver)
            old = Kind::template AdoptInItem<Item>(value);

        releaseLock.Lock();
        if (old)
            pendingItems.push_back(old);
        ReleasePendingItems();
        releaseLock.Unlock();

        if (!equal)
            this->valueChangedEvent.Notify();
    }

    Core::IRefCountItem<T>* current = nullptr;
    Core::ILock* lock = nullptr;
    System::CCriticalSection releaseLock;
    std::vector<Core::IRefCountItem<T>*> pendingItems;
    std::uint32_t releaseThreadId = 0;
    bool hasReleaseThread = false;
    std::atomic<bool> dirty{true};
    PostCreateCallback* postCreateCallback = nullptr;
};

extern template class TMTRefCountCaptureObjectFactory<const char*, DataModel::Objects::IConstStringInfo,
                                                      DataModel::Objects::CStringInfo>;
extern template class TMTRefCountCaptureObjectFactory<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                      DataModel::Objects::CCurveInfo>;
extern template class TMTRefCountCaptureObjectFactory<const Math::IBinaryFunction&,
                                                      DataModel::Objects::IConstSurfaceInfo,
                                                      DataModel::Objects::CSurfaceInfo>;
extern template class TMTRefCountCaptureObjectFactory<const DataModel::Objects::IDynamicPropertyValue&,
                                                      DataModel::Objects::IConstCustomPropertyInfo,
                                                      DataModel::Objects::CCustomPropertyInfo>;

} // namespace Velmo::Audio::Plugin

#pragma once

namespace Velmo::Core
{

// One shared T per Owner class, created by the first holder that asks for it
// and destroyed by the last holder that goes. Each owner object embeds a
// holder; the count counts holders, not calls.
//
// Thread rules: acquiring and releasing a share are serialised by the shared
// Lock (Lock()/Unlock(), e.g. a critical section); the holder's own pointer
// is written by its owner without a lock. T is created and destroyed under
// the shared lock, so T's construction and destruction must not need a share
// of the same instantiation. Not copyable.
template <class T, class Owner, class Lock>
class TSingletonInstance
{
public:
    TSingletonInstance() = default;
    TSingletonInstance(const TSingletonInstance&) = delete;
    TSingletonInstance& operator=(const TSingletonInstance&) = delete;

    virtual ~TSingletonInstance() { Release(); }

    // The holder's share, acquired on the first call.
    T* GetInstance()
    {
        if (instance)
            return instance;
        Shared& shared = GetShared();
        shared.lock.Lock();
        if (shared.userCount++ == 0)
            shared.instance = CreateInstance();
        instance = shared.instance;
        shared.lock.Unlock();
        return instance;
    }

protected:
    virtual T* CreateInstance() { return new T(); }

private:
    // The process-wide record of this instantiation. Only its lock dies with
    // the process; the instance is deleted by the last holder.
    struct Shared
    {
        T* instance = nullptr;
        int userCount = 0;
        Lock lock;
    };

    static Shared& GetShared()
    {
        static Shared shared;
        return shared;
    }

    void Release()
    {
        if (!instance)
            return;
        Shared& shared = GetShared();
        shared.lock.Lock();
        if (shared.userCount-- == 1)
        {
            delete shared.instance;
            shared.instance = nullptr;
        }
        shared.lock.Unlock();
        instance = nullptr;
    }

    T* instance = nullptr;
};

} // namespace Velmo::Core

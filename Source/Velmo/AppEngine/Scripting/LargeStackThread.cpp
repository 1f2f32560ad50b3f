/*
 * Runs work on lazily made threads with large stacks while the caller blocks.
 * CLargeStackThreads::Run picks a free slot under the pool's lock, lets go of that lock and hands
 * the work to the slot's CLargeStackThread, whose Run and Main pass one job pointer back and forth
 * under a mutex of their own. An exception of the work travels back to the caller, and the slot is
 * given back either way.
 */
#include "Velmo/AppEngine/Scripting/LargeStackThread.h"

#include <angelscript.h>

namespace Velmo::AngelScriptEngine
{

CLargeStackThread::~CLargeStackThread()
{
    if (!started)
        return;
    {
        // Set under the lock, so that Main cannot miss it between testing its wait condition and
        // going to sleep.
        const std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    pthread_join(thread, nullptr);
}

bool CLargeStackThread::Run(const std::function<void()>& work)
{
    if (!started)
    {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0)
            return false;
        started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                  pthread_create(&thread, &attributes, Main, this) == 0;
        pthread_attr_destroy(&attributes);
        if (!started)
            return false;
    }
    std::unique_lock<std::mutex> hold(lock);
    // Only the address is kept: the caller's function outlives the job because this call does not
    // return until Main has set job back to null.
    job = &work;
    failure = nullptr;
    changed.notify_all();
    changed.wait(hold, [this] { return job == nullptr; });
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void* CLargeStackThread::Main(void* self)
{
    auto* owner = static_cast<CLargeStackThread*>(self);
    std::unique_lock<std::mutex> hold(owner->lock);
    // Published before the first job runs, so that OnOwnThread already knows this thread when that
    // job calls back into the pool.
    owner->id.store(std::this_thread::get_id(), std::memory_order_release);
    for (;;)
    {
        owner->changed.wait(hold, [owner] { return owner->job != nullptr || owner->stopping; });
        if (owner->job == nullptr)
            break;
        const std::function<void()>* work = owner->job;
        hold.unlock();
        std::exception_ptr failure;
        try
        {
            (*work)();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        hold.lock();
        owner->failure = failure;
        owner->job = nullptr;
        owner->changed.notify_all();
    }
    hold.unlock();
    // The script library keeps data per thread, which has to be released on the thread itself.
    AngelScript::asThreadCleanup();
    return nullptr;
}

std::shared_ptr<CLargeStackThreads> CLargeStackThreads::Shared()
{
    static std::mutex lock;
    static std::weak_ptr<CLargeStackThreads> current;
    const std::lock_guard<std::mutex> hold(lock);
    std::shared_ptr<CLargeStackThreads> pool = current.lock();
    if (pool == nullptr)
    {
        pool = std::make_shared<CLargeStackThreads>();
        current = pool;
    }
    return pool;
}

bool CLargeStackThreads::OnOwnThread() const
{
    const std::thread::id here = std::this_thread::get_id();
    // A slot whose thread has not started holds the default id, which no running thread has.
    for (const auto& slot : slots)
        if (slot->thread->Id() == here)
            return true;
    return false;
}

CLargeStackThreads::SSlot* CLargeStackThreads::TakeSlot()
{
    for (auto& slot : slots)
        if (!slot->busy)
        {
            slot->busy = true;
            return slot.get();
        }
    if (slots.size() >= MaxThreads)
        return nullptr;
    auto slot = std::make_unique<SSlot>();
    slot->thread = std::make_unique<CLargeStackThread>(StackBytes);
    slot->busy = true;
    slots.push_back(std::move(slot));
    return slots.back().get();
}

bool CLargeStackThreads::Run(const std::function<void()>& work)
{
    std::unique_lock<std::mutex> hold(lock);
    // Work of a compile that already runs on a large stack (one engine's compile starting
    // another's) stays there: waiting for another thread could wait for itself.
    if (OnOwnThread())
    {
        hold.unlock();
        work();
        return true;
    }
    SSlot* slot = nullptr;
    // The condition itself takes the slot while the lock is held, so no other caller can grab it
    // between the check and the use.
    freed.wait_for(hold, FreeThreadWait, [&] { return (slot = TakeSlot()) != nullptr; });
    if (slot == nullptr)
        return false;
    hold.unlock();
    bool unmade = false; // the slot's thread could not be made (no room for its stack)
    // The slot comes free however the work ends (a failure of the work goes on to the caller);
    // one whose thread could not be made goes, for a later caller to try again.
    struct SGiveBack
    {
        CLargeStackThreads& pool;
        std::unique_lock<std::mutex>& hold;
        SSlot* slot;
        const bool& unmade;
        ~SGiveBack()
        {
            hold.lock();
            slot->busy = false;
            // The erased thread never started, so its destructor joins nothing while the pool's
            // lock is held.
            if (unmade)
                std::erase_if(pool.slots, [this](const std::unique_ptr<SSlot>& kept) { return kept.get() == slot; });
            pool.freed.notify_one();
        }
    } giveBack{*this, hold, slot, unmade};
    unmade = !slot->thread->Run(work);
    return !unmade;
}

} // namespace Velmo::AngelScriptEngine

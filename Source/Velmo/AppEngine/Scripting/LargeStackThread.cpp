#include "Velmo/AppEngine/Scripting/LargeStackThread.h"

#include <angelscript.h>

namespace Velmo::AngelScriptEngine
{

CLargeStackThread::~CLargeStackThread()
{
    if (!started)
        return;
    {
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
    owner->id = std::this_thread::get_id();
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
    AngelScript::asThreadCleanup();
    return nullptr;
}

} // namespace Velmo::AngelScriptEngine

#pragma once

// The parameters of a plug-in object in two sets kept in step: thread-safe parameters, which
// the internals, the audio thread, the plug-in thread and the GUI use, and the plain
// host-facing shadows, which only the host's main thread touches. Both sets hold the inputs
// (the bypass first) followed by the outputs.
//
// A host change of an input shadow (value or gesture) reaches its thread-safe parameter at
// once, on the host's thread. A change of a thread-safe parameter made on the main thread
// outside a processing block reaches the shadow at once as well; any other is only flagged
// (its listener touches atomics alone), and Deliver, run on the main thread, copies it into
// the shadow. The host never writes the output shadows' values into the thread-safe outputs.
//
// Every store to a thread-safe parameter holds the shared lock; threads that must not wait
// use the parameters' Try operations, or Request, which keeps a value that finds the lock busy
// for RetryRequests. Not copyable.

#include <atomic>
#include <memory>
#include <thread>

#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Audio::Plugin
{

class CHostParamsLink
{
public:
    using Infos = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;
    using Shadow = DataModel::Objects::CCaptureParam;
    using Param = DataModel::Objects::CMTCaptureParam;

    // Both sets get copies of the descriptors (sharing their metadata) and start at the
    // defaults. The calling thread is the main thread.
    CHostParamsLink(const Infos& inputs, const Infos& outputs);
    CHostParamsLink(const CHostParamsLink&) = delete;
    CHostParamsLink& operator=(const CHostParamsLink&) = delete;
    // Unlinks first.
    ~CHostParamsLink();

    int GetCount() const { return count; }
    Shadow* GetShadows() { return shadows.get(); }
    Param* GetParams() { return params.get(); }

    // Main thread: copies into the shadows every change flagged since the last delivery.
    void Deliver();
    // Any thread: true, once, when a change waits for Deliver.
    bool TakePending() { return pending.exchange(false, std::memory_order_acq_rel); }
    // Stops both directions; idempotent. Main thread, before either set goes.
    void Unlink();

    // Any thread, never waits: input `index` (in range) takes `value` now, or, while another
    // thread holds the lock, at a later RetryRequests; a later request replaces a kept one.
    // Requests come from one thread at a time (the processing of the plug-in's host).
    void Request(int index, double value);
    // Any thread, never waits: applies the kept requests when the lock is free.
    void RetryRequests()
    {
        if (requested.load(std::memory_order_acquire))
            ApplyRequests();
    }
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread; }

private:
    // One listener of one parameter: a shadow's value or gesture, or any change of a
    // thread-safe parameter.
    class CListener : public Core::ICommand
    {
    public:
        enum Kind
        {
            ShadowValue,
            ShadowGesture,
            ParamChange
        };
        CListener() = default;
        void Execute() override { link->OnEvent(index, kind); }
        CHostParamsLink* link = nullptr;
        int index = 0;
        Kind kind = ParamChange;
    };

    void OnEvent(int index, CListener::Kind kind);
    void Forward(int index, bool gesture);
    void DeliverOne(int index);
    void ApplyRequests();

    int inputCount = 0;
    int count = 0;
    System::CCriticalSection lock;
    std::unique_ptr<Param[]> params;
    std::unique_ptr<Shadow[]> shadows;
    // Per parameter: a change not yet delivered to its shadow.
    std::unique_ptr<std::atomic<bool>[]> changed;
    std::unique_ptr<CListener[]> shadowValueListeners;
    std::unique_ptr<CListener[]> shadowGestureListeners;
    std::unique_ptr<CListener[]> paramListeners;
    std::atomic<bool> pending{false};
    // Per input: a requested value kept while the lock was busy; `requested` when any is kept.
    std::unique_ptr<std::atomic<double>[]> requestValues;
    std::unique_ptr<std::atomic<bool>[]> requestFlags;
    std::atomic<bool> requested{false};
    // Main thread only: the parameter whose shadow the link is writing (its listener does not
    // send the value back) and the one whose shadow change is being forwarded; -1 for none.
    int deliveringIndex = -1;
    int forwardingIndex = -1;
    bool linked = true;
    const std::thread::id mainThread;
};

} // namespace Velmo::Audio::Plugin

/*
 * Keeps each thread-safe parameter and its host-facing shadow in step through listeners that all
 * end in OnEvent. Shadow events go to Forward, which writes the parameter; parameter events either
 * go straight to DeliverOne, which writes the shadow, or leave flags for Deliver. Two index fields
 * mark the pair being written, so that the echo of a write does not travel back. Request and
 * ApplyRequests form a separate path that never waits for the lock and parks a value when the lock
 * is taken.
 */
#include "Velmo/Audio/Plugin/HostParamsLink.h"

#include "Velmo/Audio/Plugin/AudioPluginOverInternals.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// Works for both parameter types, so a pair starts with the same descriptor and the same default.
// A null descriptor leaves the parameter as it was constructed.
template <class P>
void Describe(P& param, const DataModel::Objects::IConstParamInfo* info)
{
    if (!info)
        return;
    DataModel::Objects::CParamInfo& own = param.GetInfo();
    own.AssignParam(info);
    // The descriptor's metadata is shared, not copied: the internals keep it alive.
    own.TakeMetadata(info->GetMetadata(), 0);
    param.SetValue(info->GetDefault());
}
} // namespace

CHostParamsLink::CHostParamsLink(const Infos& inputs, const Infos& outputs)
    : inputCount(inputs.GetCount()), count(inputs.GetCount() + outputs.GetCount()), params(new Param[size_t(count)]),
      shadows(new Shadow[size_t(count)]), changed(new std::atomic<bool>[size_t(count)]),
      shadowValueListeners(new CListener[size_t(count)]), shadowGestureListeners(new CListener[size_t(count)]),
      paramListeners(new CListener[size_t(count)]), requestValues(new std::atomic<double>[size_t(inputCount)]),
      requestFlags(new std::atomic<bool>[size_t(inputCount)]), mainThread(std::this_thread::get_id())
{
    for (int i = 0; i < inputCount; ++i)
    {
        requestValues[size_t(i)].store(0.0, std::memory_order_relaxed);
        requestFlags[size_t(i)].store(false, std::memory_order_relaxed);
    }
    for (int i = 0; i < count; ++i)
    {
        // Outputs follow the inputs in one index range: with 3 inputs and 2 outputs, index 4 reads
        // outputs 1.
        const DataModel::Objects::IConstParamInfo* info = i < inputCount ? inputs.GetAt(i) : outputs.GetAt(i - inputCount);
        Describe(params[size_t(i)], info);
        Describe(shadows[size_t(i)], info);
        params[size_t(i)].SetSharedLock(&lock);
        changed[size_t(i)].store(false, std::memory_order_relaxed);

        CListener* listeners[] = {&shadowValueListeners[size_t(i)], &shadowGestureListeners[size_t(i)],
                                  &paramListeners[size_t(i)]};
        const CListener::Kind kinds[] = {CListener::ShadowValue, CListener::ShadowGesture, CListener::ParamChange};
        for (int k = 0; k < 3; ++k)
        {
            listeners[k]->link = this;
            listeners[k]->index = i;
            listeners[k]->kind = kinds[k];
        }

        Param& param = params[size_t(i)];
        // Listeners are added after Describe has set the defaults, so the initial values raise no
        // flags.
        param.GetValueChangedEvent().AddListener(paramListeners[size_t(i)]);
        param.GetCaptureBeginEvent().AddListener(paramListeners[size_t(i)]);
        param.GetCaptureEndEvent().AddListener(paramListeners[size_t(i)]);
        if (i >= inputCount)
            continue;
        Shadow& shadow = shadows[size_t(i)];
        shadow.GetValueChangedEvent().AddListener(shadowValueListeners[size_t(i)]);
        shadow.GetCaptureBeginEvent().AddListener(shadowGestureListeners[size_t(i)]);
        shadow.GetCaptureEndEvent().AddListener(shadowGestureListeners[size_t(i)]);
    }
}

// The listener arrays are declared after the parameters and so are destroyed before them;
// unlinking first keeps the events from holding destroyed listeners.
CHostParamsLink::~CHostParamsLink() { Unlink(); }

void CHostParamsLink::Unlink()
{
    if (!linked)
        return;
    linked = false;
    for (int i = 0; i < count; ++i)
    {
        Param& param = params[size_t(i)];
        param.GetValueChangedEvent().RemoveListener(paramListeners[size_t(i)]);
        param.GetCaptureBeginEvent().RemoveListener(paramListeners[size_t(i)]);
        param.GetCaptureEndEvent().RemoveListener(paramListeners[size_t(i)]);
        if (i >= inputCount)
            continue;
        Shadow& shadow = shadows[size_t(i)];
        shadow.GetValueChangedEvent().RemoveListener(shadowValueListeners[size_t(i)]);
        shadow.GetCaptureBeginEvent().RemoveListener(shadowGestureListeners[size_t(i)]);
        shadow.GetCaptureEndEvent().RemoveListener(shadowGestureListeners[size_t(i)]);
    }
}

void CHostParamsLink::OnEvent(int index, CListener::Kind kind)
{
    if (kind != CListener::ParamChange)
    {
        // The shadow's own change (host thread), unless the link is writing it.
        if (index != deliveringIndex)
            Forward(index, kind == CListener::ShadowGesture);
        return;
    }
    // On the main thread the shadow follows at once, unless the main thread is running a
    // block (a host that processes there): no host listener runs inside a block.
    if (IsMainThread() && !CProcessingBlockScope::IsActive())
    {
        // Skips the echo of a value that Forward is just writing, or that DeliverOne is already
        // copying.
        if (index != forwardingIndex && index != deliveringIndex)
            DeliverOne(index);
        return;
    }
    // Any other thread, or inside a block: flags only.
    changed[size_t(index)].store(true, std::memory_order_release);
    // Set after the per-parameter flag, so a thread that takes pending also sees which parameter
    // changed.
    pending.store(true, std::memory_order_release);
}

void CHostParamsLink::Forward(int index, bool gesture)
{
    // Saved and restored because calls can nest: if forwarding 2 makes a listener change shadow 5,
    // the index goes from 2 to 5 and back to 2.
    const int outer = forwardingIndex;
    forwardingIndex = index;
    Shadow& shadow = shadows[size_t(index)];
    Param& param = params[size_t(index)];
    if (!gesture)
        param.SetValue(shadow.GetValue());
    else if (shadow.IsCapturing())
        param.BeginCapture();
    else
        param.EndCapture();
    forwardingIndex = outer;
}

void CHostParamsLink::DeliverOne(int index)
{
    const int outer = deliveringIndex;
    deliveringIndex = index;
    Shadow& shadow = shadows[size_t(index)];
    Param& param = params[size_t(index)];
    // A gesture begins before its first value and ends after its last one.
    const bool capturing = param.IsCapturing();
    // Comparing both states passes on only a real difference. A gesture that began and ended
    // between two deliveries leaves both sides idle, so just the value is copied.
    if (capturing && !shadow.IsCapturing())
        shadow.BeginCapture();
    shadow.SetValue(param.GetValue());
    if (!capturing && shadow.IsCapturing())
        shadow.EndCapture();
    deliveringIndex = outer;
}

void CHostParamsLink::Request(int index, double value)
{
    // Under the lock the kept value is dropped before the store, so that no retry running
    // after it brings an older value back.
    if (lock.TryLock())
    {
        requestFlags[size_t(index)].store(false, std::memory_order_relaxed);
        params[size_t(index)].SetValue(value);
        lock.Unlock();
        return;
    }
    // The value is stored before its flag is released, so whoever takes the flag reads this value
    // or a newer one.
    requestValues[size_t(index)].store(value, std::memory_order_relaxed);
    requestFlags[size_t(index)].store(true, std::memory_order_release);
    requested.store(true, std::memory_order_release);
}

void CHostParamsLink::ApplyRequests()
{
    if (!lock.TryLock())
        return;
    // Cleared before the scan: a request parked behind the scan sets it again and is picked up by
    // the next retry. When the lock is busy it stays set.
    requested.store(false, std::memory_order_release);
    for (int i = 0; i < inputCount; ++i)
        if (requestFlags[size_t(i)].exchange(false, std::memory_order_acq_rel))
            params[size_t(i)].SetValue(requestValues[size_t(i)].load(std::memory_order_relaxed));
    lock.Unlock();
}

void CHostParamsLink::Deliver()
{
    // Each flag is taken before its value is read, so a change arriving during the copy raises the
    // flag again for the next delivery.
    for (int i = 0; i < count; ++i)
        if (changed[size_t(i)].exchange(false, std::memory_order_acq_rel))
            DeliverOne(i);
}

} // namespace Velmo::Audio::Plugin

#pragma once

#include <atomic>

#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::Plugin
{

// The part that the thread-safe capture-object factories share: the
// descriptor, the three event providers and the capture flag. The flag is
// atomic and the providers take their own lock, so any thread may begin or
// end a capture and add or remove listeners. The value itself, and when the
// value-changed event fires, belong to the factory.
template <class T, class IConstInfo, class CInfo>
class TMTCaptureState : public virtual DataModel::TICaptureObjectFactory<T, IConstInfo>
{
public:
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captured.load(std::memory_order_acquire); }

    // Only a real change of the flag notifies; when two threads race, one of
    // them does.
    void BeginCapture() override
    {
        if (!captured.exchange(true, std::memory_order_acq_rel))
            captureBeginEvent.Notify();
    }
    void EndCapture() override
    {
        if (captured.exchange(false, std::memory_order_acq_rel))
            captureEndEvent.Notify();
    }

    const IConstInfo& GetInfo() const override { return info; }
    CInfo& GetInfo() override { return info; }

protected:
    // Empty descriptor, not capturing.
    TMTCaptureState() = default;
    TMTCaptureState(const TMTCaptureState&) = delete;
    TMTCaptureState& operator=(const TMTCaptureState&) = delete;
    ~TMTCaptureState() override = default;

    CInfo info{DataModel::TCaptureObjectKind<IConstInfo>::MakeEmptyInfo()};
    System::CMTEventProvider valueChangedEvent;

private:
    System::CMTEventProvider captureBeginEvent;
    System::CMTEventProvider captureEndEvent;
    std::atomic<bool> captured{false};
};

} // namespace Velmo::Audio::Plugin
